/*
 * Connects a movie file to the shared preview and share form, and adds the upload to the video
 * site with its sign-in and settings screens. The constructor hands SharePreview a set of
 * callbacks; SharePreview runs the states and the sequence and calls back here for the movie, the
 * player and the upload. m_videoSiteAuth holds the current sign-in and, together with the stored
 * settings, decides whether an upload can take part. Callbacks from uploads and sign-ins hold the
 * screen weakly, so a late one finds it gone and does nothing. Screens and tickets that report
 * from inside themselves are released on a later run loop turn.
 */
#include "share/ZuTMovieViewController.h"

#include "share/share_mail.h"

#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/ui/Application.h"
#include "os/ui/photo_album.h"

// The callbacks capture this and use m_moviePath, m_player and the other members. m_preview is
// declared last, so those members exist before it is built and are still there while it is
// destroyed; keep that order in the class.
ZuTMovieViewController::ZuTMovieViewController(std::string moviePath)
    : m_moviePath(std::move(moviePath))
    , m_preview(*this,
          {.uploadTarget = "row video site", .saved = "Video saved to the photo album.", .notSaved = "video not saved"},
          {
              .saveToAlbum = [this](os::Error& error) { return os::saveVideoToPhotoAlbum(m_moviePath, &error); },
              .makeMail =
                  [this](bool preview, std::vector<std::string> to) {
                      return share::makeMovieMail(m_moviePath,
                          preview ? share::MailOrigin::PreviewButton : share::MailOrigin::ShareSequence, std::move(to));
                  },
              .startSocialUpload =
                  [this](SocialNet& session, const std::string& caption, ShareSocialUpload::Finished finished) {
                      return ShareSocialUpload::uploadMovie(session, m_moviePath, caption, std::move(finished));
                  },
          },
          {
              .destination = share::ShareDestination::VideoSite,
              .chosen = [this] { return uploadChosen(); },
              .start = [this](ShareUploadTarget::Finished finished) { startUpload(std::move(finished)); },
              .stop = [this] { stopUpload(); },
              .reset = [] {},
          },
          {
              .willChangeToShare =
                  [this] {
                      if (m_delegate)
                          m_delegate->ZutMovieViewWillChangeToShare();
                  },
              .didChangeToPreview =
                  [this] {
                      os::logDebug("movie view setViewToPreviewFinished");
                      if (m_delegate)
                          m_delegate->ZutMovieViewDidChangedToPreview();
                  },
              .closeBegan =
                  [this] {
                      // The preview stops at once rather than playing on
                      // under the closing.
                      m_player.pause();
                      if (m_delegate)
                          m_delegate->ZuTMovieViewControllerClose();
                  },
              .closeEnded =
                  [this] {
                      if (m_delegate)
                          m_delegate->ZuTMovieViewControllerCloseAndFadeOutDone();
                  },
              .layOutState = [this](bool share) { m_player.layOutState(share); },
              .uploadSetting = [this] { videoSiteSettingPressed(); },
              .uploadSignIn = [this] { videoSiteSettingPressed(); },
          })
{
    // Restored before the settings load, because loadSettings is told whether a sign-in exists.
    // The pointer is null when there is none.
    m_videoSiteAuth = share::restoreVideoSiteAuth();
    m_preview.loadSettings(ShareSettings::Kind::Movie, m_videoSiteAuth != nullptr);
}

ZuTMovieViewController::~ZuTMovieViewController()
{
    // By now the weak pointers to this screen no longer lock, so anything the ticket still reports
    // during the cancel is ignored.
    if (m_uploadTicket)
        m_uploadTicket->cancelTicket();
}

os::Layout ZuTMovieViewController::layout()
{
    return m_preview.layout();
}

void ZuTMovieViewController::touchesBegan(const os::TouchSet& touches, const os::Event&)
{
    m_preview.form().touchesBegan(touches);
}

void ZuTMovieViewController::viewDidLoad()
{
    m_player.attach(m_preview.previewView());
    m_preview.viewDidLoad();
    m_player.open(m_moviePath);
}

bool ZuTMovieViewController::uploadChosen() const
{
    const ShareSettings& settings = m_preview.shareSettings();
    // The two flags alone are not enough: with both set but no sign-in held, the result is false
    // and there are no credentials to upload with.
    return settings.flag(share::key::VideoSiteOn) && settings.flag(share::key::VideoSiteValid) && m_videoSiteAuth;
}

void ZuTMovieViewController::startUpload(ShareUploadTarget::Finished finished)
{
    const os::Value* visibility = m_preview.shareSettings().values().get(share::key::VideoSitePublic);
    // Anything but a stored number 1 leaves the movie non-public: a missing value, a value of
    // another type, or 0.
    const bool isPublic = visibility && visibility->isNumber() && visibility->asInteger() == 1;
    auto entry = share::makeMovieUploadEntry(
        m_moviePath, m_preview.form().captionView()->text() + " " + os::localizedString("app link"), isPublic);
    // Capturing a shared pointer instead would keep the screen alive for as long as the upload
    // holds its callbacks. The pointer is to the base class, hence the casts after each lock.
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    m_uploadTicket = share::uploadToVideoSite(
        std::move(entry), m_videoSiteAuth,
        [weak, finished = std::move(finished)](share::ShareOutcome outcome) {
            auto self = std::static_pointer_cast<ZuTMovieViewController>(weak.lock());
            if (!self)
                return;
            // The ticket reports from inside itself: it goes afterwards.
            os::RunLoop::main()->perform([done = std::move(self->m_uploadTicket)] {});
            // m_uploadTicket is already empty here, so if this leads to stopUpload there is
            // nothing left to cancel and a new upload can store its own ticket.
            finished(std::move(outcome));
        },
        [weak](double fraction) {
            if (auto self = std::static_pointer_cast<ZuTMovieViewController>(weak.lock()))
                self->m_preview.sequence().uploadProgress(fraction);
        });
}

void ZuTMovieViewController::stopUpload()
{
    // Moving the ticket out first empties the member, so a second stop, or one made from within
    // cancelTicket, does nothing. The local pointer keeps the ticket alive until the call returns.
    if (auto ticket = std::move(m_uploadTicket))
        ticket->cancelTicket();
}

void ZuTMovieViewController::videoSiteSettingPressed()
{
    // A non-null pointer means that screen is showing, so a second press cannot stack another one.
    // The dismissing methods empty these pointers to let the button work again.
    if (m_ytsetVC || m_htkVC)
        return;
    if (m_preview.shareSettings().flag(share::key::VideoSiteValid)) {
        const os::Value* stored = m_preview.shareSettings().values().get(share::key::VideoSitePublic);
        // The stored number is handed over as the segment to select, with 0 when nothing usable is
        // stored. ZuTVideoSiteSettingDone writes the choice back under the same key.
        m_ytsetVC = std::make_shared<ZuTVideoSiteSettingViewController>(
            stored && stored->isNumber() ? static_cast<int>(stored->asInteger()) : 0);
        m_ytsetVC->setDelegate(this);
        view()->addSubview(m_ytsetVC->view());
        m_preview.form().captionView()->resignFirstResponder();
        return;
    }
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    // Kept in a member so that it outlives this method; the sign-in screen may report a cancel
    // much later.
    m_htkDelegate = std::make_shared<share::VideoSiteSignInCancel>([weak] {
        if (auto self = std::static_pointer_cast<ZuTMovieViewController>(weak.lock()))
            self->videoSiteSignInCancelled();
    });
    m_htkVC = HtkOAuth2ViewControllerTouch::controllerWithScope(
        share::videoSiteService()->authorizationScope().value_or(""), share::videoSiteClientId(),
        share::videoSiteClientSecret(), std::string(share::VideoSiteKeychainItem), m_htkDelegate,
        [weak](HtkOAuth2ViewControllerTouch&, const std::shared_ptr<HtkOAuth2Authentication>& auth,
            const os::Error* error) {
            if (auto self = std::static_pointer_cast<ZuTMovieViewController>(weak.lock()))
                self->videoSiteSignInFinished(auth, error);
        });
    m_htkVC->signIn()->setAdditionalAuthorizationParameters({{"hl", "ne"}});
    m_htkVC->setInitialHTMLString(
        "<html><body bgcolor=silver><div align=center>Loading sign-in page...</div></body></html>");
    os::Application::shared().setStatusBarHidden(true);
    view()->addSubview(m_htkVC->view());
    // The view is added as a subview rather than presented, so the appearance calls are made by
    // hand, in their usual order.
    m_htkVC->viewWillAppear(false);
    m_htkVC->viewDidAppear(false);
}

void ZuTMovieViewController::videoSiteSignInFinished(
    const std::shared_ptr<HtkOAuth2Authentication>& auth, const os::Error* error)
{
    if (error) {
        os::log(" Error signing in videosite");
        m_videoSiteAuth.reset();
    } else {
        // May be null even without an error; uploadChosen then stays false.
        m_videoSiteAuth = auth;
        os::logDebug(auth ? "videosite signin auth is NOT nil" : "videosite signin auth = nil");
    }
    if (m_htkVC)
        m_htkVC->view()->removeFromSuperview();
    // The sign-in screen reports from inside itself: it goes afterwards.
    os::RunLoop::main()->perform([done = std::move(m_htkVC)] {});
    os::Application::shared().setStatusBarHidden(false, os::StatusBarAnimation::Slide);
    // Asks for the authorization state itself rather than relying on the arguments. If there is
    // none, the settings and the form's buttons stay as they were.
    if (!share::isVideoSiteAuthorized())
        return;
    // The setting changes first, because the button update that follows works from the settings.
    m_preview.shareSettings().validityChanged(ShareTarget::Upload, true, m_preview.form());
    m_preview.shareSettings().updateTpBtnStatus(m_preview.form());
}

void ZuTMovieViewController::videoSiteSignInCancelled()
{
    if (m_htkVC)
        m_htkVC->view()->removeFromSuperview();
    // The cancel can come from within the sign-in screen, so the queued closure holds the last
    // reference here until this call has unwound. The member is empty at once, which allows a new
    // sign-in.
    os::RunLoop::main()->perform([done = std::move(m_htkVC)] {});
}

// Called from the settings screen's own reports, so the screen must survive until they return: the
// queued closure owns it until then. Giving the caption the focus undoes the resign made when the
// screen opened.
void ZuTMovieViewController::dismissVideoSiteSettingView()
{
    if (m_ytsetVC)
        m_ytsetVC->view()->removeFromSuperview();
    os::RunLoop::main()->perform([done = std::move(m_ytsetVC)] {});
    m_preview.form().captionView()->becomeFirstResponder();
}

void ZuTMovieViewController::ZuTVideoSiteSettingDone(int publicSegValue)
{
    dismissVideoSiteSettingView();
    // Stored as a number because startUpload checks for one: 1 makes the next upload public, any
    // other value does not.
    m_preview.shareSettings().setValue(share::key::VideoSitePublic, os::Value(int64_t(publicSegValue)));
}

void ZuTMovieViewController::ZuTVideoSiteSettingLogout()
{
    dismissVideoSiteSettingView();
    // The keychain outlasts the process, so clearing only the service's authorizer would leave the
    // stored sign-in behind.
    HtkOAuth2ViewControllerTouch::removeAuthFromKeychainForName(share::VideoSiteKeychainItem);
    share::videoSiteService()->setAuthorizer(nullptr);
    // If the service still counts as authorized, the held sign-in and the settings are left alone,
    // so that they go on matching it.
    if (share::isVideoSiteAuthorized())
        return;
    // From here uploadChosen is false whatever the flags say, until another sign-in succeeds.
    m_videoSiteAuth.reset();
    m_preview.shareSettings().validityChanged(ShareTarget::Upload, false, m_preview.form());
    m_preview.shareSettings().updateTpBtnStatus(m_preview.form());
}
