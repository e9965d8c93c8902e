#pragma once

// The movie share screen, opened by the display screen over itself after a
// recording (the finished QuickTime file, H.264 320 x 480 with its sound
// track). Its preview plays the movie with a play button; at the end the
// movie goes back to its first frame with the play button shown. Its share
// form sends the movie by mail, to the social network and to the video
// site (see SharePreview for the states and the sequence).

#include "share/MoviePreviewPlayer.h"
#include "share/SharePreview.h"
#include "share/ZuTVideoSiteSettingViewController.h"
#include "share/video_site_share.h"

#include "clients/fetch/oauth2/HtkOAuth2ViewControllerTouch.h"

#include "os/ui/ViewController.h"

#include <memory>
#include <string>

class ZuTMovieViewControllerDelegate {
public:
    virtual ~ZuTMovieViewControllerDelegate() = default;
    // The screen starts moving to its share form, and is back at its preview.
    virtual void ZutMovieViewWillChangeToShare() { }
    virtual void ZutMovieViewDidChangedToPreview() { }
    // The close button was pressed (before the closing animation), and the
    // closing animation has ended: the owner removes the screen.
    virtual void ZuTMovieViewControllerClose() = 0;
    virtual void ZuTMovieViewControllerCloseAndFadeOutDone() = 0;
    // Declared for the screens' protocol; never sent.
    virtual void ZutMovieViewDidLoad() { }
};

class ZuTMovieViewController : public os::ViewController, public ZuTVideoSiteSettingDelegate {
public:
    // Requires: the movie at `moviePath` is complete. Loads the settings of
    // "shareMovie.plist" with the social network's and the video site's
    // sign-ins.
    explicit ZuTMovieViewController(std::string moviePath);
    ~ZuTMovieViewController() override;

    ZuTMovieViewControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTMovieViewControllerDelegate* delegate) { m_delegate = delegate; }

    const std::string& moviePath() const { return m_moviePath; }
    // The preview's movie with its play button.
    MoviePreviewPlayer& previewPlayer() { return m_player; }
    const std::shared_ptr<HtkOAuth2Authentication>& videoSiteAuth() const { return m_videoSiteAuth; }
    // The video site's sign-in and settings screens while they show.
    const std::shared_ptr<HtkOAuth2ViewControllerTouch>& htkVC() const { return m_htkVC; }
    const std::shared_ptr<ZuTVideoSiteSettingViewController>& ytsetVC() const { return m_ytsetVC; }

    // The two states, the share form and the share sequence.
    SharePreview& preview() { return m_preview; }

    os::Layout layout() override;
    void viewDidLoad() override;
    void touchesBegan(const os::TouchSet& touches, const os::Event& event) override;

    // The video site's setting button: its settings screen while signed in,
    // else its sign-in screen. The sign-in button does the same.
    void videoSiteSettingPressed();
    void videoSiteSignInFinished(const std::shared_ptr<HtkOAuth2Authentication>& auth, const os::Error* error);
    void videoSiteSignInCancelled();

    void ZuTVideoSiteSettingDone(int publicSegValue) override;
    void ZuTVideoSiteSettingLogout() override;

private:
    // The video-site upload, the sequence's last step.
    bool uploadChosen() const;
    void startUpload(ShareUploadTarget::Finished finished);
    void stopUpload();

    void dismissVideoSiteSettingView();

    ZuTMovieViewControllerDelegate* m_delegate = nullptr;
    std::string m_moviePath;
    MoviePreviewPlayer m_player;
    std::shared_ptr<HtkOAuth2Authentication> m_videoSiteAuth;
    std::shared_ptr<SynServiceTicketBase> m_uploadTicket;
    std::shared_ptr<HtkOAuth2ViewControllerTouch> m_htkVC;
    std::shared_ptr<HtkOAuth2ViewControllerTouchDelegate> m_htkDelegate;
    std::shared_ptr<ZuTVideoSiteSettingViewController> m_ytsetVC;
    SharePreview m_preview;
};
