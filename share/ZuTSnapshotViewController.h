#pragma once

// The snapshot share screen: shows the snapshot the display screen took, a
// 320 x 480 opaque picture of the face, and holds it for its whole life. Its
// share form sends the picture by mail, to the social network and to the
// microblog (see SharePreview for the states and the sequence).

#include "share/MicroblogPost.h"
#include "share/SharePreview.h"

#include "clients/social/microblog/SA_OAuthMicroblogController.h"
#include "clients/social/microblog/SA_OAuthMicroblogEngine.h"
#include "clients/social/microblog/SA_OAuthMicroblogEngineDelegate.h"

#include "os/graphics/Image.h"
#include "os/ui/AlertView.h"
#include "os/ui/ViewController.h"

#include <memory>

class ZuTSnapshotViewControllerDelegate {
public:
    virtual ~ZuTSnapshotViewControllerDelegate() = default;
    // The screen starts moving to its share panel, and is back at its preview.
    virtual void ZuTSnapshotViewWillChangeToShare() { }
    virtual void ZuTSnapshotViewDidChangedToPreview() { }
    // The close button was pressed (before the closing animation), and the
    // closing animation has ended: the owner removes the screen.
    virtual void ZuTSnapshotViewControllerClose() = 0;
    virtual void ZuTSnapshotViewControllerCloseAndFadeOutDone() = 0;
    // Declared for the screens' protocol; never sent.
    virtual void ZuTSnapshotViewDidLoad() { }
};

class ZuTSnapshotViewController : public os::ViewController,
                                  public SA_OAuthMicroblogEngineDelegate,
                                  public SA_OAuthMicroblogControllerDelegate,
                                  public os::AlertViewDelegate {
public:
    // Loads the settings of "shareSnapshot.plist" with the social network's
    // and the microblog's sign-ins.
    explicit ZuTSnapshotViewController(std::shared_ptr<os::Image> image);
    ~ZuTSnapshotViewController() override;

    enum AlertTag { MicroblogLogoutAlert = 1 };

    ZuTSnapshotViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTSnapshotViewControllerDelegate* delegate) { m_delegate = delegate; }

    const std::shared_ptr<os::Image>& image() const { return m_image; }
    // The two states, the share form and the share sequence.
    SharePreview& preview() { return m_preview; }

    os::Layout layout() override;
    void viewDidLoad() override;
    void touchesBegan(const os::TouchSet& touches, const os::Event& event) override;

    // The microblog's setting button: the log-out question while signed in,
    // else the PIN sign-in screen. The sign-in button does the same.
    void microblogSettingPressed();
    // The sign-in appeared or went: the target follows and the share form
    // comes back (after the modal sign-in screen).
    void microblogValidityChanged(bool valid);
    // Whether the last sequence made its microblog connection.
    bool twUploaded() const { return m_post.connected(); }

    // SA_OAuthMicroblogEngineDelegate: the sign-in kept in the user defaults.
    void storeCachedMicroblogOAuthData(const std::string& data, const std::optional<std::string>& username) override;
    std::optional<std::string> cachedMicroblogOAuthDataForUsername(const std::optional<std::string>& username) override;
    // SA_OAuthMicroblogControllerDelegate
    void OAuthMicroblogControllerAuthenticatedWithUsername(
        SA_OAuthMicroblogController& controller, const std::optional<std::string>& username) override;
    void OAuthMicroblogControllerFailed(SA_OAuthMicroblogController& controller) override;
    void OAuthMicroblogControllerCanceled(SA_OAuthMicroblogController& controller) override;
    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override;

private:
    // Whether the microblog post, the sequence's last step, takes part.
    bool postChosen() const;

    ZuTSnapshotViewControllerDelegate* m_delegate = nullptr;
    std::shared_ptr<os::Image> m_image;
    std::shared_ptr<SA_OAuthMicroblogEngine> m_oauthMicroblogEngine;
    std::shared_ptr<const OAToken> m_microblogAccessToken;
    std::shared_ptr<const OAConsumer> m_microblogConsumer;
    std::weak_ptr<os::AlertView> m_logoutAlert;
    MicroblogPost m_post;
    SharePreview m_preview;
};
