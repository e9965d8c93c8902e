/*
 * Turns touches on the photo into changes of the markers and the photo. The start of a touch fixes
 * what is held, a marker or nothing, and records the state of both parts. One-finger moves place
 * the markers from that record, so it must exist before a move arrives. Two-finger moves work from
 * step to step and renew the record each time. An end or a cancel lets go of the marker and hides
 * the loupe, leaving everything where the last move put it.
 */
#include "app/screens/EditTouches.h"

#include "os/ui/View.h"

#include <cmath>

namespace {

// Below this finger distance a pinch has no scale.
constexpr float kShortestPinch = 0.0001f;

}

void EditTouches::recordParamsAtTouchBegan()
{
    // Both records are taken together because dragPhoto adds the photo's move since its record to
    // the markers' recorded places; records from different moments would make the markers jump.
    m_markers.recordAtTouchBegan();
    m_photo.recordAtTouchBegan();
}

// ---- the loupe --------------------------------------------------------------

void EditTouches::activateLoupe()
{
    if (!m_loupe) {
        // m_picture refers to the caller's shared pointer, so the view is read here, when the
        // loupe is first needed, and not at construction.
        m_loupe = std::make_shared<MagnifierView>(m_host.view()->bounds());
        m_loupe->setViewRef(m_picture);
    }
    if (!m_loupe->superview())
        m_host.view()->addSubview(m_loupe);
}

void EditTouches::deactivateLoupe()
{
    if (m_loupe && m_loupe->superview())
        m_loupe->removeFromSuperview();
}

void EditTouches::showLoupe(os::Point location)
{
    activateLoupe();
    m_loupe->setEyeSize(m_markers.eyeSize(), m_markers.mouthSize());
    m_loupe->setPartsIndex(m_touchedIndex);
    m_loupe->setTangent(m_markers.tangentX(), m_markers.tangentY());
    os::Point finger = m_photo.normalisedPoint(location);
    // The loupe aims at the marker's centre, not the finger. The offset counts y upwards and the
    // screen downwards, hence minus for x and plus for y.
    if (auto offset =
            m_markers.getTouchedOffsetFromCenterOfIndex(m_touchedIndex, app::f32(finger.x), app::f32(finger.y)))
        m_loupe->setTouchPoint({location.x - offset->x, location.y + offset->y});
    m_loupe->setNeedsDisplay();
}

// ---- touches ----------------------------------------------------------------

void EditTouches::touch_began(const os::TouchSet& touches, const os::Event&)
{
    if (touches.empty())
        return;
    m_doubleTouching = false;
    os::Point location = touches.any().locationInView(m_host.view().get());
    os::Point finger = m_photo.normalisedPoint(location);
    m_touchedX = app::f32(finger.x);
    m_touchedY = app::f32(finger.y);
    m_touchedIndex = m_markers.touchedViewIndex(m_touchedX, m_touchedY);
    recordParamsAtTouchBegan();
    if (touches.size() == 1 && m_touchedIndex != app::kNoFacePoint)
        showLoupe(location);
    else
        deactivateLoupe();
}

void EditTouches::touch_moved(const os::TouchSet& touches, const os::Event&)
{
    if (touches.size() == 1) {
        m_doubleTouching = false;
        if (m_touchedIndex == app::kNoFacePoint) {
            dragPhoto(touches.any());
            return;
        }
        os::Point location = touches.any().locationInView(m_host.view().get());
        os::Point finger = m_photo.normalisedPoint(location);
        // The move is the whole way since the touch began, not since the last event. On a
        // 480-point square, a finger going from x 112 to 82 gives -30/480 = -0.0625, taking a left
        // eye at 0.4 to 0.3375.
        m_markers.moveMarker(m_touchedIndex, app::f32(finger.x) - m_touchedX, app::f32(finger.y) - m_touchedY);
        m_markers.updateParams();
        m_markers.recalcAngle();
        m_markers.redrawParts();
        showLoupe(location);
    } else if (touches.size() == 2) {
        deactivateLoupe();
        m_doubleTouching = true;
        turnAndZoomPhoto(touches);
    }
}

void EditTouches::touch_ended(const os::TouchSet&, const os::Event&)
{
    endTouch();
}

void EditTouches::touch_cancelled(const os::TouchSet&, const os::Event&)
{
    endTouch();
}

void EditTouches::endTouch()
{
    m_touchedIndex = app::kNoFacePoint;
    m_doubleTouching = false;
    if (m_loupe)
        m_loupe->updateImage();
    deactivateLoupe();
}

// One finger off the markers: the photo follows it, and the markers travel
// with the photo from where they were when the touch began.
void EditTouches::dragPhoto(const os::Touch& touch)
{
    deactivateLoupe();
    const os::View* v = m_host.view().get();
    os::Point now = touch.locationInView(v);
    os::Point before = touch.previousLocationInView(v);
    m_photo.moveBy(app::f32(now.x - before.x), app::f32(now.y - before.y));
    // The markers get the distance the photo really moved, which its limits can make shorter than
    // the finger's: at zoom 1 a 200-point drag to the right moves both by 80.
    os::Point moved = m_photo.movedSinceTouchBegan();
    m_markers.moveWithPhoto(app::f32(moved.x), app::f32(moved.y));
    m_markers.updateParams();
    m_markers.recalcAngle();
    m_markers.redrawParts();
}

// Two fingers turn, zoom and move the photo; the markers stay where they are.
void EditTouches::turnAndZoomPhoto(const os::TouchSet& touches)
{
    const os::View* v = m_host.view().get();
    os::Point before0 = touches[0].previousLocationInView(v), before1 = touches[1].previousLocationInView(v);
    os::Point now0 = touches[0].locationInView(v), now1 = touches[1].locationInView(v);
    os::Point previous{before1.x - before0.x, before1.y - before0.y};
    os::Point current{now1.x - now0.x, now1.y - now0.y};

    float previousLength = app::f32(std::hypot(previous.x, previous.y));
    // Fingers that were 100 points apart and are now 180 give 1.8. A previous distance near zero
    // gives 1, which avoids a division by zero and a NaN zoom.
    float factor = previousLength < kShortestPinch ? 1.0f : app::f32(std::hypot(current.x, current.y)) / previousLength;
    m_photo.turnAndZoom(app::gestureTurnAngle(previous, current), factor,
        app::f32(((now0.x - before0.x) + (now1.x - before1.x)) / 2),
        app::f32(((now0.y - before0.y) + (now1.y - before1.y)) / 2));
    m_markers.updateParams();

    // A finger that stays after the other lifts drags the photo from here,
    // without moving the markers by what the two fingers did.
    recordParamsAtTouchBegan();
    m_touchedIndex = app::kNoFacePoint;
}
