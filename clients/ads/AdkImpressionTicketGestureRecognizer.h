#pragma once

#include "os/graphics/Geometry.h"

#include <cstddef>
#include <cstdint>

// The debug gesture of ad web views: one finger moving right, left, right
// and left, each of the first three legs longer than 14 points, no single
// move going more than 5 points up or down, lifted during the fourth leg.
// Fed the finger's moves in the view's points; it never takes touches from
// the view, so the page's own gestures work alongside it. Main thread.
class AdkImpressionTicketGestureRecognizer {
public:
    enum class State { Possible, Recognized, Failed };

    State state() const { return m_state; }
    // The leg of the zig-zag, 0-4.
    int32_t gestureState() const { return m_gestureState; }
    // Whole points moved in the current leg.
    uint32_t distanceMoved() const { return m_distanceMoved; }

    // Fingers came down: `newTouches` now, `fingersDown` on the screen in
    // all. Anything but one finger fails.
    void touchesBegan(size_t newTouches, size_t fingersDown);
    // The finger moved from `previous` to `current`.
    void touchMoved(os::Point previous, os::Point current);
    // The finger lifted: recognized when in the fourth leg.
    void touchesEnded();
    void touchesCancelled();
    // Possible again, at leg 0.
    void reset();

private:
    void add(double dx);
    void turnTo(int32_t state, double dx);

    State m_state = State::Possible;
    int32_t m_gestureState = 0;
    uint32_t m_distanceMoved = 0;
};
