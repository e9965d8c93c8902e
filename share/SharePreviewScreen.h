#pragma once

// What the movie and snapshot share screens have in common. Each has two
// states: the preview (the picture full screen, a top bar with close, a
// bottom bar with save, mail and share) and the share form (a caption, one
// switch per target with its setting and sign-in buttons, a top bar with
// Cancel and Done). The states change in 0.5 s; closing slides everything
// out in 0.3 s and then tells the owner, who removes the screen.
//
// Done runs the share sequence over the places switched on: mail to the
// marked recipients, a copy in the photo album, the social-network upload,
// then the screen's own upload target. Each step ends only when its place
// has answered, and records what became of it. While the sequence runs a
// panel over the form names the step under way with its progress and a
// Stop; the form takes no input and Done stays off. At its end one message
// says "Shared" when every step went, else which places failed and why; the
// screen is back at its preview with the picture or movie, ready for
// another try.
//
// Main thread only. The screen owns every request it starts; an answer
// that comes after the screen has gone reaches nothing.

#include "share/ShareOutcome.h"
#include "share/ShareProgressPanel.h"
#include "share/ShareRecipientsPage.h"
#include "share/ShareSettings.h"
#include "share/ShareSocialUpload.h"

#include "clients/social/SocialNet.h"
#include "os/core/pending_work.h"
#include "os/services/MailComposer.h"
#include "os/ui/AlertView.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Switch.h"
#include "os/ui/TextView.h"
#include "os/ui/ViewController.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

class SharePreviewScreen : public os::ViewController,
                           public ShareSettingsControls,
                           public SNSessionDelegate,
                           public os::TextViewDelegate,
                           public os::MailComposeDelegate {
public:
    static constexpr double StateDuration = 0.5;
    static constexpr double CloseDuration = 0.3;

    // The frames of the two states (the preview's picture in its share state
    // is the small one beside the caption).
    static os::Rect previewFrame(bool share) { return share ? os::Rect{244, 76, 56, 84} : os::Rect{0, 0, 320, 480}; }

    ~SharePreviewScreen() override;

    os::Layout layout() override;
    void viewDidLoad() override;

    // The controls' actions; public so owners, scripts and tests press them.
    void closeButtonPressed();
    void saveButtonPressed();
    void mailButtonPressed();
    void shareButtonPressed();
    void shareCancelPressed();
    void shareDonePressed();
    // The progress panel's Stop: the running step is stopped, the others
    // are not started, and the message says what went.
    void shareStopPressed();
    void mailSettingPressed();
    void tpSnBtnPressed();
    void switchChanged(ShareSwitch which);

    bool isShareState() const { return m_shareState; }
    // A share sequence runs (from Done until its message).
    bool isBusy() const { return m_running; }
    bool snUploaded() const { return m_snUploaded; }
    // What became of each step of the last sequence.
    const std::vector<share::ShareOutcome>& outcomes() const { return m_outcomes; }
    // Over the screen while a sequence runs, else null.
    const std::shared_ptr<ShareProgressPanel>& progressPanel() const { return m_progressPanel; }
    ShareSettings& shareSettings() { return *m_settings; }
    const ShareSettings& shareSettings() const { return *m_settings; }
    const std::shared_ptr<SocialNet>& socialnet() const { return m_socialnet; }
    ShareRecipientsPage* recipientsPage() const { return m_recipientsPage.get(); }
    const std::shared_ptr<os::TextView>& captionView() const { return m_captionView; }
    const std::shared_ptr<os::Button>& saveBtn() const { return m_saveBtn; }
    const std::shared_ptr<os::Button>& shareDoneButton() const { return m_shareDoneButton; }
    const std::shared_ptr<os::Button>& shareCancelButton() const { return m_shareCancelButton; }
    std::shared_ptr<os::Switch> switchFor(ShareSwitch which) const;
    std::shared_ptr<os::Button> signInButton(ShareTarget target) const;

    // ShareSettingsControls
    bool isSwitchOn(ShareSwitch which) const override;
    void setSwitchOn(ShareSwitch which, bool on) override;
    void setSwitchEnabled(ShareSwitch which, bool enabled) override;
    void setSignInButtonEnabled(ShareTarget target, bool enabled) override;
    void setDoneEnabled(bool enabled) override;

    // SNSessionDelegate: the social network's login came back.
    void snDidLogin() override;
    void snDidNotLogin(bool cancelled) override;

    // TextViewDelegate: the first edit turns Done's title into "done".
    void textViewDidBeginEditing(os::TextView& textView) override;
    // MailComposeDelegate: the sequence's mail step ends with the program's
    // answer.
    void mailComposeControllerDidFinish(
        os::MailComposer& composer, os::MailComposeResult result, const os::Error* error) override;

    void touchesBegan(const os::TouchSet& touches, const os::Event& event) override;

protected:
    // What differs between the two screens.
    struct Texts {
        std::string uploadTarget; // localisation key of the upload target's row
        std::string saved;        // localisation key of the saved message
        std::string notSaved;     // localisation key of the save failure
    };

    SharePreviewScreen(ShareSettings::Kind kind, Texts texts);

    // Loads the settings with the live sign-ins and makes the session; the
    // subclass's constructor calls it once its own sign-in is known.
    void initNext(bool uploadSignedIn);

    // The picture view of the preview (the movie's frames or the snapshot).
    std::shared_ptr<os::ImageView> m_previewView;

    virtual void willChangeToShare() = 0;
    virtual void didChangeToPreview() = 0;
    virtual void closeBegan() = 0;
    virtual void closeEnded() = 0;
    // Extra frames of the two states (the movie's play button).
    virtual void layOutState(bool share) { (void)share; }
    // Saves the picture or movie into the photo album; the new file, or
    // empty with `error` set.
    virtual std::filesystem::path saveToAlbum(os::Error& error) = 0;
    // The mail of the sequence or of the preview's mail button.
    virtual std::shared_ptr<os::MailComposer> makeMail(bool preview, std::vector<std::string> to) = 0;
    virtual std::unique_ptr<ShareSocialUpload> startSocialUpload(
        SocialNet& session, const std::string& caption, ShareSocialUpload::Finished finished) = 0;
    // The sequence's last step, the screen's own upload target: where it
    // goes, whether it takes part (switched on and signed in), and its
    // start. `finished` hears the outcome once, on the main run loop;
    // stopUploadTarget() stops it without a word.
    using StepFinished = std::function<void(share::ShareOutcome outcome)>;
    virtual share::ShareDestination uploadDestination() const = 0;
    virtual bool uploadTargetChosen() const = 0;
    virtual void startUploadTarget(StepFinished finished) = 0;
    virtual void stopUploadTarget() = 0;
    // The upload target's setting and sign-in buttons.
    virtual void uploadSettingPressed() = 0;
    virtual void uploadSignInPressed() = 0;
    // Cleared at the start of each sequence.
    virtual void resetSequence() { }

    void setViewToShare();
    void setViewToPreview();
    void showAlert(const std::string& message);
    // The part of the running upload sent, 0 to 1, for the progress panel.
    void uploadProgress(double fraction);

private:
    struct TargetRow {
        std::shared_ptr<os::Label> label;
        std::shared_ptr<os::Switch> control;
        std::shared_ptr<os::Button> setting;
        std::shared_ptr<os::Button> signIn;
    };
    os::LayoutItem targetRow(ShareSwitch which, double y, const std::string& title, std::function<void()> setting,
        std::function<void()> signIn);
    void applyStateFrames(bool share);
    void refreshSocialNetSignIn();
    void setViewToPreviewFinished();
    void setShareDoneToDone();
    // The steps of a share sequence, in their order.
    enum class Step { Mail, Save, SocialNet, Upload };
    share::ShareDestination destinationOf(Step step) const;
    std::string progressText(Step step) const;
    void runNextStep();
    void stepEnded(unsigned sequence, share::ShareOutcome outcome);
    void sendMail(unsigned sequence);
    void saveStep(unsigned sequence);
    void uploadSocialNet(unsigned sequence);
    void allProcessFinished();

    ShareSettings::Kind m_kind;
    Texts m_texts;
    std::optional<ShareSettings> m_settings;
    std::shared_ptr<SocialNet> m_socialnet;
    std::unique_ptr<ShareRecipientsPage> m_recipientsPage;
    std::shared_ptr<os::MailComposer> m_mailComposer;
    std::unique_ptr<ShareSocialUpload> m_socialUpload;

    std::shared_ptr<os::View> m_topbar0;
    std::shared_ptr<os::Label> m_titlePreview;
    std::shared_ptr<os::Button> m_closeButton;
    std::shared_ptr<os::View> m_bottomBar;
    std::shared_ptr<os::Button> m_saveBtn;
    std::shared_ptr<os::Button> m_mailBtn;
    std::shared_ptr<os::Button> m_shareBtn;
    std::shared_ptr<os::Label> m_lblSave;
    std::shared_ptr<os::Label> m_lblMail;
    std::shared_ptr<os::Label> m_lblShare;
    std::shared_ptr<os::View> m_shareTopBar;
    std::shared_ptr<os::Label> m_titleShare;
    std::shared_ptr<os::Button> m_shareCancelButton;
    std::shared_ptr<os::Button> m_shareDoneButton;
    std::shared_ptr<os::View> m_shareBase;
    std::shared_ptr<os::TextView> m_captionView;
    std::map<ShareSwitch, TargetRow> m_rows;

    bool m_atStartup = true;
    bool m_shareState = false;
    bool m_closing = false;
    // The sequence: its steps, the one under way, what became of those
    // done, and its number (answers of an earlier sequence reach nothing).
    bool m_running = false;
    bool m_stopped = false;
    unsigned m_sequenceNumber = 0;
    std::vector<Step> m_plan;
    size_t m_stepIndex = 0;
    std::vector<share::ShareOutcome> m_outcomes;
    bool m_snUploaded = false;
    std::shared_ptr<ShareProgressPanel> m_progressPanel;
    // Held from Done until the sequence ends, so whoever drives the
    // application can wait for the share to finish.
    std::shared_ptr<os::PendingWork> m_sequenceWork;
};
