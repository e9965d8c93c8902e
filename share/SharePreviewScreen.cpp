#include "share/SharePreviewScreen.h"

#include "share/share_mail.h"
#include "share/share_session.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/ZuTCommonParts.h"
#include "app/state/shared_state.h"
#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/ui/Application.h"
#include "os/ui/Touch.h"

namespace {

constexpr double kRowTop = 172;
constexpr double kRowStep = 42;

os::Rect topbar0Frame(bool share)
{
    return share ? os::Rect{-320, 20, 320, 44} : os::Rect{0, 0, 320, 44};
}
os::Rect bottomBarFrame(bool share)
{
    return share ? os::Rect{-320, 426, 320, 54} : os::Rect{0, 426, 320, 54};
}
os::Rect shareTopBarFrame(bool share)
{
    return share ? os::Rect{0, 20, 320, 44} : os::Rect{320, 0, 320, 44};
}
os::Rect shareBaseFrame(bool share)
{
    return share ? os::Rect{0, 0, 320, 480} : os::Rect{320, 0, 320, 480};
}

// One button of the preview's bottom bar: its icon with the label below.
std::vector<os::LayoutItem> bottomButton(std::shared_ptr<os::Button>& button, std::shared_ptr<os::Label>& label,
    double x, const std::string& icon, std::function<void()> press)
{
    return {
        os::layoutItem(button, {x, 2, 44, 36}).image(icon).action(std::move(press)),
        os::layoutItem(label, {x - 18, 36, 80, 16})
            .font(os::Font::boldSystemFont(11))
            .textColor(app::style::kBone)
            .alignment(os::TextAlignment::Center),
    };
}

os::Application& application()
{
    return os::Application::shared();
}

} // namespace

SharePreviewScreen::SharePreviewScreen(ShareSettings::Kind kind, Texts texts)
    : m_kind(kind)
    , m_texts(std::move(texts))
{
}

SharePreviewScreen::~SharePreviewScreen()
{
    if (m_mailComposer)
        m_mailComposer->setMailComposeDelegate(nullptr);
    if (m_captionView)
        m_captionView->setDelegate(nullptr);
    if (m_socialnet)
        m_socialnet->setSessionDelegate(nullptr);
}

void SharePreviewScreen::initNext(bool uploadSignedIn)
{
    m_socialnet = share::makeSocialNetSession(this);
    m_settings.emplace(ShareSettings::load(m_kind, {m_socialnet->isSessionValid(), uploadSignedIn}));
}

os::LayoutItem SharePreviewScreen::targetRow(
    ShareSwitch which, double y, const std::string& title, std::function<void()> setting, std::function<void()> signIn)
{
    TargetRow& row = m_rows[which];
    std::vector<os::LayoutItem> items{
        // Four points clear of the sign-in button: a long title (Japanese
        // "microblog") shrinks instead of running into it.
        os::layoutItem(row.label, {8, 0, 84, 30})
            .text(title)
            .font(os::Font::boldSystemFont(13))
            .textColor(app::style::kBone)
            .shrinkToFit(9)
            .userInteraction(true),
        os::layoutItem(row.control, {158, 1, 94, 27})
            .action([this, which] { switchChanged(which); }, os::ControlEvent::ValueChanged),
    };
    if (signIn) {
        items.push_back(app::barButton(row.signIn, {96, 0, 58, 30}, std::move(signIn)));
    }
    if (setting)
        items.push_back(app::barButton(row.setting, {256, 0, 60, 30}, std::move(setting)));
    // The row's own strip: touches elsewhere reach the caption and the
    // other rows.
    return os::layoutItem<os::View>({0, y, 320, 30}).userInteraction(true).children(std::move(items));
}

os::Layout SharePreviewScreen::layout()
{
    const double H = screenHeight;
    std::vector<os::LayoutItem> bottom;
    for (auto& items : {bottomButton(m_saveBtn, m_lblSave, 52, "icon_save.png", [this] { saveButtonPressed(); }),
             bottomButton(m_mailBtn, m_lblMail, 138, "icon_mail.png", [this] { mailButtonPressed(); }),
             bottomButton(m_shareBtn, m_lblShare, 224, "icon_share.png", [this] { shareButtonPressed(); })})
        bottom.insert(bottom.end(), items.begin(), items.end());

    return {
        os::layoutItem(m_previewView, {0, H, 320, 480}).contentMode(os::ContentMode::ScaleAspectFit),
        os::layoutItem(m_shareBase, shareBaseFrame(false))
            .hidden()
            .alpha(0)
            .children({
                os::layoutItem(m_captionView, {12, 76, 224, 84})
                    .background(os::Color{1, 1, 1, 0.92})
                    .set([](os::TextView& caption) { caption.setFont(os::Font::systemFont(14)); }),
                targetRow(
                    ShareSwitch::SocialNet, kRowTop, os::localizedString("row social network"),
                    [this] { tpSnBtnPressed(); }, [this] { tpSnBtnPressed(); }),
                targetRow(
                    ShareSwitch::Upload, kRowTop + kRowStep, os::localizedString(m_texts.uploadTarget),
                    [this] { uploadSettingPressed(); }, [this] { uploadSignInPressed(); }),
                targetRow(ShareSwitch::Mail, kRowTop + 2 * kRowStep, os::localizedString("row mail"),
                    [this] { mailSettingPressed(); }, {}),
                targetRow(ShareSwitch::Save, kRowTop + 3 * kRowStep, os::localizedString("row save"), {}, {}),
                targetRow(ShareSwitch::Geotag, kRowTop + 4 * kRowStep, os::localizedString("row geotag"), {}, {}),
            }),
        os::layoutItem(m_shareTopBar, shareTopBarFrame(false))
            .backgroundPattern("header_bg.jpg")
            .children({
                os::layoutItem(m_titleShare, {72, 0, 176, 44})
                    .font(app::style::kTitleFont)
                    .textColor(app::style::kBone)
                    .alignment(os::TextAlignment::Center),
                app::barButton(m_shareCancelButton, {6, 7, 62, 30}, [this] { shareCancelPressed(); }),
                app::barButton(m_shareDoneButton, {252, 7, 62, 30}, [this] { shareDonePressed(); }),
            }),
        os::layoutItem(m_bottomBar, {0, 2 * H - 54, 320, 54})
            .backgroundPattern("bar_bottom_s.png")
            .children(std::move(bottom)),
        os::layoutItem(m_topbar0, {0, H, 320, 44})
            .backgroundPattern("header_bg.jpg")
            .children({
                os::layoutItem(m_titlePreview, {72, 0, 176, 44})
                    .font(app::style::kTitleFont)
                    .textColor(app::style::kBone)
                    .alignment(os::TextAlignment::Center),
                os::layoutItem(m_closeButton, {283, 7, 30, 30}).image("x.png").action([this] { closeButtonPressed(); }),
            }),
    };
}

void SharePreviewScreen::viewDidLoad()
{
    m_atStartup = true;
    m_shareDoneButton->setTitle(os::localizedString("btupload"));
    m_shareCancelButton->setTitle(os::localizedString("btback"));
    m_titlePreview->setText(os::localizedString("title preview"));
    m_titleShare->setText(os::localizedString("title share"));
    m_lblSave->setText(os::localizedString("save"));
    m_lblMail->setText(os::localizedString("email"));
    m_lblShare->setText(os::localizedString("share"));
    for (auto& [which, row] : m_rows) {
        if (row.setting) {
            row.setting->setTitle(os::localizedString("setting"));
            row.setting->setTitleFont(os::Font::boldSystemFont(11));
        }
        if (row.signIn)
            row.signIn->setTitle(os::localizedString("sign in"));
    }
    m_saveBtn->setEnabled(true);
    m_captionView->setDelegate(this);
    m_settings->setButtonState(*this);
    m_settings->updateTpBtnStatus(*this);
    ShareSettings::setUploadButtonState(*this);
    setViewToPreview();
}

// ---- States ----

void SharePreviewScreen::applyStateFrames(bool share)
{
    m_topbar0->setFrame(topbar0Frame(share));
    m_bottomBar->setFrame(bottomBarFrame(share));
    m_previewView->setFrame(previewFrame(share));
    m_shareTopBar->setFrame(shareTopBarFrame(share));
    m_shareBase->setFrame(shareBaseFrame(share));
    m_shareBase->setAlpha(share ? 1 : 0);
    layOutState(share);
}

void SharePreviewScreen::setViewToShare()
{
    m_shareState = true;
    willChangeToShare();
    application().setStatusBarStyle(os::StatusBarStyle::BlackTranslucent);
    application().setStatusBarHidden(false, os::StatusBarAnimation::Slide);
    m_shareBase->setHidden(false);
    os::View::animate(StateDuration, [this] { applyStateFrames(true); });
    m_captionView->becomeFirstResponder();
}

void SharePreviewScreen::setViewToPreview()
{
    m_shareState = false;
    application().setStatusBarHidden(true, os::StatusBarAnimation::Slide);
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::View::animate(
        StateDuration, [this] { applyStateFrames(false); },
        [weak] {
            if (auto self = std::static_pointer_cast<SharePreviewScreen>(weak.lock()))
                self->setViewToPreviewFinished();
        });
    m_captionView->resignFirstResponder();
}

void SharePreviewScreen::setViewToPreviewFinished()
{
    if (m_shareState || m_closing)
        return;
    m_shareBase->setHidden(true);
    didChangeToPreview();
    if (m_atStartup) {
        m_atStartup = false;
        ZuTCommonParts::setViewBackground(*view());
    }
}

void SharePreviewScreen::shareButtonPressed()
{
    setViewToShare();
}

void SharePreviewScreen::shareCancelPressed()
{
    setViewToPreview();
}

void SharePreviewScreen::textViewDidBeginEditing(os::TextView&)
{
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::RunLoop::main()->perform([weak] {
        if (auto self = std::static_pointer_cast<SharePreviewScreen>(weak.lock()))
            self->setShareDoneToDone();
    });
}

void SharePreviewScreen::setShareDoneToDone()
{
    m_shareDoneButton->setTitle(os::localizedString("caption done"));
}

void SharePreviewScreen::touchesBegan(const os::TouchSet& touches, const os::Event&)
{
    if (touches.empty())
        return;
    if (dynamic_cast<os::Label*>(touches.any().view()))
        m_captionView->resignFirstResponder();
}

// ---- Closing ----

void SharePreviewScreen::closeButtonPressed()
{
    if (m_closing)
        return;
    m_closing = true;
    closeBegan();
    const double H = screenHeight;
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::View::animate(
        CloseDuration,
        [this, H] {
            m_previewView->setFrame({0, H, 320, 480});
            m_shareTopBar->setFrame({320, 0, 320, 44});
            m_bottomBar->setFrame({0, 2 * H - 54, 320, 54});
            m_topbar0->setFrame({0, H, 320, 44});
        },
        [weak] {
            if (auto self = std::static_pointer_cast<SharePreviewScreen>(weak.lock()))
                self->closeEnded();
        });
    view()->setBackgroundColor(os::Color{0, 0, 0, 0});
}

// ---- Save and the preview's mail button ----

void SharePreviewScreen::saveButtonPressed()
{
    // The button stays off while the copy runs; the message follows what
    // happened, and a failed save can be tried again.
    m_saveBtn->setEnabled(false);
    os::Error error;
    const std::filesystem::path saved = saveToAlbum(error);
    if (saved.empty()) {
        os::log("save to the photo album failed: %s", error.description().c_str());
        m_saveBtn->setEnabled(true);
        showAlert(os::localizedString(m_texts.notSaved) + "\n" + error.description());
        return;
    }
    showAlert(os::localizedString(m_texts.saved));
}

void SharePreviewScreen::mailButtonPressed()
{
    if (!os::MailComposer::canSendMail()) {
        showAlert(os::localizedString("no mail program"));
        return;
    }
    auto composer = makeMail(true, {});
    if (!composer)
        return;
    composer->present();
}

void SharePreviewScreen::showAlert(const std::string& message)
{
    auto alert = std::make_shared<os::AlertView>("", message, nullptr, os::localizedString("OK"));
    alert->show();
}

// ---- Form ----

void SharePreviewScreen::switchChanged(ShareSwitch which)
{
    m_settings->switchChanged(which, *this);
}

void SharePreviewScreen::mailSettingPressed()
{
    m_captionView->resignFirstResponder();
    if (!m_recipientsPage)
        m_recipientsPage = std::make_unique<ShareRecipientsPage>(*this, *m_settings);
    m_recipientsPage->mailSettingPressed();
}

void SharePreviewScreen::tpSnBtnPressed()
{
    share::startSocialNetLogin(*m_socialnet);
}

void SharePreviewScreen::snDidLogin()
{
    share::socialNetDidLogin(*m_socialnet, *m_settings, *this);
}

void SharePreviewScreen::snDidNotLogin(bool)
{
    share::socialNetDidNotLogin(*m_settings, *this);
}

std::shared_ptr<os::Switch> SharePreviewScreen::switchFor(ShareSwitch which) const
{
    auto found = m_rows.find(which);
    return found == m_rows.end() ? nullptr : found->second.control;
}

std::shared_ptr<os::Button> SharePreviewScreen::signInButton(ShareTarget target) const
{
    auto found = m_rows.find(target == ShareTarget::SocialNet ? ShareSwitch::SocialNet : ShareSwitch::Upload);
    return found == m_rows.end() ? nullptr : found->second.signIn;
}

bool SharePreviewScreen::isSwitchOn(ShareSwitch which) const
{
    auto control = switchFor(which);
    return control && control->isOn();
}

void SharePreviewScreen::setSwitchOn(ShareSwitch which, bool on)
{
    if (auto control = switchFor(which))
        control->setOn(on);
}

void SharePreviewScreen::setSwitchEnabled(ShareSwitch which, bool enabled)
{
    if (auto control = switchFor(which))
        control->setEnabled(enabled);
}

void SharePreviewScreen::setSignInButtonEnabled(ShareTarget target, bool enabled)
{
    if (auto button = signInButton(target))
        button->setEnabled(enabled);
}

void SharePreviewScreen::setDoneEnabled(bool enabled)
{
    if (m_shareDoneButton)
        m_shareDoneButton->setEnabled(enabled);
}

// ---- The share sequence ----

void SharePreviewScreen::shareDonePressed()
{
    if (isBusy())
        return;
    application().setNetworkActivityIndicatorVisible(true);
    m_processingSave = m_processingMail = m_processingSocialNet = m_processingUpload = true;
    m_captionView->setUserInteractionEnabled(false);
    m_shareCancelButton->setEnabled(false);
    m_shareDoneButton->setEnabled(false);
    m_snUploaded = false;
    m_sequenceWork = os::beginPendingWork();
    resetSequence();
    sendMail();
}

void SharePreviewScreen::sendMail()
{
    m_mailComposer = share::startShareMail(
        *m_settings, m_recipientsPage.get(),
        [this](std::vector<std::string> to) { return makeMail(false, std::move(to)); }, this);
    if (!m_mailComposer)
        mailStepEnded();
}

void SharePreviewScreen::mailComposeControllerDidFinish(
    os::MailComposer& composer, os::MailComposeResult, const os::Error*)
{
    if (&composer != m_mailComposer.get())
        return;
    composer.setMailComposeDelegate(nullptr);
    mailStepEnded();
}

void SharePreviewScreen::mailStepEnded()
{
    m_processingMail = false;
    // The save step stores nothing: the album is the preview's save button.
    m_processingSave = false;
    uploadSocialNet();
}

void SharePreviewScreen::uploadSocialNet()
{
    if (m_settings->flag(ShareSettings::SocialNetValid) && m_settings->flag(ShareSettings::SocialNetOn)) {
        m_socialUpload = startSocialUpload(*m_socialnet, m_captionView->text(), [this](bool uploaded) {
            if (uploaded)
                m_snUploaded = true;
            m_processingSocialNet = false;
            uploadTarget();
        });
        if (m_socialUpload)
            return;
    }
    m_processingSocialNet = false;
    uploadTarget();
}

void SharePreviewScreen::allProcessFinished(bool uploaded)
{
    m_processingUpload = false;
    application().setNetworkActivityIndicatorVisible(false);
    m_captionView->setUserInteractionEnabled(true);
    m_shareCancelButton->setEnabled(true);
    ShareSettings::setUploadButtonState(*this);
    if (uploaded)
        showAlert(os::localizedString("share upload done"));
    setViewToPreview();
    m_sequenceWork.reset();
}
