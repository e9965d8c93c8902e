/*
 * Converts a finger's stored window position to a view's own coordinates on request, and picks out
 * of an event's touches those that came down on one view.
 */
#include "os/ui/Touch.h"

#include "os/ui/View.h"

#include <algorithm>

namespace os {

Touch::Touch(Window* window, Point location, double timestamp)
    : m_window(window)
    , m_location(location)
    , m_previousLocation(location)
    , m_timestamp(timestamp)
{
}

Point Touch::locationInView(const View* view) const
{
    return view ? view->convertPoint(m_location, nullptr) : m_location;
}

Point Touch::previousLocationInView(const View* view) const
{
    return view ? view->convertPoint(m_previousLocation, nullptr) : m_previousLocation;
}

bool TouchSet::contains(const Touch* touch) const
{
    return std::any_of(m_touches.begin(), m_touches.end(), [&](auto& t) { return t.get() == touch; });
}

// The new set shares the Touch objects and keeps their order; a null `view` matches the touches
// whose view() is null.
TouchSet Event::touchesForView(const View* view) const
{
    TouchSet set;
    for (auto& touch : m_allTouches)
        if (touch->view() == view)
            set.add(touch);
    return set;
}

} // namespace os
