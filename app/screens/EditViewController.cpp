#include "app/screens/EditViewController.h"

#include "app/kit/screen_layout.h"
#include "app/kit/screen_style.h"

#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/ui/View.h"
#include "os/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {

// Marker side as a share of the view's width (64 points on the phone).
constexpr double kMarkerShare = 0.2;
// Below this finger distance a pinch has no scale.
constexpr float kShortestPinch = 0.0001f;

const char* markerPicture(int index)
{
    return index == app::kMouth ? "mouth.png" : "eye.png";
}

float f32(double value)
{
    return static_cast<float>(value);
}

}

os::Layout EditViewController::layout()
{
    return {
        os::layoutItem(m_viewBase, os::screenBounds())
            .background(os::Paint::black())
            .children({
                os::layoutItem(m_scrollView, os::screenBounds()).multipleTouch(),
            }),
        app::topBar(m_topbar, m_toptitle, m_backBtn, [this] { cancellPressed(); }),
        os::layoutItem(m_btmbar, {0, 480 - app::kBottomBarHeight, 320, app::kBottomBarHeight})
            .children({
                os::layoutItem(m_doneBtn, {252, 12, 62, 30})
                    .backgroundImage("bt_normal_red.png")
                    .font(app::style::kBarButtonFont)
                    .titleColor(app::style::kBone)
                    .title(os::localizedString("btdone"))
                    .action([this] { donePressed(); }),
            }),
    };
}

void EditViewController::viewDidLoad()
{
    m_doubleTouching = false;
    m_rotationAngle = 0;
    m_imageZoom = 1;
    m_imageOffX = m_imageOffY = 0;
    m_backBtn->setTitle(os::localizedString("btback"));
    m_topbar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    m_btmbar->setBackgroundColor(os::Paint::pattern(os::Image::named("bar_bottom_s.png")));
    m_toptitle->setText(os::localizedString("edit title"));
    // The longest title of the shell: let it shrink a little further.
    m_toptitle->setMinimumFontSize(12);
}

// ---- loading the photo ------------------------------------------------------

void EditViewController::setImage(
    std::shared_ptr<os::Image> image, std::optional<std::array<float, 6>> params, int mode)
{
    (void)mode;
    os::Size viewSize = view()->bounds().size;

    m_rotationAngle = 0;
    m_imageZoom = 1;
    m_imageOffX = m_imageOffY = 0;
    float side = std::trunc(f32(viewSize.height));
    m_viewWidthOrg = m_viewHeighOrg = side;
    m_editimage = std::move(image);

    if (m_imageView)
        m_imageView->removeFromSuperview();
    m_imageView = std::make_shared<os::ImageView>(os::Rect{0, 0, side, side});
    m_imageView->setImage(m_editimage);
    m_imageView->setContentMode(os::ContentMode::ScaleToFill);

    os::Size imageSize = m_imageView->frame().size;
    m_offsetX = viewSize.width < imageSize.width ? f32((imageSize.width - viewSize.width) / 2) : 0;
    m_offsetY = viewSize.height < imageSize.height ? f32((imageSize.height - viewSize.height) / 2) : 0;
    m_XSpace = std::max(0.0f, m_offsetX);
    m_YSpace = std::max(0.0f, m_offsetY);
    m_defaultOffsetX = m_offsetX;
    m_defaultOffsetY = m_offsetY;

    m_scrollView->setScrollEnabled(false);
    m_scrollView->setPagingEnabled(false);
    m_scrollView->setContentSize(imageSize);
    m_scrollView->setContentOffset({m_offsetX, m_offsetY});
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setScrollsToTop(true);
    m_scrollView->setDelegate(this);
    m_scrollView->addSubview(m_imageView);

    m_points = params ? app::FacePoints::fromValues(*params) : app::FacePoints{};
    m_eyeSize = m_mouSize = f32(kMarkerShare * viewSize.width);
    m_params = {};
    std::copy_n(m_points.values().begin(), 6, m_params.begin());

    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        auto& marker = m_markers[index - 1];
        if (marker)
            marker->removeFromSuperview();
        marker = std::make_shared<os::ImageView>(os::Image::named(markerPicture(index)));
        marker->setContentMode(os::ContentMode::Center);
        view()->addSubview(marker);
    }
    redrawParts();

    // A small face is zoomed up to the framing eye gap and moved into the
    // frame; the offset limit may take part of the move back.
    app::PhotoPlacement placement = app::initialPlacement(m_points);
    app::FacePoints zoomed = app::zoomedPoints(m_points, placement.zoom);
    os::logDebug("Mou %f %f", zoomed.MouX, zoomed.MouY);
    m_imageZoom = placement.zoom;
    m_imageOffX += placement.shiftX * side;
    m_imageOffY -= placement.shiftY * side;
    limitImageOffset();
    imageTranslateByAngle(0, m_imageZoom, m_imageOffX, m_imageOffY);

    m_points = zoomed;
    float dX = m_imageOffX / side, dY = -m_imageOffY / side;
    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        os::Point p = app::facePoint(zoomed, index);
        app::setFacePoint(m_points, index, f32(p.x + dX), f32(p.y + dY));
    }
    app::limitall(m_points);
    updateParams();
    recalcAngle();
    redrawParts();
}

EditorParams EditViewController::getParams() const
{
    EditorParams params;
    params.points =
        app::FacePoints::fromValues({m_params[0], m_params[1], m_params[2], m_params[3], m_params[4], m_params[5]});
    params.rotation = m_rotationAngle;
    params.offsetX = m_imageOffX;
    params.offsetY = m_imageOffY;
    params.zoom = m_imageZoom;
    params.side = m_viewWidthOrg;
    return params;
}

std::shared_ptr<os::ImageView> EditViewController::markerView(int index) const
{
    return index >= app::kRightEye && index <= app::kMouth ? m_markers[index - 1] : nullptr;
}

// ---- coordinates ------------------------------------------------------------

os::Point EditViewController::normalisedPoint(os::Point location)
{
    os::Size size = view()->bounds().size;
    double w = size.width, h = size.height;
    os::Point offset = m_scrollView->contentOffset();
    // Always 0: the scroll view does not scroll.
    double dX = offset.x - m_defaultOffsetX, dY = offset.y - m_defaultOffsetY;
    return {f32(location.x / h + (h - w) / (2 * h) + dX / h), f32(1 - location.y / h + dY / h)};
}

os::Point EditViewController::markerCenter(int index)
{
    double side = m_viewWidthOrg;
    double w = view()->bounds().width();
    os::Point p = app::facePoint(m_points, index);
    return {side * p.x - (side - w) / 2, side * (1 - p.y)};
}

float EditViewController::touchedDist(float x, float y, float pointX, float pointY)
{
    double h = view()->bounds().height();
    return f32(h * std::hypot(x - pointX, y - pointY));
}

int EditViewController::touchedViewIndex(float x, float y)
{
    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        os::Point p = app::facePoint(m_points, index);
        float reach = (index == app::kMouth ? m_mouSize : m_eyeSize) / 2;
        if (touchedDist(x, y, f32(p.x), f32(p.y)) < reach)
            return index;
    }
    return app::kNoFacePoint;
}

std::optional<os::Point> EditViewController::getTouchedOffsetFromCenterOfIndex(int index, float x, float y)
{
    if (index < app::kRightEye || index > app::kMouth)
        return std::nullopt;
    double h = view()->bounds().height();
    os::Point p = app::facePoint(m_points, index);
    return os::Point{(x - p.x) * h, (y - p.y) * h};
}

// ---- points and markers -----------------------------------------------------

void EditViewController::recordParamsAtTouchBegan()
{
    m_touchBeganPoints = m_points;
    m_tImageOffX = m_imageOffX;
    m_tImageOffY = m_imageOffY;
}

void EditViewController::updateParamsAtMove(float x, float y)
{
    os::Point start = app::facePoint(m_touchBeganPoints, m_touchedIndex);
    app::setFacePoint(m_points, m_touchedIndex, f32(start.x + (x - m_touchedX)), f32(start.y + (y - m_touchedY)));
    limitPosition(m_touchedIndex);
    redrawParts();
}

void EditViewController::limitPosition(int moved)
{
    app::limitPosition(m_points, moved);
    updateParams();
    recalcAngle();
}

void EditViewController::limitImageOffset()
{
    os::Size photo = m_imageView->bounds().size;
    os::Size size = view()->bounds().size;
    m_XSpace = std::max(0.0f, f32((photo.width * m_imageZoom - size.width) / 2));
    m_YSpace = std::max(0.0f, f32((photo.height * m_imageZoom - size.height) / 2));
    m_imageOffX = std::min(std::max(m_imageOffX, -m_XSpace), m_XSpace);
    m_imageOffY = std::min(std::max(m_imageOffY, -m_YSpace), m_YSpace);
}

void EditViewController::recalcAngle()
{
    double dx = m_points.REyeX - m_points.LEyeX, dy = m_points.REyeY - m_points.LEyeY;
    double length = std::hypot(dx, dy);
    m_ETx = length > 0 ? f32(dx / length) : 1;
    m_ETy = length > 0 ? f32(dy / length) : 0;
    m_ENx = -m_ETy;
    m_ENy = m_ETx;
    // Normalised y points up, the screen's y down.
    for (auto& marker : m_markers)
        marker->setTransform({m_ETx, -m_ETy, m_ETy, m_ETx, 0, 0});
    if (m_loupe)
        m_loupe->setTangent(m_ETx, m_ETy);
}

void EditViewController::redrawParts()
{
    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        auto& marker = m_markers[index - 1];
        double size = index == app::kMouth ? m_mouSize : m_eyeSize;
        marker->setBounds({0, 0, size, size});
        marker->setCenter(markerCenter(index));
    }
}

void EditViewController::updateParams()
{
    os::logDebug("%f %f", m_points.REyeX, m_points.REyeY);
    std::copy_n(m_points.values().begin(), 6, m_params.begin());
}

// Turns the photo by `angle` (clockwise on the screen), scales it by `zoom`
// about the square's centre, then moves it by (moveX, moveY) points.
void EditViewController::imageTranslateByAngle(float angle, float zoom, float moveX, float moveY)
{
    double c = zoom * std::cos(angle), s = zoom * std::sin(angle);
    m_imageView->setTransform({c, s, -s, c, moveX, moveY});
    if (m_loupe)
        m_loupe->imageTranslateByAngle(angle, zoom, moveX, moveY);
}

// ---- the loupe --------------------------------------------------------------

void EditViewController::activateLoupe()
{
    if (!m_loupe) {
        m_loupe = std::make_shared<MagnifierView>(view()->bounds());
        m_loupe->setViewRef(m_viewBase);
    }
    if (!m_loupe->superview())
        view()->addSubview(m_loupe);
}

void EditViewController::deactivateLoupe()
{
    if (m_loupe && m_loupe->superview())
        m_loupe->removeFromSuperview();
}

void EditViewController::showLoupe(os::Point location)
{
    activateLoupe();
    m_loupe->setEyeSize(m_eyeSize, m_mouSize);
    m_loupe->setPartsIndex(m_touchedIndex);
    m_loupe->setTangent(m_ETx, m_ETy);
    os::Point finger = normalisedPoint(location);
    if (auto offset = getTouchedOffsetFromCenterOfIndex(m_touchedIndex, f32(finger.x), f32(finger.y)))
        m_loupe->setTouchPoint({location.x - offset->x, location.y + offset->y});
    m_loupe->setNeedsDisplay();
}

// ---- touches ----------------------------------------------------------------

void EditViewController::touch_began(const os::TouchSet& touches, const os::Event&)
{
    if (touches.empty())
        return;
    m_doubleTouching = false;
    os::Point location = touches.any().locationInView(view().get());
    os::Point finger = normalisedPoint(location);
    m_touchedX = f32(finger.x);
    m_touchedY = f32(finger.y);
    m_touchedIndex = touchedViewIndex(m_touchedX, m_touchedY);
    recordParamsAtTouchBegan();
    if (touches.size() == 1 && m_touchedIndex != app::kNoFacePoint)
        showLoupe(location);
    else
        deactivateLoupe();
}

void EditViewController::touch_moved(const os::TouchSet& touches, const os::Event&)
{
    if (touches.size() == 1) {
        m_doubleTouching = false;
        if (m_touchedIndex == app::kNoFacePoint) {
            dragPhoto(touches.any());
            return;
        }
        os::Point location = touches.any().locationInView(view().get());
        os::Point finger = normalisedPoint(location);
        updateParamsAtMove(f32(finger.x), f32(finger.y));
        showLoupe(location);
    } else if (touches.size() == 2) {
        deactivateLoupe();
        m_doubleTouching = true;
        turnAndZoomPhoto(touches);
    }
}

void EditViewController::touch_ended(const os::TouchSet&, const os::Event&)
{
    endTouch();
}

void EditViewController::touch_cancelled(const os::TouchSet&, const os::Event&)
{
    endTouch();
}

void EditViewController::endTouch()
{
    m_touchedIndex = app::kNoFacePoint;
    m_doubleTouching = false;
    if (m_loupe)
        m_loupe->updateImage();
    deactivateLoupe();
}

// One finger off the markers: the photo follows it, and the markers travel
// with the photo from where they were when the touch began.
void EditViewController::dragPhoto(const os::Touch& touch)
{
    deactivateLoupe();
    os::Point now = touch.locationInView(view().get());
    os::Point before = touch.previousLocationInView(view().get());
    m_imageOffX += f32(now.x - before.x);
    m_imageOffY += f32(now.y - before.y);
    limitImageOffset();
    imageTranslateByAngle(m_rotationAngle, m_imageZoom, m_imageOffX, m_imageOffY);
    float side = m_viewWidthOrg;
    app::movePointsWithPhoto(
        m_points, m_touchBeganPoints, (m_imageOffX - m_tImageOffX) / side, -(m_imageOffY - m_tImageOffY) / side);
    updateParams();
    recalcAngle();
    redrawParts();
}

// Two fingers turn, zoom and move the photo; the markers stay where they are.
void EditViewController::turnAndZoomPhoto(const os::TouchSet& touches)
{
    const os::View* v = view().get();
    os::Point before0 = touches[0].previousLocationInView(v), before1 = touches[1].previousLocationInView(v);
    os::Point now0 = touches[0].locationInView(v), now1 = touches[1].locationInView(v);
    os::Point previous{before1.x - before0.x, before1.y - before0.y};
    os::Point current{now1.x - now0.x, now1.y - now0.y};

    m_rotationAngle += app::gestureTurnAngle(previous, current);

    float previousLength = f32(std::hypot(previous.x, previous.y));
    float factor = previousLength < kShortestPinch ? 1.0f : f32(std::hypot(current.x, current.y)) / previousLength;
    m_imageZoom = std::max(1.0f, m_imageZoom * factor);

    m_imageOffX += f32(((now0.x - before0.x) + (now1.x - before1.x)) / 2);
    m_imageOffY += f32(((now0.y - before0.y) + (now1.y - before1.y)) / 2);
    limitImageOffset();
    imageTranslateByAngle(m_rotationAngle, m_imageZoom, m_imageOffX, m_imageOffY);
    updateParams();

    // A finger that stays after the other lifts drags the photo from here,
    // without moving the markers by what the two fingers did.
    recordParamsAtTouchBegan();
    m_touchedIndex = app::kNoFacePoint;
}

// ---- buttons ----------------------------------------------------------------

void EditViewController::cancellPressed()
{
    if (!beginLeaving())
        return;
    if (m_delegate)
        m_delegate->editViewControllerDidCancel();
    slideOutRight([this] { cancellPressedNext(); });
}

void EditViewController::cancellPressedNext()
{
    if (m_delegate)
        m_delegate->editViewControllerDidCancelNext();
}

void EditViewController::donePressed()
{
    if (!beginLeaving())
        return;
    if (m_delegate)
        m_delegate->editViewControllerDone();
}

void EditViewController::refreshPressed()
{
    if (m_delegate)
        m_delegate->editViewControllerRefresh();
}
