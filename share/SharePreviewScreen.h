#pragma once

// What the movie and snapshot share screens have in common. Each has two
// states: the preview (the picture full screen, a top bar with close, a
// bottom bar with save, mail and share) and the share form (a caption, one
// switch per target with its setting and sign-in buttons, a top bar with
// Cancel and Done). The states change in 0.5 s; closing slides everything
// out in 0.3 s and then tells the owner, who removes the screen.
//
// Done runs the share sequence: mail to the marked recipients, the save
// step (which stores nothing: the album is reached through the preview's
// save button), the social-network upload, then the screen's own upload
// target, which ends the sequence with allProcessFinished(). While it runs
// the status bar's network indicator spins and the form takes no input.
//
// Main thread only. The screen owns every request it starts; an answer
// that comes after the screen has gone reaches nothing.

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
    void mailSettingPressed();
    void tpSnBtnPressed();
    void switchChanged(ShareSwitch which);

    // The end of the share sequence: `uploaded` says something went up, and
    // only then the "share upload done" message comes.
    void allProcessFinished(bool uploaded);

    bool isShareState() const { return m_shareState; }
    bool isBusy() const { return m_processingMail || m_processingSave || m_processingSocialNet || m_processingUpload; }
    bool snUploaded() const { return m_snUploaded; }
    ShareSettings& shareSettings() { return *m_settings; }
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
    // MailComposeDelegate: the sequence's mail step ends, whatever the result.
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
    // The sequence's last step; it ends with allProcessFinished().
    virtual void uploadTarget() = 0;
    // The upload target's setting and sign-in buttons.
    virtual void uploadSettingPressed() = 0;
    virtual void uploadSignInPressed() = 0;
    // Cleared at the start of each sequence.
    virtual void resetSequence() { }

    void setViewToShare();
    void setViewToPreview();
    void showAlert(const std::string& message);
    void endUploadStep() { m_processingUpload = false; }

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
    void setViewToPreviewFinished();
    void setShareDoneToDone();
    void sendMail();
    void mailStepEnded();
    void uploadSocialNet();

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
    bool m_processingSave = false;
    bool m_processingMail = false;
    bool m_processingSocialNet = false;
    bool m_processingUpload = false;
    bool m_snUploaded = false;
    // Held from Done until the sequence ends, so whoever drives the
    // application can wait for the share to finish.
    std::shared_ptr<os::PendingWork> m_sequenceWork;
};
