/*
 * Describes the share form as layout items and then drives the views made from them. topBarItem()
 * gives the bar, baseItem() the caption and five target rows, whose controls are kept in m_rows by
 * switch. Once both are built, setTexts() fills in the titles and makes the form the caption's
 * delegate. applyState() moves bar and base between their shown and parked places, and the user's
 * presses leave through m_actions.
 */
#include "share/ShareForm.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "os/core/RunLoop.h"
#include "os/data/Localization.h"

namespace {

// The five rows lie at 172, 214, 256, 298 and 340; each is 30 high, which leaves 12 points between
// them.
constexpr double kRowTop = 172;
constexpr double kRowStep = 42;

// Parked, the bar waits one screen width to the right at the very top; shown, it sits 20 points
// down.
os::Rect shareTopBarFrame(bool share)
{
    return share ? os::Rect{0, 20, 320, 44} : os::Rect{320, 0, 320, 44};
}
os::Rect shareBaseFrame(bool share)
{
    return share ? os::Rect{0, 0, 320, 480} : os::Rect{320, 0, 320, 480};
}

} // namespace

ShareForm::ShareForm(std::string uploadTitle, Actions actions)
    : m_uploadTitle(std::move(uploadTitle))
    , m_actions(std::move(actions))
{
}

ShareForm::~ShareForm()
{
    // The caption view may outlive the form and must not keep it as its delegate.
    if (m_captionView)
        m_captionView->setDelegate(nullptr);
}

// An empty `setting` or `signIn` leaves that button out, so its pointer in the row stays null and
// later code has to check it.
os::LayoutItem ShareForm::targetRow(
    ShareSwitch which, double y, const std::string& title, std::function<void()> setting, std::function<void()> signIn)
{
    // Makes the row's entry on first use; the look-ups further down find the controls through it.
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
            .action([this, which] { m_actions.switchChanged(which); }, os::ControlEvent::ValueChanged),
    };
    // The button covers 96 to 154, four points short of the switch at 158. The setting button
    // keeps the same distance: the switch ends at 252 and it starts at 256.
    if (signIn) {
        items.push_back(app::barButton(row.signIn, {96, 0, 58, 30}, std::move(signIn)));
    }
    if (setting)
        items.push_back(app::barButton(row.setting, {256, 0, 60, 30}, std::move(setting)));
    // The row's own strip: touches elsewhere reach the caption and the
    // other rows.
    return os::layoutItem<os::View>({0, y, 320, 30}).userInteraction(true).children(std::move(items));
}

os::LayoutItem ShareForm::baseItem()
{
    // The base starts parked, hidden and transparent, so showing it takes both
    // setBaseHidden(false) and applyState(true). In the social network row both buttons run the
    // sign-in; the mail row has no sign-in button, and the save and geotag rows have only their
    // switch.
    return os::layoutItem(m_shareBase, shareBaseFrame(false))
        .hidden()
        .alpha(0)
        .children({
            os::layoutItem(m_captionView, {12, 76, 224, 84})
                .background(os::Color{1, 1, 1, 0.92})
                .set([](os::TextView& caption) { caption.setFont(os::Font::systemFont(14)); }),
            targetRow(ShareSwitch::SocialNet, kRowTop, os::localizedString("row social network"),
                m_actions.socialNetSignIn, m_actions.socialNetSignIn),
            targetRow(ShareSwitch::Upload, kRowTop + kRowStep, os::localizedString(m_uploadTitle),
                m_actions.uploadSetting, m_actions.uploadSignIn),
            targetRow(
                ShareSwitch::Mail, kRowTop + 2 * kRowStep, os::localizedString("row mail"), m_actions.mailSetting, {}),
            targetRow(ShareSwitch::Save, kRowTop + 3 * kRowStep, os::localizedString("row save"), {}, {}),
            targetRow(ShareSwitch::Geotag, kRowTop + 4 * kRowStep, os::localizedString("row geotag"), {}, {}),
        });
}

os::LayoutItem ShareForm::topBarItem()
{
    return os::layoutItem(m_shareTopBar, shareTopBarFrame(false))
        .backgroundPattern("header_bg.jpg")
        .children({
            os::layoutItem(m_titleShare, {72, 0, 176, 44})
                .font(app::style::kTitleFont)
                .textColor(app::style::kBone)
                .alignment(os::TextAlignment::Center),
            app::barButton(m_shareCancelButton, {6, 7, 62, 30}, m_actions.cancel),
            app::barButton(m_shareDoneButton, {252, 7, 62, 30}, m_actions.done),
        });
}

void ShareForm::setTexts()
{
    m_shareDoneButton->setTitle(os::localizedString("btupload"));
    m_shareCancelButton->setTitle(os::localizedString("btback"));
    m_titleShare->setText(os::localizedString("title share"));
    // Rows differ in which buttons they have, so each one is checked before it gets a title.
    for (auto& [which, row] : m_rows) {
        if (row.setting) {
            row.setting->setTitle(os::localizedString("setting"));
            row.setting->setTitleFont(os::Font::boldSystemFont(11));
        }
        if (row.signIn)
            row.signIn->setTitle(os::localizedString("sign in"));
    }
    // Set here and not in the constructor, because the caption view exists only once the layout is
    // built.
    m_captionView->setDelegate(this);
}

void ShareForm::applyState(bool share)
{
    m_shareTopBar->setFrame(shareTopBarFrame(share));
    m_shareBase->setFrame(shareBaseFrame(share));
    // Alpha is separate from the hidden flag, which only setBaseHidden() changes.
    m_shareBase->setAlpha(share ? 1 : 0);
}

void ShareForm::setBaseHidden(bool hidden)
{
    m_shareBase->setHidden(hidden);
}

// Moves the bar alone; the base keeps its place and its alpha.
void ShareForm::slideTopBarOut()
{
    m_shareTopBar->setFrame(shareTopBarFrame(false));
}

void ShareForm::setBusy(bool busy)
{
    // Editing ends first, since the caption takes no touches while busy.
    if (busy)
        m_captionView->resignFirstResponder();
    m_captionView->setUserInteractionEnabled(!busy);
    m_shareCancelButton->setEnabled(!busy);
    // Done is switched off here but not on again: after the work the caller decides through
    // setDoneEnabled(), while the caption and Cancel come back by themselves.
    if (busy)
        m_shareDoneButton->setEnabled(false);
}

void ShareForm::touchesBegan(const os::TouchSet& touches)
{
    if (touches.empty())
        return;
    // The row titles take touches for this purpose: a tap on one ends the caption's editing.
    if (dynamic_cast<os::Label*>(touches.any().view()))
        m_captionView->resignFirstResponder();
}

void ShareForm::textViewDidBeginEditing(os::TextView&)
{
    // The new title waits for a later turn of the main run loop, by which time the form may be
    // gone; the weak pointer tells.
    std::weak_ptr<bool> alive = m_alive;
    os::RunLoop::main()->perform([alive, this] {
        if (alive.lock())
            m_shareDoneButton->setTitle(os::localizedString("caption done"));
    });
}

std::shared_ptr<os::Switch> ShareForm::switchFor(ShareSwitch which) const
{
    // Null for a row that has not been built, which the setters below take as nothing to do.
    auto found = m_rows.find(which);
    return found == m_rows.end() ? nullptr : found->second.control;
}

std::shared_ptr<os::Button> ShareForm::signInButton(ShareTarget target) const
{
    // Any target other than the social network uses the upload row. The result is also null when
    // that row was built without a sign-in button.
    auto found = m_rows.find(target == ShareTarget::SocialNet ? ShareSwitch::SocialNet : ShareSwitch::Upload);
    return found == m_rows.end() ? nullptr : found->second.signIn;
}

bool ShareForm::isSwitchOn(ShareSwitch which) const
{
    // A switch that does not exist counts as off.
    auto control = switchFor(which);
    return control && control->isOn();
}

void ShareForm::setSwitchOn(ShareSwitch which, bool on)
{
    if (auto control = switchFor(which))
        control->setOn(on);
}

void ShareForm::setSwitchEnabled(ShareSwitch which, bool enabled)
{
    if (auto control = switchFor(which))
        control->setEnabled(enabled);
}

void ShareForm::setSignInButtonEnabled(ShareTarget target, bool enabled)
{
    if (auto button = signInButton(target))
        button->setEnabled(enabled);
}

void ShareForm::setDoneEnabled(bool enabled)
{
    // May be called before the top bar is built; the call then has no effect and is not
    // remembered.
    if (m_shareDoneButton)
        m_shareDoneButton->setEnabled(enabled);
}
