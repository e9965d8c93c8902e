#pragma once

#include "os/ui/View.h"

#include <functional>
#include <vector>

namespace os {

// A control's state as a set of flags; Normal is none of them.
enum class ControlState : unsigned { Normal = 0, Highlighted = 1, Disabled = 2, Selected = 4 };
constexpr ControlState operator|(ControlState a, ControlState b)
{
    return ControlState(unsigned(a) | unsigned(b));
}
constexpr bool hasState(ControlState set, ControlState flag)
{
    return (unsigned(set) & unsigned(flag)) != 0;
}

enum class ControlEvent {
    TouchDown,
    TouchDragInside,
    TouchDragOutside,
    TouchDragEnter,
    TouchDragExit,
    TouchUpInside,
    TouchUpOutside,
    TouchCancel,
    ValueChanged,
    EditingDidBegin,
    EditingChanged,
    EditingDidEnd,
    EditingDidEndOnExit,
};

// A view that tracks a finger and sends actions for what the finger does
// (target-action): touch down, drags in and out, lifting inside or outside
// (a finger counts as inside up to 70 points beyond the bounds), cancel. A
// disabled control ignores touches. Subclasses may override the touch
// handlers and call the base class's.
class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(Rect frame = {});

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    ControlState state() const;

    bool isTracking() const { return m_tracking; }
    bool isTouchInside() const { return m_touchInside; }

    // Runs `action` for every `event`; actions run in the order added.
    void addAction(Action action, ControlEvent event = ControlEvent::TouchUpInside);
    void addAction(std::function<void()> action, ControlEvent event = ControlEvent::TouchUpInside);
    void removeActions(ControlEvent event);
    void sendActionsForControlEvent(ControlEvent event);
    // Ends the current tracking at once: no further actions for that touch.
    void cancelTrackingWithEvent(const Event* event);

    void touchesBegan(const TouchSet& touches, const Event& event) override;
    void touchesMoved(const TouchSet& touches, const Event& event) override;
    void touchesEnded(const TouchSet& touches, const Event& event) override;
    void touchesCancelled(const TouchSet& touches, const Event& event) override;

protected:
    // Tracking hooks for subclasses (sliders, switches, segments).
    virtual void beginTracking(const Touch& touch) { (void)touch; }
    virtual void continueTracking(const Touch& touch) { (void)touch; }
    virtual void endTracking(const Touch& touch) { (void)touch; }
    // After enabled, selected or highlighted changed.
    virtual void stateDidChange() { setNeedsDisplay(); }

private:
    bool isInsideForTracking(Point point) const;

    bool m_enabled = true;
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_tracking = false;
    bool m_touchInside = false;
    std::vector<std::pair<ControlEvent, Action>> m_actions;
};

} // namespace os
