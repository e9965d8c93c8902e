/*
 * Lets the user choose how uploaded movies are shared and sign out, and tells the delegate only
 * after the screen has faded away. The chosen segment is copied into m_publicSegValue at each
 * change and travels to the delegate when Back is pressed. Signing out first asks in an alert,
 * whose answer comes back through alertViewClickedButtonAtIndex. Both exits go through
 * fadeOutThen, which is given the step to run once the fade is over.
 */
#include "share/ZuTVideoSiteSettingViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/ZuTCommonParts.h"
#include "os/data/Localization.h"

ZuTVideoSiteSettingViewController::ZuTVideoSiteSettingViewController(int publicSegValue)
    : m_publicSegValue(publicSegValue)
{
}

ZuTVideoSiteSettingViewController::~ZuTVideoSiteSettingViewController()
{
    // The alert has this screen as its delegate and can outlive it, so the pointer is cleared
    // here. The lock fails when no alert was shown or it is already gone.
    if (auto alert = m_alert.lock())
        alert->setDelegate(nullptr);
}

os::Layout ZuTVideoSiteSettingViewController::layout()
{
    return {
        app::topBar(m_topbar, m_toptitle, m_backbtn, [this] { backPressed(); }),
        os::layoutItem(m_publiclabel, {20, 100, 280, 30})
            .font(os::Font::boldSystemFont(16))
            .textColor(app::style::kBone),
        os::layoutItem(m_publicseg, {20, 136, 280, 40})
            .set([](os::SegmentedControl& segments) {
                // Two empty titles create segments 0 and 1, which viewDidLoad then selects and
                // labels.
                segments.setItems({"", ""});
            })
            .action([this] { publicSegChanged(); }, os::ControlEvent::ValueChanged),
        os::layoutItem(m_logoutBtn, {90, 220, 140, 40})
            .backgroundImage("bt_normal_red.png")
            .font(app::style::kBarButtonFont)
            .titleColor(app::style::kBone)
            .title(os::localizedString("sign out"))
            .action([this] { logoutPressed(); }),
    };
}

void ZuTVideoSiteSettingViewController::viewDidLoad()
{
    // The controls are used without a null check, so those from layout() must exist before this
    // runs.
    m_publicseg->setSelectedSegmentIndex(m_publicSegValue);
    ZuTCommonParts::setViewBackground(*view());
    // Below the status bar, which shows over the share form.
    m_topbar->setFrame({0, 20, 320, 44});
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_backbtn->setTitle(os::localizedString("btback"));
    m_publicseg->setTitleForSegmentAtIndex(os::localizedString("videosite private"), 0);
    m_publicseg->setTitleForSegmentAtIndex(os::localizedString("videosite public"), 1);
    m_toptitle->setText(os::localizedString("videosite setting"));
    m_publiclabel->setText(os::localizedString("sharing mode"));
    // Starts transparent so that the fade has 0 to rise from.
    view()->setAlpha(0);
    os::View::animate(FadeDuration, [this] { view()->setAlpha(1); });
}

void ZuTVideoSiteSettingViewController::publicSegChanged()
{
    m_publicSegValue = m_publicseg->selectedSegmentIndex();
}

// Runs `next` when the fade ends. The completion holds only a weak pointer and does nothing if the
// screen is gone by then; the locked pointer keeps the screen alive during the call, even if the
// delegate lets go of it.
void ZuTVideoSiteSettingViewController::fadeOutThen(void (ZuTVideoSiteSettingViewController::*next)())
{
    std::weak_ptr<os::ViewController> weak = weak_from_this();
    os::View::animate(
        FadeDuration, [this] { view()->setAlpha(0); },
        [weak, next] {
            if (auto self = std::static_pointer_cast<ZuTVideoSiteSettingViewController>(weak.lock()))
                ((*self).*next)();
        });
}

void ZuTVideoSiteSettingViewController::backPressed()
{
    fadeOutThen(&ZuTVideoSiteSettingViewController::backPressedNext);
}

void ZuTVideoSiteSettingViewController::backPressedNext()
{
    if (m_delegate)
        m_delegate->ZuTVideoSiteSettingDone(m_publicSegValue);
}

void ZuTVideoSiteSettingViewController::logoutPressed()
{
    auto alert = std::make_shared<os::AlertView>("", os::localizedString("logout videosite?"), this,
        os::localizedString("NO"), std::vector<std::string>{os::localizedString("YES")});
    alert->setTag(LogoutAlert);
    alert->show();
    m_alert = alert;
}

void ZuTVideoSiteSettingViewController::alertViewClickedButtonAtIndex(os::AlertView& alertView, int buttonIndex)
{
    // NO is button 0 and YES button 1, so NO leaves the screen as it was.
    if (alertView.tag() == LogoutAlert && buttonIndex == 1)
        fadeOutThen(&ZuTVideoSiteSettingViewController::logoutPressedNextNext);
}

void ZuTVideoSiteSettingViewController::logoutPressedNextNext()
{
    if (m_delegate)
        m_delegate->ZuTVideoSiteSettingLogout();
}
