/*
 * Follows one finger through a zig-zag as a small state machine. Each move either lengthens the
 * current leg or, when its direction reverses, goes through turnTo, which checks the finished leg
 * before the next begins. Once the state has left Possible, moves are ignored, and only reset()
 * brings it back.
 */
#include "clients/ads/AdkImpressionTicketGestureRecognizer.h"

#include <cmath>

namespace {

// Longest move up or down, and shortest leg, in points.
constexpr double MaximumDrift = 5;
constexpr uint32_t MinimumLeg = 14;

}

void AdkImpressionTicketGestureRecognizer::touchesBegan(size_t newTouches, size_t fingersDown)
{
    if (newTouches != 1 || fingersDown != 1)
        m_state = State::Failed;
}

void AdkImpressionTicketGestureRecognizer::touchMoved(os::Point previous, os::Point current)
{
    if (m_state != State::Possible)
        return;
    if (std::fabs(current.y - previous.y) > MaximumDrift) {
        m_state = State::Failed;
        return;
    }
    double dx = current.x - previous.x;
    bool right = dx > 0, left = dx < 0;
    switch (m_gestureState) {
    // A move with no sideways part also starts leg 1, with a length of 0.
    case 0:
        if (left) {
            m_state = State::Failed;
            return;
        }
        add(dx);
        m_gestureState = 1;
        return;
    case 1:
    // Both legs run right, so a left move ends either one and leads to leg 2 or 4.
    case 3:
        if (left)
            turnTo(m_gestureState + 1, dx);
        else
            add(dx);
        return;
    case 2:
        if (right)
            turnTo(3, dx);
        else
            add(dx);
        return;
    case 4:
        if (right)
            m_state = State::Failed;
        else
            add(dx);
        return;
    default:
        return;
    }
}

void AdkImpressionTicketGestureRecognizer::touchesEnded()
{
    if (m_state == State::Possible && m_gestureState == 4) {
        m_state = State::Recognized;
        return;
    }
    m_state = State::Failed;
    m_gestureState = 0;
}

void AdkImpressionTicketGestureRecognizer::touchesCancelled()
{
    // reset() sets Possible, so Failed has to be set after it.
    reset();
    m_state = State::Failed;
}

void AdkImpressionTicketGestureRecognizer::reset()
{
    m_state = State::Possible;
    m_gestureState = 0;
    m_distanceMoved = 0;
}

void AdkImpressionTicketGestureRecognizer::add(double dx)
{
    // Only whole points are kept after each move, so a leg of moves shorter
    // than a point never grows.
    m_distanceMoved = static_cast<uint32_t>(static_cast<double>(m_distanceMoved) + std::fabs(dx));
}

void AdkImpressionTicketGestureRecognizer::turnTo(int32_t state, double dx)
{
    // Exactly 14 fails and 15 passes. Moves of 10.6 and 4.3 keep 10, then 14, and fail.
    if (m_distanceMoved <= MinimumLeg) {
        m_state = State::Failed;
        return;
    }
    // The move that turned is already the start of the new leg.
    m_distanceMoved = static_cast<uint32_t>(std::fabs(dx));
    m_gestureState = state;
}
