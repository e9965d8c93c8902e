#pragma once

#include "os/core/Date.h"
#include "os/core/RunLoopItem.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace os {

class RunLoop;

// A timer fires its callback on the thread of the run loop it was added to,
// when the loop passes at or after the fire date and runs in one of the
// timer's modes. The run loop holds the timer until it is invalidated; a
// one-shot timer invalidates itself after firing.
//
// A repeating timer's next fire date is the first multiple of the interval
// after its last fire date that lies in the future (missed fires are not
// made up). A repeating timer with interval 0 fires once on every pass of
// the loop: as often as the loop is free; on a loop with frame pacing
// (RunLoop::setFramePacing) at most once per frame, on the frame grid.
//
// Fire dates follow the process clock (Clock.h), so timers run on virtual
// time in tests. A timer never fires re-entrantly: while its callback runs a
// nested loop, the timer waits.
class Timer : public RunLoopItem {
public:
    using Callback = std::function<void(Timer&)>;

    // A timer not yet on any run loop; it first fires `interval` seconds from
    // now. Requires: interval >= 0.
    static std::shared_ptr<Timer> create(double interval, bool repeats, Callback callback);
    // Creates a timer and adds it to the current thread's run loop in the
    // default mode.
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Callback callback);

    Date fireDate() const;
    // Moves the next fire; wakes the loop so it sees the change.
    void setFireDate(Date date);
    double interval() const { return m_interval; }
    bool repeats() const { return m_repeats; }

    // Runs the callback now, whatever the fire date; a one-shot timer is
    // invalidated afterwards. Does not change the next fire date of a
    // repeating timer.
    void fire();

private:
    friend class RunLoop;
    Timer(double interval, bool repeats, Callback callback, Date fireDate);

    // Called by the run loop: fires when still valid and due at `now`.
    // `framePeriod` is the loop's frame pacing (0 for none). Returns whether
    // it fired.
    bool fireIfDue(Date now, double framePeriod);
    // The fire date while the timer can fire (valid and not firing).
    std::optional<Date> pendingFireDate() const;
    bool firesEveryPass(double framePeriod) const { return m_repeats && m_interval <= 0 && framePeriod <= 0; }

    const double m_interval;
    const bool m_repeats;
    Callback m_callback;

    Date m_fireDate;
    bool m_firing = false;
};

}
