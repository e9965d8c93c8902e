/*
 * Shows a photo in a square frame and hands its placement to the delegate. Touches are forwarded
 * to m_photo, which keeps the offset, zoom and angle that donePressed() reads out. Done and back
 * both have to pass m_slide.beginLeaving(), so only the first of them counts; each then tells the
 * delegate, starts its animation and ends in cancelPressedNext().
 */
#include "app/screens/ZuTImageConfirmViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"

#include "os/data/Localization.h"
#include "os/ui/Layout.h"
#include "os/ui/View.h"

os::Layout ZuTImageConfirmViewController::layout()
{
    // The rim starts two points left of and above the photo's frame and is four points larger, so
    // two points show on each side. It is listed before the photo so that the photo lies over it.
    return {
        // A thin rim of dried blood around the frame.
        os::layoutItem<os::View>({3, 54, ConfirmPhoto::kImageViewSide + 4, ConfirmPhoto::kImageViewSide + 4})
            .background(os::Paint::rgba(0.431, 0.039, 0.063))
            .userInteraction(false),
        m_photo.frameItem(imageViewFrame()),
        os::layoutItem(m_hint, {16, 372, 288, 48})
            .font(os::Font::systemFont(14))
            .textColor(app::style::kOldBone)
            .alignment(os::TextAlignment::Center)
            .lines(2)
            .shrinkToFit(10),
        app::topBar(m_topbar, m_topTitle, m_backBtn, [this] { cancelPressed(); }),
        os::layoutItem(m_btmbar, {0, 480 - app::kBottomBarHeight, 320, app::kBottomBarHeight})
            .children({
                os::layoutItem(m_doneBtn, {252, 12, 62, 30})
                    .backgroundImage("bt_normal_red.png")
                    .font(app::style::kBarButtonFont)
                    .titleColor(app::style::kBone)
                    .action([this] { donePressed(); }),
            }),
    };
}

void ZuTImageConfirmViewController::viewDidLoad()
{
    m_slide.setOutR();
    // Without this the view would follow one finger only, and the photo could not be turned or
    // pinched.
    view()->setMultipleTouchEnabled(true);
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_btmbar->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_bottom_s.png")));
    m_topTitle->setText(os::localizedString("confirm title"));
    m_hint->setText(os::localizedString("confirm hint"));
    m_backBtn->setTitle(os::localizedString("btback"));
    m_doneBtn->setTitle(os::localizedString("btdone"));

    m_photo.load();
    // The entrance ends without a callback; the one that reports the screen's end is set only on
    // leaving.
    m_slide.animationStopSelector = nullptr;
    m_slide.moveIn();
}

void ZuTImageConfirmViewController::touchesBegan(const os::TouchSet&, const os::Event&) { }

void ZuTImageConfirmViewController::touchesMoved(const os::TouchSet& touches, const os::Event&)
{
    m_photo.touchesMoved(touches, view().get());
}

void ZuTImageConfirmViewController::touchesEnded(const os::TouchSet&, const os::Event&)
{
    m_photo.touchesEnded();
}

void ZuTImageConfirmViewController::touchesCancelled(const os::TouchSet&, const os::Event&)
{
    // A cancelled touch ends the gesture just as a lifted finger does.
    m_photo.touchesEnded();
}

void ZuTImageConfirmViewController::donePressed()
{
    // False once the screen is leaving, so a second tap, or done after back, reports nothing.
    if (!m_slide.beginLeaving())
        return;
    // The offsets are sent as fractions of the frame's side: 155 points in a frame of 310 become
    // 0.5.
    if (m_delegate)
        m_delegate->ZuTImageConfirmViewControllerEditDone(float(m_photo.imageOffX() / ConfirmPhoto::kImageViewSide),
            float(m_photo.imageOffY() / ConfirmPhoto::kImageViewSide), m_photo.imageZoom(), m_photo.rotationAngle());
    m_slide.animationStopSelector = [this] { cancelPressedNext(); };
    m_slide.animateWithStopSelector(FadeDuration, [this] { view()->setAlpha(0); });
}

void ZuTImageConfirmViewController::cancelPressed()
{
    if (!m_slide.beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZuTImageConfirmViewControllerCancelled();
    m_slide.slideOutRight([this] { cancelPressedNext(); });
}

void ZuTImageConfirmViewController::cancelPressedNext()
{
    if (m_delegate)
        m_delegate->ZuTImageConfirmViewControllerCancelledNext();
}
