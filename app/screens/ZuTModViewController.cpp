/*
 * Shows a photo with draggable markers between two bars and hands its touches to the photo part,
 * which holds the scroll and marker state. Both ways out run alike: beginLeaving lets one press
 * through, the delegate hears of the choice at once, and backPressedNext reports Dismiss when the
 * animation has ended.
 */
#include "app/screens/ZuTModViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/state/shared_state.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

namespace {

constexpr double kRecreateFadeDuration = 0.3;

}

// ---- loading ----------------------------------------------------------------

void ZuTModViewController::init_c(std::shared_ptr<os::Image> photo, const std::array<float, 6>& points)
{
    m_photo.setPhoto(std::move(photo), points);
    // Before the view is loaded the photo is just stored, and viewDidLoad shows it later.
    if (isViewLoaded())
        m_photo.show(*view());
}

os::Layout ZuTModViewController::layout()
{
    return {
        m_photo.layoutItem(),
        app::topBar(m_topbar, m_topTitle, m_backBtn, [this] { backPressed(); }),
        os::layoutItem(m_btmbar, {0, screenHeight - app::kBottomBarHeight, 320, app::kBottomBarHeight})
            .children({
                os::layoutItem(m_okBtn, {252, 12, 62, 30})
                    .backgroundImage("bt_normal_red.png")
                    .font(app::style::kBarButtonFont)
                    .titleColor(app::style::kBone)
                    .title(os::localizedString("btdone"))
                    .action([this] { okPressed(); }),
            }),
    };
}

void ZuTModViewController::viewDidLoad()
{
    // Puts the screen off to the right first, so that moveIn below has somewhere to come from.
    m_slide.setOutR();
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_btmbar->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_bottom_s.png")));
    m_backBtn->setTitle(os::localizedString("btback"));
    m_topTitle->setText(os::localizedString("re-create"));
    m_photo.viewLoaded();
    // Nothing has to follow the slide-in; okPressed sets this same field for the fade-out.
    m_slide.animationStopSelector = nullptr;
    m_slide.moveIn();
    m_photo.show(*view());
}

// ---- touches on the markers -------------------------------------------------

void ZuTModViewController::touchesBegan(const os::TouchSet& touches, const os::Event&)
{
    m_photo.touchBegan(touches, *view());
}

void ZuTModViewController::touchesMoved(const os::TouchSet& touches, const os::Event&)
{
    m_photo.touchMoved(touches, *view());
}

void ZuTModViewController::touchesEnded(const os::TouchSet& touches, const os::Event&)
{
    m_photo.touchEnded(touches);
}

void ZuTModViewController::touchesCancelled(const os::TouchSet& touches, const os::Event&)
{
    // Handled as a lifted finger, so that a drag the system breaks off does not leave the loupe
    // standing.
    m_photo.touchEnded(touches);
}

// ---- buttons and transitions ------------------------------------------------

void ZuTModViewController::okPressed()
{
    if (!m_slide.beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZuTModViewControllerDone(doneValues());
    // Set before fadeOut starts, because the fade takes no callback of its own and reports its end
    // through this field. Without it the owner would not get Dismiss after ok.
    m_slide.animationStopSelector = [this] { backPressedNext(); };
    fadeOut();
}

void ZuTModViewController::backPressed()
{
    if (!m_slide.beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZuTModViewControllerCancel();
    m_slide.slideOutRight([this] { backPressedNext(); });
}

void ZuTModViewController::backPressedNext()
{
    if (m_delegate)
        m_delegate->ZuTModViewControllerDismiss();
}

void ZuTModViewController::fadeIn()
{
    m_slide.animateWithStopSelector(kRecreateFadeDuration, [this] { view()->setAlpha(1); });
}

void ZuTModViewController::fadeOut()
{
    m_slide.animateWithStopSelector(kRecreateFadeDuration, [this] { view()->setAlpha(0); });
}
