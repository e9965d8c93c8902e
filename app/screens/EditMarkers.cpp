/*
 * Keeps the face points as numbers and places the marker views from them. Touches are tested
 * against the points, and moves are applied to the copy noted at the start of the touch and then
 * limited. Changing the points does not move the views: redrawParts() and recalcAngle() do that,
 * and updateParams() copies the points into the set that reported() returns. load() must come
 * first, since the other steps use its screen and markers.
 */
#include "app/screens/EditMarkers.h"

#include "os/core/log.h"
#include "os/graphics/Image.h"

#include <algorithm>
#include <cmath>

namespace {

// Marker side as a share of the view's width (64 points on the phone).
constexpr double kMarkerShare = 0.2;

const char* markerPicture(int index)
{
    return index == app::kMouth ? "mouth.png" : "eye.png";
}

}

void EditMarkers::load(os::View& screen, const app::FacePoints& points, float side)
{
    // Only a plain pointer is kept, so the screen must outlive the use of the markers.
    m_screen = &screen;
    m_side = side;
    m_points = points;
    m_eyeSize = m_mouSize = app::f32(kMarkerShare * screen.bounds().width());
    m_params = {};
    // The six coordinates fill the front of the array; its last two entries stay 0.
    std::copy_n(m_points.values().begin(), 6, m_params.begin());

    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        // Point indexes start at 1, array slots at 0.
        auto& marker = m_markers[index - 1];
        if (marker)
            marker->removeFromSuperview();
        marker = std::make_shared<os::ImageView>(os::Image::named(markerPicture(index)));
        marker->setContentMode(os::ContentMode::Center);
        screen.addSubview(marker);
    }
    redrawParts();
}

void EditMarkers::followPhoto(const app::FacePoints& zoomed, float dX, float dY)
{
    m_points = zoomed;
    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        os::Point p = app::facePoint(zoomed, index);
        app::setFacePoint(m_points, index, app::f32(p.x + dX), app::f32(p.y + dY));
    }
    // Limits are applied once all three points have moved, so they judge the new face as a whole
    // and not a mix of old and new points.
    app::limitall(m_points);
}

void EditMarkers::moveMarker(int index, float dX, float dY)
{
    // (dX, dY) is the whole move since the touch began, not a step. A finger that goes past a
    // limit and comes back therefore finds the marker under it again.
    os::Point start = app::facePoint(m_touchBeganPoints, index);
    app::setFacePoint(m_points, index, app::f32(start.x + dX), app::f32(start.y + dY));
    app::limitPosition(m_points, index);
}

void EditMarkers::moveWithPhoto(float dX, float dY)
{
    app::movePointsWithPhoto(m_points, m_touchBeganPoints, dX, dY);
}

float EditMarkers::touchedDist(float x, float y, float pointX, float pointY) const
{
    // One normalised unit is about the screen's height on both axes, as the photo is a square of
    // that side, so the height scales x and y alike.
    double h = m_screen->bounds().height();
    return app::f32(h * std::hypot(x - pointX, y - pointY));
}

int EditMarkers::touchedViewIndex(float x, float y) const
{
    // The first marker in reach wins, so where markers overlap the right eye goes before the left,
    // and both before the mouth. A 64 point marker reaches 32 points from its centre.
    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        os::Point p = app::facePoint(m_points, index);
        float reach = (index == app::kMouth ? m_mouSize : m_eyeSize) / 2;
        if (touchedDist(x, y, app::f32(p.x), app::f32(p.y)) < reach)
            return index;
    }
    return app::kNoFacePoint;
}

std::optional<os::Point> EditMarkers::getTouchedOffsetFromCenterOfIndex(int index, float x, float y) const
{
    if (index < app::kRightEye || index > app::kMouth)
        return std::nullopt;
    double h = m_screen->bounds().height();
    os::Point p = app::facePoint(m_points, index);
    // The result is in points but y still points up, unlike screen coordinates.
    return os::Point{(x - p.x) * h, (y - p.y) * h};
}

void EditMarkers::recalcAngle()
{
    double dx = m_points.REyeX - m_points.LEyeX, dy = m_points.REyeY - m_points.LEyeY;
    double length = std::hypot(dx, dy);
    // Eyes 0.3 apart across and 0.4 up give (0.6, 0.8). When both eyes coincide there is no
    // direction, and (1, 0) leaves the markers level instead of dividing by zero.
    m_ETx = length > 0 ? app::f32(dx / length) : 1;
    m_ETy = length > 0 ? app::f32(dy / length) : 0;
    // Normalised y points up, the screen's y down.
    for (auto& marker : m_markers)
        marker->setTransform({m_ETx, -m_ETy, m_ETy, m_ETx, 0, 0});
    if (onTangent)
        onTangent(m_ETx, m_ETy);
}

os::Point EditMarkers::markerCenter(int index) const
{
    double side = m_side;
    double w = m_screen->bounds().width();
    os::Point p = app::facePoint(m_points, index);
    // The square is centred across the screen, so half its overhang is taken off x. With side 480
    // and width 320, the point (0.5, 0.75) lands at 240 - 80 = 160 and 480 * 0.25 = 120.
    return {side * p.x - (side - w) / 2, side * (1 - p.y)};
}

void EditMarkers::redrawParts()
{
    for (int index : {app::kRightEye, app::kLeftEye, app::kMouth}) {
        auto& marker = m_markers[index - 1];
        double size = index == app::kMouth ? m_mouSize : m_eyeSize;
        marker->setBounds({0, 0, size, size});
        marker->setCenter(markerCenter(index));
    }
}

void EditMarkers::updateParams()
{
    os::logDebug("%f %f", m_points.REyeX, m_points.REyeY);
    std::copy_n(m_points.values().begin(), 6, m_params.begin());
}

app::FacePoints EditMarkers::reported() const
{
    // Built from the copied values, so moves made since the last updateParams() do not show here.
    return app::FacePoints::fromValues({m_params[0], m_params[1], m_params[2], m_params[3], m_params[4], m_params[5]});
}

std::shared_ptr<os::ImageView> EditMarkers::markerView(int index) const
{
    return index >= app::kRightEye && index <= app::kMouth ? m_markers[index - 1] : nullptr;
}
