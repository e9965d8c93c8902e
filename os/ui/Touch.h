#pragma once

#include "os/graphics/Geometry.h"

#include <memory>
#include <vector>

namespace os {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen, from the moment it comes down until it lifts.
// The same object is handed to every handler of that finger; locations are
// kept in window coordinates and converted on request.
class Touch {
public:
    Touch(Window* window, Point location, double timestamp);

    // Where the finger is, and was at the previous event, in `view`'s
    // coordinates (window coordinates for null).
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;

    // The view the finger came down on; null once that view is gone.
    View* view() const { return m_view.lock().get(); }
    Window* window() const { return m_window; }
    TouchPhase phase() const { return m_phase; }
    int tapCount() const { return m_tapCount; }
    double timestamp() const { return m_timestamp; }

private:
    friend class Window;
    friend class ScrollView;

    Window* m_window;
    std::weak_ptr<View> m_view;
    Point m_location;
    Point m_previousLocation;
    TouchPhase m_phase = TouchPhase::Began;
    int m_tapCount = 1;
    double m_timestamp;
};

// The touches handed to a handler, in the order the fingers came down.
class TouchSet {
public:
    TouchSet() = default;
    explicit TouchSet(std::vector<std::shared_ptr<Touch>> touches)
        : m_touches(std::move(touches))
    {
    }

    size_t size() const { return m_touches.size(); }
    bool empty() const { return m_touches.empty(); }
    // Any one of the touches (the first). Requires: not empty.
    Touch& any() const { return *m_touches.front(); }
    Touch& operator[](size_t index) const { return *m_touches[index]; }
    bool contains(const Touch* touch) const;

    auto begin() const { return m_touches.begin(); }
    auto end() const { return m_touches.end(); }
    const std::vector<std::shared_ptr<Touch>>& touches() const { return m_touches; }
    void add(std::shared_ptr<Touch> touch) { m_touches.push_back(std::move(touch)); }

private:
    std::vector<std::shared_ptr<Touch>> m_touches;
};

// One touch event: every finger on the screen, the ones that changed and the
// ones that did not.
class Event {
public:
    Event(TouchSet allTouches, double timestamp)
        : m_allTouches(std::move(allTouches))
        , m_timestamp(timestamp)
    {
    }

    const TouchSet& allTouches() const { return m_allTouches; }
    // The touches that came down on `view`.
    TouchSet touchesForView(const View* view) const;
    double timestamp() const { return m_timestamp; }

private:
    TouchSet m_allTouches;
    double m_timestamp;
};

} // namespace os
