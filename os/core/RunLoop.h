#pragma once

#include "os/core/Date.h"
#include "os/core/FileDescriptorSource.h"
#include "os/core/Timer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace os {

class VirtualClock;

// The event loop of one thread. Every thread has one (made on first use);
// it only runs when its thread runs it.
//
// Modes: the loop runs in one named mode at a time. Timers, sources and
// performs are registered for a list of modes and only handled while the
// loop runs in one of them. The pseudo-mode CommonModes stands for every mode
// in the loop's common set (DefaultMode, plus those added with
// addCommonMode). Any other name is a mode of its own (a "private" mode).
//
// One pass of the loop, in a mode: run the performs that were queued before
// the pass began, in order; fire the due timers, earliest fire date first,
// each at most once; then wait for the next due timer, a perform, a ready
// file descriptor, a stop or the end of the run, and call the ready sources.
//
// Runs nest: a task on the loop may run the loop again (runFor, runUntil,
// runMode) until its own condition is met; performs and timers are delivered
// in the nested run.
class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    static constexpr std::string_view DefaultMode = "default";
    static constexpr std::string_view CommonModes = "common";

    using Modes = std::vector<std::string>;

    enum class RunResult {
        Stopped,       // stop() was called
        TimedOut,      // the date was reached
        HandledSource, // returnAfterSourceHandled and a perform, timer or source was handled
    };

    // The run loop of the calling thread.
    static std::shared_ptr<RunLoop> current();
    // The run loop of the process's main thread.
    static std::shared_ptr<RunLoop> main();

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // Running. Requires: called on the loop's own thread.
    // run(): the default mode until stop().
    void run();
    // Runs `mode` until `until` (by the process clock) or stop(); always
    // makes at least one pass. With returnAfterSourceHandled, returns after
    // the first pass that handled anything.
    RunResult runMode(std::string_view mode, Date until, bool returnAfterSourceHandled = false);
    RunResult runUntil(Date until) { return runMode(DefaultMode, until); }
    RunResult runFor(double seconds);
    // Runs `mode` until `done()` answers true, looking at it after every
    // pass that handled something and at least every 10 ms of real time, so
    // that a condition met on another thread is seen even when the loop has
    // nothing of its own to do, also under a virtual clock (which does not
    // move meanwhile). False when `realSeconds` of real time passed first.
    bool runUntilCondition(const std::function<bool()>& done, double realSeconds, std::string_view mode = DefaultMode);

    // Under a VirtualClock: moves the clock forward by `seconds` in steps,
    // stopping at every fire date on the way and making one pass there, so
    // each timer fires at its own time and in due order; ends with one pass
    // at the final time. Requires: called on the loop's own thread.
    void advanceVirtualTime(VirtualClock& clock, double seconds, std::string_view mode = DefaultMode);

    // Makes the innermost running runMode() return Stopped. When the loop is
    // not running, the next run returns at once. Safe from any thread.
    void stop();
    // Wakes a waiting loop so that it makes another pass. Safe from any thread.
    void wakeUp();

    // The mode of the innermost run, or empty when not running.
    std::string currentMode() const;
    bool isRunning() const;
    // Adds `mode` to the modes CommonModes stands for.
    void addCommonMode(std::string mode);

    // Frame pacing: with a period above 0, repeating timers of interval 0
    // fire at most once per period, at the multiples of the period (the
    // display's refresh), and the loop sleeps in between instead of passing
    // again at once. 0 (the default) fires them on every pass. Safe from
    // any thread.
    void setFramePacing(double period);
    double framePacing() const;

    // Queues `task` to run on this loop's thread in one of `modes`. Safe from
    // any thread, and from the loop's own tasks (the task runs on a later
    // pass). Tasks queued to a loop whose thread has ended are dropped.
    void perform(std::function<void()> task, Modes modes = {std::string(CommonModes)});
    // As perform(), then waits until the task ran. On the loop's own thread
    // the task runs at once. Returns false when the task could not run
    // because the loop's thread ended.
    bool performAndWait(std::function<void()> task, Modes modes = {std::string(CommonModes)});
    // Runs `task` on this loop once `delay` seconds have passed. Invalidate
    // the returned timer to cancel it.
    std::shared_ptr<Timer> performAfterDelay(
        double delay, std::function<void()> task, Modes modes = {std::string(DefaultMode)});

    // Timers and sources. Safe from any thread. A timer belongs to one loop.
    void addTimer(const std::shared_ptr<Timer>& timer, Modes modes = {std::string(DefaultMode)});
    void addSource(const std::shared_ptr<FileDescriptorSource>& source, Modes modes = {std::string(DefaultMode)});
    void removeSource(const std::shared_ptr<FileDescriptorSource>& source);

    // Whether the calling thread is this loop's thread.
    bool isCurrent() const;

private:
    friend class Thread;
    friend class Timer;
    friend class FileDescriptorSource;

    struct Completion;
    struct PerformItem {
        uint64_t sequence;
        std::function<void()> task;
        Modes modes;
        std::shared_ptr<Completion> completion;
    };
    struct TimerEntry {
        std::shared_ptr<Timer> timer;
        Modes modes;
    };
    struct SourceEntry {
        std::shared_ptr<FileDescriptorSource> source;
        Modes modes;
    };

    explicit RunLoop(pid_t threadId);
    static std::shared_ptr<RunLoop> make(pid_t threadId);
    // Called when the loop's thread ends: drops everything queued.
    void threadDidExit();

    bool inMode(const Modes& modes, std::string_view mode) const;
    // One pass; returns whether anything was handled.
    bool runPass(std::string_view mode, Date until);
    bool runPerforms(std::string_view mode, uint64_t beforeSequence);
    bool fireTimers(std::string_view mode);
    // Waits (unless !mayWait) for a source, perform, timer, stop or `until`,
    // then calls the ready sources.
    bool waitAndDispatchSources(std::string_view mode, Date until, bool mayWait);
    // The earliest fire date of the timers in `mode` that can fire, only
    // counting dates after `after` when given.
    std::optional<Date> earliestFireDate(std::string_view mode, std::optional<Date> after = std::nullopt) const;
    // Whether a pass at `now` would run a perform or fire a timer (timers
    // that fire on every pass not counted).
    bool hasWorkDue(std::string_view mode, Date now) const;
    bool hasPerformDue(std::string_view mode) const;

    const pid_t m_threadId;
    int m_wakeFd = -1;

    mutable std::mutex m_mutex;
    std::deque<PerformItem> m_performs;
    uint64_t m_nextSequence = 0;
    std::vector<TimerEntry> m_timers;
    std::vector<SourceEntry> m_sources;
    std::vector<std::string> m_commonModes{std::string(DefaultMode)};
    std::vector<std::string> m_modeStack;
    bool m_stopRequested = false;
    double m_framePeriod = 0;
    bool m_threadEnded = false;
};

}
