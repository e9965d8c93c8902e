/*
 * Shows a square photo in a scroll view and turns each scroll offset into a displacement from the
 * photo's first place, which the markers follow. setPhoto only stores the picture and points, so
 * show must come after it to put them on screen.
 */
#include "app/screens/RecreatePhoto.h"

#include "app/state/shared_state.h"

#include "os/ui/View.h"
#include "os/ui/Window.h"

void RecreatePhoto::setPhoto(std::shared_ptr<os::Image> photo, const std::array<float, 6>& points)
{
    m_pictureImage = std::move(photo);
    m_markers.setPoints(points);
}

os::LayoutItem RecreatePhoto::layoutItem()
{
    return os::layoutItem(m_baseScrollBase, os::screenBounds())
        .background(os::Paint::black())
        .children({
            os::layoutItem(m_baseScroll, os::screenBounds()).set([](os::ScrollView& scroll) {
                scroll.setShowsHorizontalScrollIndicator(false);
                scroll.setShowsVerticalScrollIndicator(false);
            }),
        });
}

void RecreatePhoto::show(os::View& screen)
{
    double side = screenHeight;
    if (m_pictureView)
        m_pictureView->removeFromSuperview();
    m_pictureView = std::make_shared<os::ImageView>(os::Rect{0, 0, side, side});
    m_pictureView->setImage(m_pictureImage);
    m_baseScroll->addSubview(m_pictureView);
    m_baseScroll->setContentSize({side, side});
    m_initialCenterX = static_cast<float>(recreatePhotoHiddenSide());
    m_initialCenterY = 0;
    // The start positions and the first place are set before the offset, so a scroll reported by
    // setContentOffset itself comes out as a displacement of zero.
    m_markers.photoStartsMoving();
    m_baseScroll->setContentOffset({m_initialCenterX, m_initialCenterY});
    m_markers.show(screen);
}

void RecreatePhoto::scrollViewWillBeginDragging(os::ScrollView&)
{
    m_markers.photoStartsMoving();
}

void RecreatePhoto::scrollViewDidScroll(os::ScrollView& scrollView)
{
    os::Point offset = scrollView.contentOffset();
    // Were the first place at x 124, an offset of 150 would reach the markers as 26.
    m_markers.photoMoved(
        static_cast<float>(offset.x - m_initialCenterX), static_cast<float>(offset.y - m_initialCenterY));
}
