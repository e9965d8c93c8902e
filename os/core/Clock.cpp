/*
 * Holds the process-wide clock and tells listeners when its time jumps or another clock takes its
 * place. Reading the time goes through the installed clock, so replacing that clock redirects
 * later reads. Changes are made under a lock, and listeners are called only after it is released.
 */
#include "os/core/Clock.h"

#include "os/core/assertion.h"

#include <ctime>
#include <utility>
#include <vector>

namespace os {

namespace {

// The mutex guards all the other fields; access them only while holding it.
struct ClockState {
    std::mutex mutex;
    std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    int nextListenerId = 1;
    std::vector<std::pair<int, std::function<void()>>> listeners;
};

ClockState& state()
{
    // Never destroyed: threads still running while the process exits may read the clock.
    static ClockState* s = new ClockState;
    return *s;
}

void notifyClockChanged()
{
    // Listeners run from a copy, without the lock, because they may read the clock or add and
    // remove listeners, which would deadlock on this mutex. A listener removed after the copy is
    // made can still be called once.
    std::vector<std::function<void()>> listeners;
    {
        std::lock_guard lock(state().mutex);
        for (auto& entry : state().listeners)
            listeners.push_back(entry.second);
    }
    for (auto& listener : listeners)
        listener();
}

}

Date SystemClock::now() const
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return Date::fromUnixTime(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9);
}

Date VirtualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void VirtualClock::advance(double seconds)
{
    OS_ASSERT(seconds >= 0);
    {
        std::lock_guard lock(m_mutex);
        m_now = m_now.addingSeconds(seconds);
    }
    // Must stay outside the locked block: a listener that calls now() on this clock takes m_mutex
    // again.
    notifyClockChanged();
}

void VirtualClock::setNow(Date date)
{
    {
        std::lock_guard lock(m_mutex);
        m_now = date;
    }
    notifyClockChanged();
}

std::shared_ptr<Clock> currentClock()
{
    std::lock_guard lock(state().mutex);
    return state().clock;
}

void setClock(std::shared_ptr<Clock> clock)
{
    {
        std::lock_guard lock(state().mutex);
        state().clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
    }
    notifyClockChanged();
}

Date now()
{
    // The shared pointer keeps the clock alive during the read even if another thread installs a
    // new one.
    return currentClock()->now();
}

Date Date::now()
{
    return os::now();
}

// The previous clock is fetched before setClock replaces it. Nested scopes must therefore end in
// reverse order, as local variables do.
VirtualClockScope::VirtualClockScope(Date start)
    : m_clock(std::make_shared<VirtualClock>(start))
    , m_previous(currentClock())
{
    setClock(m_clock);
}

VirtualClockScope::~VirtualClockScope()
{
    setClock(m_previous);
}

int addClockChangeListener(std::function<void()> listener)
{
    std::lock_guard lock(state().mutex);
    int id = state().nextListenerId++;
    state().listeners.emplace_back(id, std::move(listener));
    return id;
}

void removeClockChangeListener(int id)
{
    std::lock_guard lock(state().mutex);
    std::erase_if(state().listeners, [id](auto& entry) { return entry.first == id; });
}

}
