#pragma once

#include "os/core/Date.h"

#include <functional>
#include <memory>
#include <mutex>

namespace os {

// The source of the current time for the whole process. Timers, delayed
// performs and Date::now() read it, so a test that installs a VirtualClock
// controls them all: time stands still until the test advances it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // True when time moves only when told to; run loops then wait without a
    // real-time limit and are woken when the clock moves.
    virtual bool isVirtual() const { return false; }
};

// Wall-clock time of the system.
class SystemClock final : public Clock {
public:
    Date now() const override;
};

// Time that moves only through advance() and setNow(). Thread-safe.
class VirtualClock final : public Clock {
public:
    // 2012-01-01 00:00:00 UTC: an arbitrary fixed start so tests are repeatable.
    static constexpr Date DefaultStart = Date(347155200.0);

    explicit VirtualClock(Date start = DefaultStart)
        : m_now(start)
    {
    }

    Date now() const override;
    bool isVirtual() const override { return true; }

    // Requires: seconds >= 0. Wakes every run loop so it sees the new time.
    void advance(double seconds);
    void setNow(Date date);

private:
    mutable std::mutex m_mutex;
    Date m_now;
};

// The installed clock (a SystemClock unless a test installed another).
std::shared_ptr<Clock> currentClock();
// Installs `clock` for the process; null restores the system clock.
void setClock(std::shared_ptr<Clock> clock);
Date now();

// Installs a fresh VirtualClock for its lifetime (tests); restores the
// previous clock afterwards.
class VirtualClockScope {
public:
    explicit VirtualClockScope(Date start = VirtualClock::DefaultStart);
    ~VirtualClockScope();
    VirtualClockScope(const VirtualClockScope&) = delete;
    VirtualClockScope& operator=(const VirtualClockScope&) = delete;

    VirtualClock& clock() { return *m_clock; }
    void advance(double seconds) { m_clock->advance(seconds); }

private:
    std::shared_ptr<VirtualClock> m_clock;
    std::shared_ptr<Clock> m_previous;
};

// Called after the time of the installed clock jumped or another clock was
// installed. Run loops register here to wake up and recompute their timers.
// Returns an id for removeClockChangeListener.
int addClockChangeListener(std::function<void()> listener);
void removeClockChangeListener(int id);

}
