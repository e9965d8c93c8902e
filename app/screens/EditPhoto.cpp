/*
 * Holds the photo's angle, zoom and offset and sets them on the image view as a single transform.
 * Gestures change the stored values, the offset is limited for the current zoom, and the result
 * goes both to the view and to onTransform. The scroll view serves to centre the square and to
 * pass touches on; moving the photo is done by the transform alone. item() has to be laid out
 * before load(), which needs its scroll view.
 */
#include "app/screens/EditPhoto.h"

#include "os/ui/Window.h"

#include <algorithm>
#include <cmath>

os::LayoutItem EditPhoto::item()
{
    return os::layoutItem(m_viewBase, os::screenBounds())
        .background(os::Paint::black())
        .children({
            os::layoutItem(m_scrollView, os::screenBounds()).multipleTouch(),
        });
}

void EditPhoto::load(os::View& screen, EditScrollViewDelegate& touches, std::shared_ptr<os::Image> image)
{
    m_screen = &screen;
    os::ScrollView& scroll = *m_scrollView;
    os::Size viewSize = screen.bounds().size;

    m_rotationAngle = 0;
    m_imageZoom = 1;
    m_imageOffX = m_imageOffY = 0;
    // Whole points only; every normalised move is later divided by this side.
    float side = std::trunc(app::f32(viewSize.height));
    m_viewWidthOrg = m_viewHeighOrg = side;
    m_editimage = std::move(image);

    if (m_imageView)
        m_imageView->removeFromSuperview();
    m_imageView = std::make_shared<os::ImageView>(os::Rect{0, 0, side, side});
    m_imageView->setImage(m_editimage);
    m_imageView->setContentMode(os::ContentMode::ScaleToFill);

    os::Size imageSize = m_imageView->frame().size;
    // A 480 point square on a 320 point wide screen overhangs by 160, so the content starts 80
    // points in and its middle is in view.
    m_offsetX = viewSize.width < imageSize.width ? app::f32((imageSize.width - viewSize.width) / 2) : 0;
    m_offsetY = viewSize.height < imageSize.height ? app::f32((imageSize.height - viewSize.height) / 2) : 0;
    m_XSpace = std::max(0.0f, m_offsetX);
    m_YSpace = std::max(0.0f, m_offsetY);
    m_defaultOffsetX = m_offsetX;
    m_defaultOffsetY = m_offsetY;

    scroll.setScrollEnabled(false);
    scroll.setPagingEnabled(false);
    scroll.setContentSize(imageSize);
    scroll.setContentOffset({m_offsetX, m_offsetY});
    scroll.setShowsHorizontalScrollIndicator(false);
    scroll.setShowsVerticalScrollIndicator(false);
    scroll.setScrollsToTop(true);
    scroll.setDelegate(&touches);
    scroll.addSubview(m_imageView);
}

void EditPhoto::zoomInto(const app::PhotoPlacement& placement)
{
    float side = m_viewWidthOrg;
    // The zoom is set before the limits are applied, because the free play depends on it. The
    // transform below takes angle 0, which matches a photo that has not been turned since load().
    m_imageZoom = placement.zoom;
    m_imageOffX += placement.shiftX * side;
    // The shift has y up and the screen has y down, hence the minus.
    m_imageOffY -= placement.shiftY * side;
    limitImageOffset();
    imageTranslateByAngle(0, m_imageZoom, m_imageOffX, m_imageOffY);
}

os::Point EditPhoto::normalisedPoint(os::Point location) const
{
    os::Size size = m_screen->bounds().size;
    double w = size.width, h = size.height;
    os::Point offset = m_scrollView->contentOffset();
    // Always 0: the scroll view does not scroll.
    double dX = offset.x - m_defaultOffsetX, dY = offset.y - m_defaultOffsetY;
    // The middle of a 320x480 screen gives x = 160 / 480 + 160 / 960 = 0.5, and y = 120 gives 1 -
    // 0.25 = 0.75. This is the reverse of how EditMarkers places a marker.
    return {app::f32(location.x / h + (h - w) / (2 * h) + dX / h), app::f32(1 - location.y / h + dY / h)};
}

void EditPhoto::recordAtTouchBegan()
{
    m_tImageOffX = m_imageOffX;
    m_tImageOffY = m_imageOffY;
}

os::Point EditPhoto::movedSinceTouchBegan() const
{
    float side = m_viewWidthOrg;
    // Taken from the limited offsets, so it tells how far the photo really went, which can be less
    // than the fingers did.
    return {(m_imageOffX - m_tImageOffX) / side, -(m_imageOffY - m_tImageOffY) / side};
}

void EditPhoto::turnAndZoom(float angle, float factor, float moveX, float moveY)
{
    m_rotationAngle += angle;
    // At zoom 1 the square is just as high as the screen, so a smaller one would leave bands above
    // and below.
    m_imageZoom = std::max(1.0f, m_imageZoom * factor);
    moveBy(moveX, moveY);
}

void EditPhoto::moveBy(float moveX, float moveY)
{
    m_imageOffX += moveX;
    m_imageOffY += moveY;
    // Zooming out shrinks the free play, so an offset that was allowed before can be pulled back
    // here even when the move is zero.
    limitImageOffset();
    imageTranslateByAngle(m_rotationAngle, m_imageZoom, m_imageOffX, m_imageOffY);
}

void EditPhoto::limitImageOffset()
{
    os::Size photo = m_imageView->bounds().size;
    os::Size size = m_screen->bounds().size;
    // At zoom 1.5 a 480 point square measures 720, leaving (720 - 320) / 2 = 200 points each way
    // across and (720 - 480) / 2 = 120 up and down. The turn is not taken into account.
    m_XSpace = std::max(0.0f, app::f32((photo.width * m_imageZoom - size.width) / 2));
    m_YSpace = std::max(0.0f, app::f32((photo.height * m_imageZoom - size.height) / 2));
    m_imageOffX = std::min(std::max(m_imageOffX, -m_XSpace), m_XSpace);
    m_imageOffY = std::min(std::max(m_imageOffY, -m_YSpace), m_YSpace);
}

void EditPhoto::imageTranslateByAngle(float angle, float zoom, float moveX, float moveY)
{
    double c = zoom * std::cos(angle), s = zoom * std::sin(angle);
    m_imageView->setTransform({c, s, -s, c, moveX, moveY});
    // Sent after every change, including the first zoom, so a listener has to be set before
    // zoomInto() to receive that one.
    if (onTransform)
        onTransform(angle, zoom, moveX, moveY);
}
