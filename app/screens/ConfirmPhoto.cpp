/*
 * Turns finger movements into one transform of the photo's view. Each touch event adds to a stored
 * offset and angle and multiplies a stored zoom, then the zoom and offset are limited and the
 * whole transform is set afresh. The limits compare the zoomed photo with the frame, using the
 * sizes that load() works out. The views come from the layout item, so they must exist before
 * load() or any touch is handled.
 */
#include "app/screens/ConfirmPhoto.h"

#include "app/screens/face_points.h"
#include "app/state/ZuTCommonParts.h"

#include "os/ui/View.h"

#include <algorithm>
#include <cmath>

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

os::LayoutItem ConfirmPhoto::frameItem(os::Rect frame)
{
    // Touches pass through the frame to the screen's own view.
    return os::layoutItem(m_frame, frame)
        .clipsToBounds()
        .userInteraction(false)
        .background(os::Paint::black())
        .children({
            os::layoutItem(m_imageView, {0, 0, kImageViewSide, kImageViewSide})
                .contentMode(os::ContentMode::ScaleAspectFill),
        });
}

// Starts over completely, so it also discards an earlier move, turn or pinch.
void ConfirmPhoto::load()
{
    m_imageView->setImage(m_srcuiimg);
    m_doubleTouching = false;
    m_rotationAngle = 0;
    m_imageZoom = 1;
    m_imageOffX = m_imageOffY = 0;
    m_imageViewSize = m_imageView->frame().size;
    m_imageSize = m_srcuiimg ? m_srcuiimg->size() : os::Size{0, 0};
    // The photo just fills the frame, overflowing it in one direction.
    if (m_imageSize.width > 0 && m_imageSize.height > 0) {
        // The larger of the two possible scales is chosen. A 1000x500 photo in the 310 square has
        // the ratio 0.5, below 1, so k = 310 / 500 = 0.62 and the size becomes 620x310.
        const double k = m_imageSize.height / m_imageSize.width >= m_imageViewSize.height / m_imageViewSize.width
            ? m_imageViewSize.width / m_imageSize.width
            : m_imageViewSize.height / m_imageSize.height;
        m_imageSize = {m_imageSize.width * k, m_imageSize.height * k};
    }
}

void ConfirmPhoto::touchesMoved(const os::TouchSet& touches, const os::View* root)
{
    if (touches.size() >= 2) {
        // Only the first two touches count. Their order does not matter as long as the same touch
        // supplies both its previous and its present position.
        const os::Point before1 = previousLocationOf(touches[0], root), before2 = previousLocationOf(touches[1], root);
        const os::Point after1 = locationOf(touches[0], root), after2 = locationOf(touches[1], root);
        m_doubleTouching = true;
        float move[2];
        ZuTCommonParts::moveValueAtMoveD(before1, before2, after1, after2, move);
        m_imageOffX += move[0];
        m_imageOffY += move[1];
        // The turn is measured between the lines from the first finger to the second, before and
        // after the move.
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

void ConfirmPhoto::updateImageViewPosition()
{
    // Must come before the matrix is built, or the view would show values beyond the limits until
    // the next move.
    limitZoomOffset();
    const double z = m_imageZoom;
    const double a = m_rotationAngle;
    // Zoom and turn share the first four entries; the offset stands alone in the last two, so it
    // stays in frame points whatever the zoom.
    m_imageView->setTransform(
        {z * std::cos(a), z * std::sin(a), -z * std::sin(a), z * std::cos(a), m_imageOffX, m_imageOffY});
}

void ConfirmPhoto::limitZoomOffset()
{
    // Never smaller than the zoom at which the whole photo fits the frame.
    const double z = m_imageZoom;
    // With the 620x310 photo at zoom 0.4, zx is 310 / 620 = 0.5 and zy is 310 / 310 = 1; the
    // smaller, 0.5, makes the long side just fit. At 0.8 the width still covers the frame, so zx
    // stays 0.8 and the zoom is kept.
    const double zx = z * m_imageSize.width < m_imageViewSize.width ? m_imageViewSize.width / m_imageSize.width : z;
    const double zy = z * m_imageSize.height < m_imageViewSize.height ? m_imageViewSize.height / m_imageSize.height : z;
    const double limited = std::min(zx, zy);
    // Without a photo both sizes are 0 and the divisions give infinity, so the zoom is left as it
    // was.
    if (std::isfinite(limited))
        m_imageZoom = static_cast<float>(limited);
    // The photo's centre stays inside the frame.
    const double halfW = 0.5 * m_imageViewSize.width;
    const double halfH = 0.5 * m_imageViewSize.height;
    m_imageOffX = static_cast<float>(std::clamp(double(m_imageOffX), -halfW, halfW));
    m_imageOffY = static_cast<float>(std::clamp(double(m_imageOffY), -halfH, halfH));
}
