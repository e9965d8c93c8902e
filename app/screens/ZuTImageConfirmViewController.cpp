#include "app/screens/ZuTImageConfirmViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"
#include "app/screens/face_points.h"
#include "app/state/ZuTCommonParts.h"

#include "os/data/Localization.h"
#include "os/ui/Layout.h"
#include "os/ui/Touch.h"
#include "os/ui/View.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

os::Point locationOf(const os::Touch& touch, const os::View* view)
{
    return touch.locationInView(view);
}

os::Point previousLocationOf(const os::Touch& touch, const os::View* view)
{
    return touch.previousLocationInView(view);
}

}

ZuTImageConfirmViewController::ZuTImageConfirmViewController(std::shared_ptr<os::Image> image)
    : m_srcuiimg(std::move(image))
{
}

os::Layout ZuTImageConfirmViewController::layout()
{
    return {
        // A thin rim of dried blood around the frame.
        os::layoutItem<os::View>({3, 54, kImageViewSide + 4, kImageViewSide + 4})
            .background(os::Paint::rgba(0.431, 0.039, 0.063))
            .userInteraction(false),
        // Touches pass through the frame to the screen's own view.
        os::layoutItem(m_frame, imageViewFrame())
            .clipsToBounds()
            .userInteraction(false)
            .background(os::Paint::black())
            .children({
                os::layoutItem(m_imageView, {0, 0, kImageViewSide, kImageViewSide})
                    .contentMode(os::ContentMode::ScaleAspectFill),
            }),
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
    setOutR();
    view()->setMultipleTouchEnabled(true);
    view()->setBackgroundColor(os::Paint::pattern(os::Image::named("bg.jpg")));
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_btmbar->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_bottom_s.png")));
    m_topTitle->setText(os::localizedString("confirm title"));
    m_hint->setText(os::localizedString("confirm hint"));
    m_imageView->setImage(m_srcuiimg);
    m_backBtn->setTitle(os::localizedString("btback"));
    m_doneBtn->setTitle(os::localizedString("btdone"));

    m_doubleTouching = false;
    m_rotationAngle = 0;
    m_imageZoom = 1;
    m_imageOffX = m_imageOffY = 0;
    m_imageViewSize = m_imageView->frame().size;
    m_imageSize = m_srcuiimg ? m_srcuiimg->size() : os::Size{0, 0};
    // The photo just fills the frame, overflowing it in one direction.
    if (m_imageSize.width > 0 && m_imageSize.height > 0) {
        const double k = m_imageSize.height / m_imageSize.width >= m_imageViewSize.height / m_imageViewSize.width
            ? m_imageViewSize.width / m_imageSize.width
            : m_imageViewSize.height / m_imageSize.height;
        m_imageSize = {m_imageSize.width * k, m_imageSize.height * k};
    }
    m_animationStopSelector = nullptr;
    moveIn();
}

void ZuTImageConfirmViewController::touchesBegan(const os::TouchSet&, const os::Event&) { }

void ZuTImageConfirmViewController::touchesMoved(const os::TouchSet& touches, const os::Event&)
{
    const os::View* root = view().get();
    if (touches.size() >= 2) {
        const os::Point before1 = previousLocationOf(touches[0], root), before2 = previousLocationOf(touches[1], root);
        const os::Point after1 = locationOf(touches[0], root), after2 = locationOf(touches[1], root);
        m_doubleTouching = true;
        float move[2];
        ZuTCommonParts::moveValueAtMoveD(before1, before2, after1, after2, move);
        m_imageOffX += move[0];
        m_imageOffY += move[1];
        m_rotationAngle += app::gestureTurnAngle(
            {before2.x - before1.x, before2.y - before1.y}, {after2.x - after1.x, after2.y - after1.y});
        m_imageZoom *= ZuTCommonParts::zoomValueAtMove(before1, before2, after1, after2);
    } else if (!touches.empty()) {
        // The finger left over from a two-finger move is skipped once.
        if (!m_doubleTouching) {
            float move[2];
            ZuTCommonParts::moveValueAtMoveS(
                previousLocationOf(touches.any(), root), locationOf(touches.any(), root), move);
            m_imageOffX += move[0];
            m_imageOffY += move[1];
        }
        m_doubleTouching = false;
    }
    updateImageViewPosition();
}

void ZuTImageConfirmViewController::touchesEnded(const os::TouchSet&, const os::Event&)
{
    m_doubleTouching = false;
}

void ZuTImageConfirmViewController::touchesCancelled(const os::TouchSet&, const os::Event&)
{
    m_doubleTouching = false;
}

void ZuTImageConfirmViewController::updateImageViewPosition()
{
    limitZoomOffset();
    const double z = m_imageZoom;
    const double a = m_rotationAngle;
    m_imageView->setTransform(
        {z * std::cos(a), z * std::sin(a), -z * std::sin(a), z * std::cos(a), m_imageOffX, m_imageOffY});
}

void ZuTImageConfirmViewController::limitZoomOffset()
{
    // Never smaller than the zoom at which the whole photo fits the frame.
    const double z = m_imageZoom;
    const double zx = z * m_imageSize.width < m_imageViewSize.width ? m_imageViewSize.width / m_imageSize.width : z;
    const double zy = z * m_imageSize.height < m_imageViewSize.height ? m_imageViewSize.height / m_imageSize.height : z;
    const double limited = std::min(zx, zy);
    if (std::isfinite(limited))
        m_imageZoom = static_cast<float>(limited);
    // The photo's centre stays inside the frame.
    const double halfW = 0.5 * m_imageViewSize.width;
    const double halfH = 0.5 * m_imageViewSize.height;
    m_imageOffX = static_cast<float>(std::clamp(double(m_imageOffX), -halfW, halfW));
    m_imageOffY = static_cast<float>(std::clamp(double(m_imageOffY), -halfH, halfH));
}

void ZuTImageConfirmViewController::donePressed()
{
    if (!beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZuTImageConfirmViewControllerEditDone(
            float(m_imageOffX / kImageViewSide), float(m_imageOffY / kImageViewSide), m_imageZoom, m_rotationAngle);
    m_animationStopSelector = [this] { cancelPressedNext(); };
    animateWithStopSelector(FadeDuration, [this] { view()->setAlpha(0); });
}

void ZuTImageConfirmViewController::cancelPressed()
{
    if (!beginLeaving())
        return;
    if (m_delegate)
        m_delegate->ZuTImageConfirmViewControllerCancelled();
    slideOutRight([this] { cancelPressedNext(); });
}

void ZuTImageConfirmViewController::cancelPressedNext()
{
    if (m_delegate)
        m_delegate->ZuTImageConfirmViewControllerCancelledNext();
}
