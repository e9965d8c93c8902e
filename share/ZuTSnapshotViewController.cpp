/*
 * Runs the snapshot share screen around one picture, leaving the states, the form and the order of
 * the share steps to SharePreview, which calls back here for what is particular to a snapshot. The
 * microblog step takes part only while postChosen() holds, and then uses the token and consumer
 * kept here. Log-in, log-out, failure and cancel all pass through microblogValidityChanged(),
 * which keeps that pair, the settings and the form in step.
 */
#include "share/ZuTSnapshotViewController.h"

#include "share/microblog_share.h"
#include "share/share_mail.h"

#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/ui/photo_album.h"

// The callbacks capture this and are meant for later. The progress callback uses m_preview, which
// is built after m_post, so it must not run during construction.
ZuTSnapshotViewController::ZuTSnapshotViewController(std::shared_ptr<os::Image> image)
    : m_image(std::move(image))
    , m_post([this](double fraction) { m_preview.sequence().uploadProgress(fraction); })
    , m_preview(*this,
          {.uploadTarget = "row microblog", .saved = "Photo saved to Camera Roll", .notSaved = "photo not saved"},
          {
              .saveToAlbum = [this](os::Error& error) -> std::filesystem::path {
                  // Without a picture the save reports an error and an empty path, so the sequence
                  // has an outcome to show; the mail callback below returns null in the same case.
                  if (!m_image) {
                      error = os::Error::withMessage("org.vesperine.share", 1, "no snapshot");
                      return {};
                  }
                  return os::saveImageToPhotoAlbum(*m_image, &error);
              },
              .makeMail = [this](bool preview, std::vector<std::string> to) -> std::shared_ptr<os::MailComposer> {
                  if (!m_image)
                      return nullptr;
                  return share::makeSnapshotMail(*m_image,
                      preview ? share::MailOrigin::PreviewButton : share::MailOrigin::ShareSequence, std::move(to));
              },
              .startSocialUpload =
                  [this](SocialNet& session, const std::string& caption, ShareSocialUpload::Finished finished) {
                      return ShareSocialUpload::uploadSnapshot(session, m_image, caption, std::move(finished));
                  },
          },
          {
              .destination = share::ShareDestination::Microblog,
              .chosen = [this] { return postChosen(); },
              .start =
                  [this](ShareUploadTarget::Finished finished) {
                      // The caption, token and consumer are read when the step starts, not when
                      // the screen opens, so the latest text and sign-in are used.
                      m_post.start(m_image, m_preview.form().captionView()->text(), m_microblogConsumer,
                          m_microblogAccessToken, std::move(finished));
                  },
              .stop = [this] { m_post.stop(); },
              .reset = [this] { m_post.forget(); },
          },
          {
              .willChangeToShare =
                  [this] {
                      // The owner is set after construction and may be null, so each of the four
                      // calls checks it.
                      if (m_delegate)
                          m_delegate->ZuTSnapshotViewWillChangeToShare();
                  },
              .didChangeToPreview =
                  [this] {
                      if (m_delegate)
                          m_delegate->ZuTSnapshotViewDidChangedToPreview();
                  },
              .closeBegan =
                  [this] {
                      if (m_delegate)
                          m_delegate->ZuTSnapshotViewControllerClose();
                  },
              .closeEnded =
                  [this] {
                      if (m_delegate)
                          m_delegate->ZuTSnapshotViewControllerCloseAndFadeOutDone();
                  },
              .layOutState = {},
              .uploadSetting = [this] { microblogSettingPressed(); },
              .uploadSignIn = [this] { microblogSettingPressed(); },
          })
{
    m_oauthMicroblogEngine = std::make_shared<SA_OAuthMicroblogEngine>(this);
    // The key and secret are set before the engine is asked whether it is authorized. The settings
    // are loaded last, so that they start from the same answer as the token and consumer.
    m_oauthMicroblogEngine->setConsumerKey(share::microblogConsumerKey());
    m_oauthMicroblogEngine->setConsumerSecret(share::microblogConsumerSecret());
    const bool authorized = m_oauthMicroblogEngine->isAuthorized();
    if (authorized) {
        m_microblogAccessToken = m_oauthMicroblogEngine->getAccessToken();
        m_microblogConsumer = m_oauthMicroblogEngine->getConsumer();
    }
    m_preview.loadSettings(ShareSettings::Kind::Snapshot, authorized);
}

ZuTSnapshotViewController::~ZuTSnapshotViewController()
{
    // The log-out question holds this screen as its delegate and may still be showing. The weak
    // pointer yields it only while it exists, so a late answer doesn't reach a destroyed screen.
    if (auto alert = m_logoutAlert.lock())
        alert->setDelegate(nullptr);
}

os::Layout ZuTSnapshotViewController::layout()
{
    return m_preview.layout();
}

void ZuTSnapshotViewController::viewDidLoad()
{
    m_preview.viewDidLoad();
    m_preview.previewView()->setImage(m_image);
}

void ZuTSnapshotViewController::touchesBegan(const os::TouchSet& touches, const os::Event&)
{
    m_preview.form().touchesBegan(touches);
}

bool ZuTSnapshotViewController::postChosen() const
{
    const ShareSettings& settings = m_preview.shareSettings();
    // All four must hold. With the switch on and the sign-in valid but no token, the result is
    // false and the post is left out, so start is not given a null token or consumer.
    return settings.flag(share::key::MicroblogValid) && settings.flag(share::key::MicroblogOn) &&
        m_microblogAccessToken && m_microblogConsumer;
}

void ZuTSnapshotViewController::microblogSettingPressed()
{
    if (m_preview.shareSettings().flag(share::key::MicroblogValid)) {
        auto alert = std::make_shared<os::AlertView>("", os::localizedString("Log out from Microblog ?"), this,
            os::localizedString("Cancel"), std::vector<std::string>{os::localizedString("OK")});
        alert->setTag(MicroblogLogoutAlert);
        alert->show();
        // Kept only weakly, for the destructor; the question's own life is not extended.
        m_logoutAlert = alert;
        return;
    }
    auto controller =
        SA_OAuthMicroblogController::controllerToEnterCredentialsWithMicroblogEngine(m_oauthMicroblogEngine, this);
    if (controller)
        presentViewController(controller, true);
}

void ZuTSnapshotViewController::alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex)
{
    // Index 0 is Cancel and 1 is OK, so only OK on the log-out question goes on. The engine
    // forgets its token first, then the copies here and the form follow.
    if (alertView.tag() != MicroblogLogoutAlert || buttonIndex == 0)
        return;
    m_oauthMicroblogEngine->clearAccessToken();
    microblogValidityChanged(false);
}

void ZuTSnapshotViewController::microblogValidityChanged(bool valid)
{
    if (valid) {
        m_microblogAccessToken = m_oauthMicroblogEngine->getAccessToken();
        m_microblogConsumer = m_oauthMicroblogEngine->getConsumer();
    } else {
        m_microblogAccessToken.reset();
        m_microblogConsumer.reset();
    }
    ShareForm& form = m_preview.form();
    m_preview.shareSettings().validityChanged(ShareTarget::Upload, valid, form);
    // The modal sign-in screen may have covered or moved the view, so its full 320 x 480 frame is
    // put back before the share form is shown. The button states come last, once the settings hold
    // the new validity.
    view()->setFrame({0, 0, 320, 480});
    m_preview.setViewToShare();
    ShareSettings::setUploadButtonState(form);
    m_preview.shareSettings().updateTpBtnStatus(form);
}

void ZuTSnapshotViewController::storeCachedMicroblogOAuthData(
    const std::string& data, const std::optional<std::string>&)
{
    // The user name is ignored here and when reading back, so one sign-in is kept, whichever
    // account it belongs to.
    share::storeMicroblogAuthData(data);
}

std::optional<std::string> ZuTSnapshotViewController::cachedMicroblogOAuthDataForUsername(
    const std::optional<std::string>&)
{
    return share::cachedMicroblogAuthData();
}

void ZuTSnapshotViewController::OAuthMicroblogControllerAuthenticatedWithUsername(
    SA_OAuthMicroblogController&, const std::optional<std::string>& username)
{
    os::log("microblog oauth done with %s", username.value_or("").c_str());
    microblogValidityChanged(true);
}

void ZuTSnapshotViewController::OAuthMicroblogControllerFailed(SA_OAuthMicroblogController&)
{
    os::log("microblog oauth failed");
    // A failed or cancelled sign-in counts as signed out: the token and consumer are dropped, and
    // the share form comes back.
    microblogValidityChanged(false);
}

void ZuTSnapshotViewController::OAuthMicroblogControllerCanceled(SA_OAuthMicroblogController&)
{
    os::log("microblog oauth cancelled");
    microblogValidityChanged(false);
}
