#pragma once

// What the movie and snapshot share screens hold in common. Each has two
// states: the preview (the picture full screen, a top bar with close, a
// bottom bar with save, mail and share) and the share form (a caption, one
// switch per target with its setting and sign-in buttons, a top bar with
// Cancel and Done). The states change in 0.5 s; closing slides everything
// out in 0.3 s and then tells the screen, whose owner removes it.
//
// Done runs the share sequence (ShareSequence) over the places switched
// on; the form takes no input and Done stays off while it runs. At its end
// one message says "Shared" when every step went, else which places failed
// and why; the screen is back at its preview with the picture or movie,
// ready for another try.
//
// Main thread only. The screen that holds the preview lays it out and
// outlives it.

#include "share/ShareForm.h"
#include "share/SharePreviewBars.h"
#include "share/ShareRecipientsPage.h"
#include "share/ShareSequence.h"
#include "share/ShareSettings.h"

#include "clients/social/SocialNet.h"
#include "os/ui/ImageView.h"
#include "os/ui/Layout.h"
#include "os/ui/ViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class SharePreview : public SNSessionDelegate {
public:
    // What differs between the two screens.
    struct Texts {
        std::string uploadTarget; // localisation key of the upload target's row
        std::string saved;        // localisation key of the saved message
        std::string notSaved;     // localisation key of the save failure
    };
    // What the screen hears and does, set where it makes its preview.
    struct Hooks {
        std::function<void()> willChangeToShare;
        std::function<void()> didChangeToPreview;
        // Close was pressed (before the closing animation), and the closing
        // animation has ended.
        std::function<void()> closeBegan;
        std::function<void()> closeEnded;
        // Extra frames of the two states (the movie's play button), if any.
        std::function<void(bool share)> layOutState;
        // The upload target's setting and sign-in buttons.
        std::function<void()> uploadSetting;
        std::function<void()> uploadSignIn;
    };

    SharePreview(os::ViewController& screen, Texts texts, ShareMedia media, ShareUploadTarget upload, Hooks hooks);
    ~SharePreview() override;
    SharePreview(const SharePreview&) = delete;
    SharePreview& operator=(const SharePreview&) = delete;

    // Loads the settings with the live sign-ins and makes the session; the
    // screen calls it once its own sign-in is known.
    void loadSettings(ShareSettings::Kind kind, bool uploadSignedIn);

    os::Layout layout();
    void viewDidLoad();

    // The controls' actions; public so screens, scripts and tests press
    // them.
    void closeButtonPressed();
    void shareDonePressed();
    void mailSettingPressed();
    void tpSnBtnPressed();
    void switchChanged(ShareSwitch which);
    void setViewToShare();
    void setViewToPreview();

    bool isShareState() const { return m_shareState; }
    ShareSettings& shareSettings() { return *m_settings; }
    const ShareSettings& shareSettings() const { return *m_settings; }
    const std::shared_ptr<SocialNet>& socialnet() const { return m_socialnet; }
    ShareRecipientsPage* recipientsPage() const { return m_recipientsPage.get(); }
    // The picture view of the preview (the movie's frames or the snapshot).
    const std::shared_ptr<os::ImageView>& previewView() const { return m_previewView; }
    SharePreviewBars& bars() { return m_bars; }
    ShareForm& form() { return m_form; }
    ShareSequence& sequence() { return m_sequence; }

    // SNSessionDelegate: the social network's login came back.
    void snDidLogin() override;
    void snDidNotLogin(bool cancelled) override;

private:
    void applyStateFrames(bool share);
    void refreshSocialNetSignIn();
    void setViewToPreviewFinished();

    os::ViewController& m_screen;
    Hooks m_hooks;
    std::optional<ShareSettings> m_settings;
    std::shared_ptr<SocialNet> m_socialnet;
    std::unique_ptr<ShareRecipientsPage> m_recipientsPage;
    std::shared_ptr<os::ImageView> m_previewView;
    SharePreviewBars m_bars;
    ShareForm m_form;
    ShareSequence m_sequence;
    bool m_atStartup = true;
    bool m_shareState = false;
    bool m_closing = false;
};
