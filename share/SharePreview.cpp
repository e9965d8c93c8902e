/*
 * Moves a screen between its full-size picture and the share form, and slides it all out on
 * closing. Presses reach it through the callbacks it gives the bars, the form and the sequence;
 * each state change sets its flag at once, animates the frames, and leaves the tidying to a
 * completion that checks the flags again. loadSettings() has to run before viewDidLoad() and the
 * form's actions, because they use the settings and session it makes.
 */
#include "share/SharePreview.h"

#include "share/share_session.h"

#include "app/state/ZuTCommonParts.h"
#include "app/state/shared_state.h"
#include "os/ui/Application.h"

namespace {

constexpr double StateDuration = 0.5;
constexpr double CloseDuration = 0.3;

// The frames of the preview's picture in the two states (in the share state
// it is the small one beside the caption).
os::Rect previewFrame(bool share)
{
    return share ? os::Rect{244, 76, 56, 84} : os::Rect{0, 0, 320, 480};
}

os::Application& application()
{
    return os::Application::shared();
}

} // namespace

// The bars get a copy of the media before the sequence takes it by move. Members are built in the
// order of their declaration, so the bars must stay declared ahead of the sequence, and the hooks
// ahead of the form that copies two of them. The callbacks capture this object's address, which is
// why it can't be copied.
SharePreview::SharePreview(
    os::ViewController& screen, Texts texts, ShareMedia media, ShareUploadTarget upload, Hooks hooks)
    : m_screen(screen)
    , m_hooks(std::move(hooks))
    , m_bars(media, {.saved = std::move(texts.saved), .notSaved = std::move(texts.notSaved)},
          {.close = [this] { closeButtonPressed(); }, .share = [this] { setViewToShare(); }})
    , m_form(std::move(texts.uploadTarget),
          {
              .cancel = [this] { setViewToPreview(); },
              .done = [this] { shareDonePressed(); },
              .switchChanged = [this](ShareSwitch which) { switchChanged(which); },
              .socialNetSignIn = [this] { tpSnBtnPressed(); },
              .uploadSetting = m_hooks.uploadSetting,
              .uploadSignIn = m_hooks.uploadSignIn,
              .mailSetting = [this] { mailSettingPressed(); },
          })
    , m_sequence(std::move(media), std::move(upload),
          {
              .began = [this] { m_form.setBusy(true); },
              .ended =
                  [this](const std::string& message) {
                      m_form.setBusy(false);
                      ShareSettings::setUploadButtonState(m_form);
                      // An empty message, as sequenceMessage() gives when no step ran, shows no
                      // alert.
                      if (!message.empty())
                          share::showMessage(message);
                      setViewToPreview();
                  },
          })
{
}

SharePreview::~SharePreview()
{
    // The session is shared and may outlive this object, so it must stop calling it. It is null if
    // loadSettings() never ran.
    if (m_socialnet)
        m_socialnet->setSessionDelegate(nullptr);
}

void SharePreview::loadSettings(ShareSettings::Kind kind, bool uploadSignedIn)
{
    // The session comes first because its validity goes into the loaded settings.
    m_socialnet = share::makeSocialNetSession(this);
    m_settings.emplace(ShareSettings::load(kind, {m_socialnet->isSessionValid(), uploadSignedIn}));
}

os::Layout SharePreview::layout()
{
    const double H = screenHeight;
    // The picture starts one screen height down, so the first change to the preview slides it up
    // into place.
    return {
        os::layoutItem(m_previewView, {0, H, 320, 480}).contentMode(os::ContentMode::ScaleAspectFit),
        m_form.baseItem(),
        m_form.topBarItem(),
        m_bars.bottomBarItem(H),
        m_bars.topBarItem(H),
    };
}

void SharePreview::viewDidLoad()
{
    m_atStartup = true;
    m_form.setTexts();
    m_bars.setTexts();
    m_settings->setButtonState(m_form);
    m_settings->updateTpBtnStatus(m_form);
    ShareSettings::setUploadButtonState(m_form);
    setViewToPreview();
}

// ---- States ----

void SharePreview::applyStateFrames(bool share)
{
    m_bars.applyState(share);
    m_previewView->setFrame(previewFrame(share));
    m_form.applyState(share);
    // This hook may be left empty. The other state and closing hooks are called without a test, so
    // the screen must set them.
    if (m_hooks.layOutState)
        m_hooks.layOutState(share);
}

void SharePreview::setViewToShare()
{
    // Set before the animation, so a return to the preview that is still finishing sees it. If
    // Share is pressed 0.2 s into that 0.5 s return, the old completion leaves the form visible.
    m_shareState = true;
    refreshSocialNetSignIn();
    m_hooks.willChangeToShare();
    application().setStatusBarStyle(os::StatusBarStyle::BlackTranslucent);
    application().setStatusBarHidden(false, os::StatusBarAnimation::Slide);
    // The form was hidden when the preview settled and must show before it slides in.
    m_form.setBaseHidden(false);
    os::View::animate(StateDuration, [this] { applyStateFrames(true); });
    m_form.captionView()->becomeFirstResponder();
}

void SharePreview::refreshSocialNetSignIn()
{
    // The login is the application's, not this screen's: one made or ended
    // on another screen since this one opened (the web album logs in too)
    // shows on the form.
    share::restoreSocialNetLogin(*m_socialnet);
    const bool valid = m_socialnet->isSessionValid();
    // Compared with the stored flag, so the settings and the form are touched only when the
    // sign-in has changed.
    if (valid != m_settings->flag(share::key::SocialNetValid))
        m_settings->validityChanged(ShareTarget::SocialNet, valid, m_form);
}

void SharePreview::setViewToPreview()
{
    m_shareState = false;
    application().setStatusBarHidden(true, os::StatusBarAnimation::Slide);
    // The animation can end after the screen has gone. The screen holds this preview, so a
    // successful lock means that both are still there, and it keeps the screen alive during the
    // call.
    std::weak_ptr<os::ViewController> screen = m_screen.weak_from_this();
    os::View::animate(
        StateDuration, [this] { applyStateFrames(false); },
        [screen, this] {
            if (auto alive = screen.lock())
                setViewToPreviewFinished();
        });
    m_form.captionView()->resignFirstResponder();
}

void SharePreview::setViewToPreviewFinished()
{
    // A newer change to the form, or a closing, has overtaken this animation; hiding the form now
    // would disturb it.
    if (m_shareState || m_closing)
        return;
    m_form.setBaseHidden(true);
    m_hooks.didChangeToPreview();
    // The background is set once, after the first slide-in has ended.
    if (m_atStartup) {
        m_atStartup = false;
        ZuTCommonParts::setViewBackground(*m_screen.view());
    }
}

// ---- Closing ----

void SharePreview::closeButtonPressed()
{
    if (m_closing)
        return;
    // Never cleared again, so a preview closes once. It is set before the hook runs, so a press
    // from inside the hook does nothing.
    m_closing = true;
    m_hooks.closeBegan();
    const double H = screenHeight;
    std::weak_ptr<os::ViewController> screen = m_screen.weak_from_this();
    os::View::animate(
        CloseDuration,
        [this, H] {
            m_previewView->setFrame({0, H, 320, 480});
            m_form.slideTopBarOut();
            m_bars.slideOut(H);
        },
        [screen, this] {
            if (auto alive = screen.lock())
                m_hooks.closeEnded();
        });
    // Set outside the animation block, so what lies behind shows while the picture is still
    // sliding down.
    m_screen.view()->setBackgroundColor(os::Color{0, 0, 0, 0});
}

// ---- Form ----

void SharePreview::switchChanged(ShareSwitch which)
{
    m_settings->switchChanged(which, m_form);
}

void SharePreview::mailSettingPressed()
{
    m_form.captionView()->resignFirstResponder();
    // The page is made at the first press and kept for later ones.
    if (!m_recipientsPage)
        m_recipientsPage = std::make_unique<ShareRecipientsPage>(m_screen, *m_settings);
    m_recipientsPage->mailSettingPressed();
}

void SharePreview::tpSnBtnPressed()
{
    share::startSocialNetLogin(*m_socialnet);
}

void SharePreview::snDidLogin()
{
    share::socialNetDidLogin(*m_socialnet, *m_settings, m_form);
}

void SharePreview::snDidNotLogin(bool)
{
    share::socialNetDidNotLogin(*m_settings, m_form);
}

// ---- The share sequence ----

void SharePreview::shareDonePressed()
{
    // The caption goes in as a function, so the sequence reads the text when it asks for it. The
    // settings go in as a pointer to the ones held here, which must be loaded by then.
    m_sequence.start(
        {.settings = &*m_settings, .session = m_socialnet, .caption = [this] { return m_form.captionView()->text(); }},
        *m_screen.view());
}
