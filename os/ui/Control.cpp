/*
 * Follows one touch at a time and turns it into control events, keeping the enabled, selected and
 * highlighted flags along the way. touchesBegan() starts tracking, and the other touch handlers do
 * nothing unless it is on. Each handler updates the flags first, then calls the subclass hook if
 * it has one, and sends the actions last, so actions see the new state.
 */
#include "os/ui/Control.h"

#include "os/ui/Touch.h"

namespace os {

namespace {

// How far beyond its bounds a finger still counts as inside the control.
constexpr double kTrackingSlop = 70;

} // namespace

Control::Control(Rect frame)
    : View(frame)
{
}

void Control::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    // Drops a touch in progress without sending TouchCancel; its later moves and lift are ignored.
    // The flag is cleared directly, not through setHighlighted(), so stateDidChange() runs just
    // once.
    if (!enabled) {
        m_tracking = false;
        m_highlighted = false;
    }
    stateDidChange();
}

void Control::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    stateDidChange();
}

void Control::setHighlighted(bool highlighted)
{
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    stateDidChange();
}

// Flags add up: highlighted and selected gives 1 + 4 = 5.
ControlState Control::state() const
{
    unsigned state = 0;
    if (m_highlighted)
        state |= unsigned(ControlState::Highlighted);
    if (!m_enabled)
        state |= unsigned(ControlState::Disabled);
    if (m_selected)
        state |= unsigned(ControlState::Selected);
    return ControlState(state);
}

void Control::addAction(Action action, ControlEvent event)
{
    m_actions.emplace_back(event, std::move(action));
}

void Control::addAction(std::function<void()> action, ControlEvent event)
{
    // Wrapped to fit the one list of actions; the sender is dropped.
    m_actions.emplace_back(event, [action = std::move(action)](Control&) { action(); });
}

void Control::removeActions(ControlEvent event)
{
    std::erase_if(m_actions, [&](auto& entry) { return entry.first == event; });
}

void Control::sendActionsForControlEvent(ControlEvent event)
{
    // The actions may change the list, or remove and release the control.
    auto keepAlive = weak_from_this().lock();
    // Going through a copy, an action added during the run waits for the next event, and one
    // removed during it still runs this time.
    auto actions = m_actions;
    for (auto& [kind, action] : actions)
        if (kind == event)
            action(*this);
}

// In the control's own coordinates. For bounds from 0 to 50, x may run from -70 up to but not
// including 120.
bool Control::isInsideForTracking(Point point) const
{
    Rect b = bounds();
    return point.x >= b.minX() - kTrackingSlop && point.x < b.maxX() + kTrackingSlop &&
        point.y >= b.minY() - kTrackingSlop && point.y < b.maxY() + kTrackingSlop;
}

void Control::cancelTrackingWithEvent(const Event*)
{
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
}

void Control::touchesBegan(const TouchSet& touches, const Event&)
{
    // A second finger is ignored while the first is being tracked.
    if (!m_enabled || m_tracking)
        return;
    const Touch& touch = touches.any();
    m_tracking = true;
    m_touchInside = true;
    setHighlighted(true);
    beginTracking(touch);
    sendActionsForControlEvent(ControlEvent::TouchDown);
}

void Control::touchesMoved(const TouchSet& touches, const Event&)
{
    if (!m_tracking)
        return;
    const Touch& touch = touches.any();
    bool inside = isInsideForTracking(touch.locationInView(this));
    bool wasInside = m_touchInside;
    m_touchInside = inside;
    setHighlighted(inside);
    continueTracking(touch);
    // Crossing the edge sends enter or exit first, and the plain drag event follows in the same
    // move.
    if (inside != wasInside)
        sendActionsForControlEvent(inside ? ControlEvent::TouchDragEnter : ControlEvent::TouchDragExit);
    sendActionsForControlEvent(inside ? ControlEvent::TouchDragInside : ControlEvent::TouchDragOutside);
}

void Control::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!m_tracking)
        return;
    const Touch& touch = touches.any();
    // Judged by where the finger lifts, not by the last move.
    bool inside = isInsideForTracking(touch.locationInView(this));
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    endTracking(touch);
    sendActionsForControlEvent(inside ? ControlEvent::TouchUpInside : ControlEvent::TouchUpOutside);
}

// A cancelled touch sends TouchCancel alone, and endTracking() is not called for it.
void Control::touchesCancelled(const TouchSet&, const Event&)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    m_touchInside = false;
    setHighlighted(false);
    sendActionsForControlEvent(ControlEvent::TouchCancel);
}

} // namespace os
