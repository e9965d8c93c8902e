/*
 * Moves a share screen between its preview and its form by animating fixed frames, and runs the
 * sequence that sends the picture or movie to the chosen places. Switch changes and sign-in
 * answers go to ShareSettings, which is handed the screen as its controls; Done reads the
 * settings' flags once and turns them into m_plan. From there runNextStep() starts a step and
 * stepEnded() records its outcome and calls runNextStep() again, until allProcessFinished()
 * reports. Subclasses supply the media and the upload target, and must call initNext() before the
 * view loads, because m_settings and m_socialnet are used unchecked from then on.
 */
#include "share/SharePreviewScreen.h"

#include "share/share_mail.h"
#include "share/share_session.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/ZuTCommonParts.h"
#include "app/state/format_text.h"
#include "app/state/shared_state.h"
#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/ui/Application.h"
#include "os/ui/Touch.h"

namespace {

// The caption ends at 76 + 84 = 160, so the first row starts 12 points below it. Rows are 30 high,
// so a step of 42 keeps the same 12 points between them; the fifth row starts at 172 + 4 * 42 =
// 340 and ends at 370.
constexpr double kRowTop = 172;
constexpr double kRowStep = 42;

// In the share state the preview's bars stand one screen width to the left, while the form's parts
// wait one width to the right in the preview state, so the two states pass like neighbouring
// pages. The y of 20 leaves the strip above free for the status bar that setViewToShare() brings
// in.
os::Rect topbar0Frame(bool share)
{
    return share ? os::Rect{-320, 20, 320, 44} : os::Rect{0, 0, 320, 44};
}
// The bar keeps its height on the screen in both states, 426 + 54 = 480, so it moves only
// sideways.
os::Rect bottomBarFrame(bool share)
{
    return share ? os::Rect{-320, 426, 320, 54} : os::Rect{0, 426, 320, 54};
}
os::Rect shareTopBarFrame(bool share)
{
    return share ? os::Rect{0, 20, 320, 44} : os::Rect{320, 0, 320, 44};
}
// The form's base fills the whole screen from y 0, so the positions of the caption and rows inside
// it are also screen positions while the form is up.
os::Rect shareBaseFrame(bool share)
{
    return share ? os::Rect{0, 0, 320, 480} : os::Rect{320, 0, 320, 480};
}

// One button of the preview's bottom bar: its icon with the label below.
std::vector<os::LayoutItem> bottomButton(std::shared_ptr<os::Button>& button, std::shared_ptr<os::Label>& label,
    double x, const std::string& icon, std::function<void()> press)
{
    // The label is centred under its icon: it starts 18 points to the left and is 80 wide, so its
    // middle is x - 18 + 40 = x + 22, the middle of the 44-point button. For x = 138 both centre
    // on 160, the middle of the screen.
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

// The screen registered itself as delegate by plain pointer, and the composer, caption and session
// are shared objects that others may still hold. Clearing the delegates keeps them from calling
// into a destroyed screen.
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
    // The session has to exist first, because the settings are loaded with its current validity.
    m_socialnet = share::makeSocialNetSession(this);
    m_settings.emplace(ShareSettings::load(m_kind, {m_socialnet->isSessionValid(), uploadSignedIn}));
}

// Builds one line of the form and fills the m_rows entry that switchFor() and signInButton() look
// up later. Passing an empty function for the setting or sign-in leaves that button out and its
// pointer null, so code that walks the rows has to check for it.
os::LayoutItem SharePreviewScreen::targetRow(
    ShareSwitch which, double y, const std::string& title, std::function<void()> setting, std::function<void()> signIn)
{
    // Creates the entry on first use. References into a std::map stay valid when further rows are
    // added, so the pointers bound to the layout items here are not disturbed by the later
    // targetRow() calls.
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
    // Sign-in spans 96 to 154, between the label's end at 92 and the switch at 158; the setting
    // button starts at 256, after the switch ends at 252. The gaps are 4 points each, so widening
    // one part means moving its neighbours.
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
    // The preview's views start one screen height lower than their final places. With H = 480 the
    // bottom bar starts at 2 * 480 - 54 = 906, which is 426 + 480, so picture and bars rise
    // together when the first setViewToPreview() runs.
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

// Runs after layout() has created the views, since it uses them without checks. The closing call
// to setViewToPreview() is what slides the picture and bars in from below.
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
    // Save and geotag rows have neither button and the mail row has no sign-in, hence the checks.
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
    // Called inside the animation block of both state changes, so each frame and the form's alpha
    // set here glide to their new values together. A view that differs between the states belongs
    // here, or in layOutState() if only one subclass has it.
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
    // Set before anything else so that the completion of a preview animation still under way finds
    // the form wanted and does not hide it again.
    m_shareState = true;
    refreshSocialNetSignIn();
    willChangeToShare();
    application().setStatusBarStyle(os::StatusBarStyle::BlackTranslucent);
    application().setStatusBarHidden(false, os::StatusBarAnimation::Slide);
    // Hiding is a plain on or off, so the base must be shown before the animation for its fade and
    // slide to be seen.
    m_shareBase->setHidden(false);
    os::View::animate(StateDuration, [this] { applyStateFrames(true); });
    m_captionView->becomeFirstResponder();
}

void SharePreviewScreen::refreshSocialNetSignIn()
{
    // The login is the application's, not this screen's: one made or ended
    // on another screen since this one opened (the web album logs in too)
    // shows on the form.
    share::restoreSocialNetLogin(*m_socialnet);
    // The settings are told only of a real change, so opening the form with an unchanged login
    // leaves the switches as they were.
    const bool valid = m_socialnet->isSessionValid();
    if (valid != m_settings->flag(ShareSettings::SocialNetValid))
        m_settings->validityChanged(ShareTarget::SocialNet, valid, *this);
}

// Used for the first slide-in, for Cancel and for the end of a sequence. The form is hidden only
// in the completion, because it has to stay visible while it slides away.
void SharePreviewScreen::setViewToPreview()
{
    m_shareState = false;
    application().setStatusBarHidden(true, os::StatusBarAnimation::Slide);
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::View::animate(
        StateDuration, [this] { applyStateFrames(false); },
        [weak] {
            // The completion holds a weak reference, so a screen released during the half second
            // is neither kept alive nor called.
            if (auto self = std::static_pointer_cast<SharePreviewScreen>(weak.lock()))
                self->setViewToPreviewFinished();
        });
    m_captionView->resignFirstResponder();
}

void SharePreviewScreen::setViewToPreviewFinished()
{
    // The user may have opened the form again or pressed close before the animation ended; in both
    // cases this late completion must change nothing.
    if (m_shareState || m_closing)
        return;
    m_shareBase->setHidden(true);
    didChangeToPreview();
    // The view's background is set once, after the first slide-in, when the picture already stands
    // in its place.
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
    // The title change waits for the next turn of the main run loop instead of happening inside
    // the text view's callback. The weak reference drops it if the screen has gone by then.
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
    // The row titles are labels that accept touches, so tapping one ends the caption's editing. A
    // touch on any other kind of view gives a null cast and leaves the editing alone.
    if (dynamic_cast<os::Label*>(touches.any().view()))
        m_captionView->resignFirstResponder();
}

// ---- Closing ----

void SharePreviewScreen::closeButtonPressed()
{
    if (m_closing)
        return;
    // Stays set for good, so further presses are ignored and closeBegan() and closeEnded() run at
    // most once each. It also stops a pending preview completion from acting on a closing screen.
    m_closing = true;
    closeBegan();
    const double H = screenHeight;
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::View::animate(
        CloseDuration,
        [this, H] {
            // These are the starting frames of layout() again, so the preview leaves the way it
            // came in.
            m_previewView->setFrame({0, H, 320, 480});
            m_shareTopBar->setFrame({320, 0, 320, 44});
            m_bottomBar->setFrame({0, 2 * H - 54, 320, 54});
            m_topbar0->setFrame({0, H, 320, 44});
        },
        [weak] {
            if (auto self = std::static_pointer_cast<SharePreviewScreen>(weak.lock()))
                self->closeEnded();
        });
    // Made clear outside the animation block, so that what lies behind the screen shows while the
    // picture slides down.
    view()->setBackgroundColor(os::Color{0, 0, 0, 0});
}

// ---- Save and the preview's mail button ----

void SharePreviewScreen::saveButtonPressed()
{
    // The button stays off while the copy runs; the message follows what
    // happened, and a failed save can be tried again.
    m_saveBtn->setEnabled(false);
    os::Error error;
    // The returned path decides: empty means failure, and only then is the error's text used.
    const std::filesystem::path saved = saveToAlbum(error);
    if (saved.empty()) {
        os::log("save to the photo album failed: %s", error.description().c_str());
        m_saveBtn->setEnabled(true);
        showAlert(os::localizedString(m_texts.notSaved) + "\n" + error.description());
        return;
    }
    // The button stays off after a success, so repeated presses do not fill the album with copies.
    // The sequence's Save step calls saveToAlbum() by itself and does not depend on this button.
    showAlert(os::localizedString(m_texts.saved));
}

void SharePreviewScreen::mailButtonPressed()
{
    if (!os::MailComposer::canSendMail()) {
        showAlert(os::localizedString("no mail program"));
        return;
    }
    // This composer is not stored in m_mailComposer, so it cannot be mistaken for the sequence's
    // mail step. An empty result ends the press quietly.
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
    // The page is made on the first press and kept for later ones. It is built on the screen and
    // its settings, which this class owns along with it.
    if (!m_recipientsPage)
        m_recipientsPage = std::make_unique<ShareRecipientsPage>(*this, *m_settings);
    m_recipientsPage->mailSettingPressed();
}

void SharePreviewScreen::tpSnBtnPressed()
{
    // Only starts the login. The answer arrives later through snDidLogin() or snDidNotLogin(), as
    // the session was made with this screen as its delegate.
    share::startSocialNetLogin(*m_socialnet);
}

void SharePreviewScreen::snDidLogin()
{
    share::socialNetDidLogin(*m_socialnet, *m_settings, *this);
}

// A cancelled login and a failed one are treated alike, so the flag is ignored.
void SharePreviewScreen::snDidNotLogin(bool)
{
    share::socialNetDidNotLogin(*m_settings, *this);
}

std::shared_ptr<os::Switch> SharePreviewScreen::switchFor(ShareSwitch which) const
{
    // Looks up with find() because operator[] would add an empty row for a switch that was merely
    // asked about. Before the layout is built the result is null, which the setters below accept.
    auto found = m_rows.find(which);
    return found == m_rows.end() ? nullptr : found->second.control;
}

std::shared_ptr<os::Button> SharePreviewScreen::signInButton(ShareTarget target) const
{
    // Every target other than the social network maps to the upload row.
    auto found = m_rows.find(target == ShareTarget::SocialNet ? ShareSwitch::SocialNet : ShareSwitch::Upload);
    return found == m_rows.end() ? nullptr : found->second.signIn;
}

bool SharePreviewScreen::isSwitchOn(ShareSwitch which) const
{
    auto control = switchFor(which);
    // A switch that does not exist reads as off.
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

share::ShareDestination SharePreviewScreen::destinationOf(Step step) const
{
    switch (step) {
    case Step::Mail:
        return share::ShareDestination::Mail;
    case Step::Save:
        return share::ShareDestination::Album;
    case Step::SocialNet:
        return share::ShareDestination::SocialNet;
    case Step::Upload:
        // The upload place depends on the subclass, so this case leaves the switch and asks
        // uploadDestination().
        break;
    }
    return uploadDestination();
}

std::string SharePreviewScreen::progressText(Step step) const
{
    switch (step) {
    case Step::Mail:
        return os::localizedString("progress mail");
    case Step::Save:
        return os::localizedString("progress album");
    // Both network steps share one text, with the name of the place filled in.
    default:
        return app::formatText(os::localizedString("progress network"), {share::destinationName(destinationOf(step))});
    }
}

void SharePreviewScreen::shareDonePressed()
{
    // One sequence at a time: a second Done never touches a running one.
    if (m_running)
        return;
    // The plan is fixed here from the settings' flags, and the order of these checks is the order
    // of the steps. With mail and the social network switched on but no valid login, the plan
    // holds Mail alone. An empty plan returns before any control is locked.
    m_plan.clear();
    if (m_settings->flag(ShareSettings::MailOn))
        m_plan.push_back(Step::Mail);
    if (m_settings->flag(ShareSettings::SaveOn))
        m_plan.push_back(Step::Save);
    if (m_settings->flag(ShareSettings::SocialNetValid) && m_settings->flag(ShareSettings::SocialNetOn))
        m_plan.push_back(Step::SocialNet);
    if (uploadTargetChosen())
        m_plan.push_back(Step::Upload);
    if (m_plan.empty())
        return;
    m_running = true;
    m_stopped = false;
    // A new number for each sequence lets stepEnded() tell answers of this run from late ones of
    // an earlier run.
    ++m_sequenceNumber;
    m_stepIndex = 0;
    m_outcomes.clear();
    m_snUploaded = false;
    application().setNetworkActivityIndicatorVisible(true);
    m_captionView->resignFirstResponder();
    m_captionView->setUserInteractionEnabled(false);
    m_shareCancelButton->setEnabled(false);
    m_shareDoneButton->setEnabled(false);
    m_progressPanel = std::make_shared<ShareProgressPanel>([this] { shareStopPressed(); });
    view()->addSubview(m_progressPanel);
    // Must be taken before runNextStep(), which can finish the whole sequence before it returns:
    // with only Save in the plan, saveStep() ends at once and allProcessFinished() has already
    // released this. For the same reason nothing may follow that call, and the panel must exist
    // before it.
    m_sequenceWork = os::beginPendingWork();
    resetSequence();
    runNextStep();
}

void SharePreviewScreen::runNextStep()
{
    if (!m_running)
        return;
    // An index past the last step means that each step has recorded its outcome.
    if (m_stepIndex >= m_plan.size()) {
        allProcessFinished();
        return;
    }
    const Step step = m_plan[m_stepIndex];
    m_progressPanel->showStep(progressText(step));
    // Copied so that the callbacks carry the number of the run they were started in, not the one
    // current when they answer.
    const unsigned sequence = m_sequenceNumber;
    switch (step) {
    case Step::Mail:
        sendMail(sequence);
        break;
    case Step::Save:
        saveStep(sequence);
        break;
    case Step::SocialNet:
        uploadSocialNet(sequence);
        break;
    case Step::Upload:
        startUploadTarget([this, sequence](share::ShareOutcome outcome) { stepEnded(sequence, std::move(outcome)); });
        break;
    }
}

// The single way for a step to end by itself. If run 1 is stopped and Done starts run 2, a late
// answer still carrying 1 is dropped here; without the check it would count as the end of run 2's
// current step and skip that step.
void SharePreviewScreen::stepEnded(unsigned sequence, share::ShareOutcome outcome)
{
    if (!m_running || sequence != m_sequenceNumber)
        return;
    if (!outcome.went()) {
        os::log("share to %s failed: %s%s%s", share::destinationName(outcome.destination).c_str(),
            share::outcomeText(outcome).c_str(), outcome.detail.empty() ? "" : " ", outcome.detail.c_str());
    }
    // Has to read the outcome before the push below moves it away.
    if (outcome.destination == share::ShareDestination::SocialNet && outcome.went())
        m_snUploaded = true;
    m_outcomes.push_back(std::move(outcome));
    ++m_stepIndex;
    runNextStep();
}

void SharePreviewScreen::uploadProgress(double fraction)
{
    // Progress may still arrive after the panel has been taken down, and is then dropped.
    if (m_progressPanel)
        m_progressPanel->setProgress(fraction);
}

void SharePreviewScreen::sendMail(unsigned sequence)
{
    share::ShareMailStart started = share::startShareMail(
        *m_settings, [this](std::vector<std::string> to) { return makeMail(false, std::move(to)); }, this);
    m_mailComposer = started.composer;
    // With a composer the step stays open until mailComposeControllerDidFinish(). Without one the
    // step fails at once, and startShareMail() must then have set a problem, since it is read
    // unchecked.
    if (!m_mailComposer)
        stepEnded(sequence, share::ShareOutcome::failure(share::ShareDestination::Mail, *started.problem));
}

void SharePreviewScreen::mailComposeControllerDidFinish(
    os::MailComposer& composer, os::MailComposeResult result, const os::Error* error)
{
    // The delegate call carries no sequence number, so the step is ended with the current one. The
    // comparison with m_mailComposer and the clearing of the delegate do the guarding instead: an
    // old composer, or a second answer from this one, cannot end a later step.
    if (&composer != m_mailComposer.get())
        return;
    composer.setMailComposeDelegate(nullptr);
    stepEnded(m_sequenceNumber, share::mailOutcome(result, error));
}

// The copy is made within this call, so the step ends before it returns and the next one starts
// from inside stepEnded().
void SharePreviewScreen::saveStep(unsigned sequence)
{
    os::Error error;
    if (saveToAlbum(error).empty()) {
        stepEnded(sequence,
            share::ShareOutcome::failure(
                share::ShareDestination::Album, share::ShareProblem::NotSaved, error.localizedDescription()));
        return;
    }
    stepEnded(sequence, share::ShareOutcome::success(share::ShareDestination::Album));
}

void SharePreviewScreen::uploadSocialNet(unsigned sequence)
{
    auto upload = startSocialUpload(*m_socialnet, m_captionView->text(),
        [this, sequence](share::ShareOutcome outcome) { stepEnded(sequence, std::move(outcome)); });
    // No upload object means that nothing was started and no callback will come, so the step has
    // to be ended here or the sequence would hang.
    if (!upload) {
        stepEnded(sequence,
            share::ShareOutcome::failure(share::ShareDestination::SocialNet, share::ShareProblem::Unreadable));
        return;
    }
    upload->setProgress([this](double fraction) { uploadProgress(fraction); });
    // Kept until the next upload replaces it or the screen goes. stepEnded() does not release it,
    // so the upload is not destroyed from within its own finished callback.
    m_socialUpload = std::move(upload);
}

void SharePreviewScreen::shareStopPressed()
{
    if (!m_running || m_stepIndex >= m_plan.size())
        return;
    // Silences the running step in the way its kind allows. Save has nothing to stop, as it runs
    // to its end within one call.
    switch (m_plan[m_stepIndex]) {
    case Step::Mail:
        if (m_mailComposer)
            m_mailComposer->setMailComposeDelegate(nullptr);
        break;
    case Step::SocialNet:
        if (m_socialUpload)
            m_socialUpload->cancel();
        break;
    case Step::Upload:
        stopUploadTarget();
        break;
    case Step::Save:
        break;
    }
    // Each planned step gets exactly one outcome. If Mail, SocialNet and Upload were planned and
    // Stop comes during SocialNet, the list holds Mail's own result, SocialNet as Stopped and
    // Upload as NotStarted.
    m_outcomes.push_back(
        share::ShareOutcome::failure(destinationOf(m_plan[m_stepIndex]), share::ShareProblem::Stopped));
    for (size_t later = m_stepIndex + 1; later < m_plan.size(); ++later)
        m_outcomes.push_back(
            share::ShareOutcome::failure(destinationOf(m_plan[later]), share::ShareProblem::NotStarted));
    m_stopped = true;
    allProcessFinished();
}

// Reached both from the last step and from Stop, and undoes what shareDonePressed() locked.
// m_outcomes is left filled for outcomes() until the next Done clears it.
void SharePreviewScreen::allProcessFinished()
{
    m_running = false;
    // Moving the pointer out empties the member at once, so progressPanel() reads null and late
    // progress finds no panel.
    if (auto panel = std::move(m_progressPanel))
        panel->removeFromSuperview();
    application().setNetworkActivityIndicatorVisible(false);
    m_captionView->setUserInteractionEnabled(true);
    m_shareCancelButton->setEnabled(true);
    // Cancel is simply turned on again, while the state of Done is left to ShareSettings.
    ShareSettings::setUploadButtonState(*this);
    const std::string message = share::sequenceMessage(m_outcomes, m_stopped);
    if (!message.empty())
        showAlert(message);
    setViewToPreview();
    // Released last, so whoever waits for the share finds the message shown and the return to the
    // preview begun.
    m_sequenceWork.reset();
}
