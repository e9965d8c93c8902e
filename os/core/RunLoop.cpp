/*
 * Drives one thread's events: queued tasks, timers and file descriptors, each handled only in the
 * modes it was registered for. Other threads change the lists under m_mutex and then write to an
 * eventfd, which ends the poll() the loop sleeps in. runMode() repeats runPass() until a stop, a
 * handled event or the end date; a pass runs performs, then timers, then sources. Callbacks are
 * called with m_mutex released, because they may add work or run the loop again. Under a virtual
 * clock time moves only when it is set, so advanceVirtualTime() steps it from one fire date to the
 * next.
 */
#include "os/core/RunLoop.h"

#include "os/core/Clock.h"
#include "os/core/Thread.h"
#include "os/core/assertion.h"
#include "os/core/log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace os {

// Lets performAndWait() block until its task is settled. The waiter and the queued item share it,
// and finished is kept apart from ran so that a dropped task also ends the wait, with false.
struct RunLoop::Completion {
    std::mutex mutex;
    std::condition_variable condition;
    bool finished = false;
    bool ran = false;

    void finish(bool didRun)
    {
        std::lock_guard lock(mutex);
        finished = true;
        ran = didRun;
        condition.notify_all();
    }

    bool wait()
    {
        std::unique_lock lock(mutex);
        condition.wait(lock, [this] { return finished; });
        return ran;
    }
};

namespace {

// Every live loop, so that a jump of the clock can wake them all.
struct Registry {
    std::mutex mutex;
    std::vector<RunLoop*> loops;
    bool listening = false;
};

Registry& registry()
{
    // Never destroyed: loops of threads that outlive main() unregister late.
    static Registry* r = new Registry;
    return *r;
}

// Reports a completion as not run unless the task finished normally.
struct CompletionGuard {
    std::function<void(bool)> finish;
    bool ran = false;
    // Also runs when the task throws; ran is still false then, so the waiter gets an answer
    // instead of blocking forever.
    ~CompletionGuard()
    {
        if (finish)
            finish(ran);
    }
};

}

RunLoop::RunLoop(pid_t threadId)
    : m_threadId(threadId)
    , m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_wakeFd < 0)
        log("RunLoop: eventfd failed: %s", strerror(errno));
    bool listen = false;
    {
        std::lock_guard lock(registry().mutex);
        registry().loops.push_back(this);
        // Only the first loop installs the clock listener, which serves all later loops through
        // the registry. It is added after the lock is released, as the listener takes the same
        // mutex.
        listen = !registry().listening;
        registry().listening = true;
    }
    if (listen) {
        addClockChangeListener([] {
            std::lock_guard lock(registry().mutex);
            for (RunLoop* loop : registry().loops)
                loop->wakeUp();
        });
    }
}

RunLoop::~RunLoop()
{
    {
        // Leaves the registry before the descriptor is closed; otherwise a clock change could
        // write to a closed or reused descriptor.
        std::lock_guard lock(registry().mutex);
        std::erase(registry().loops, this);
    }
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

std::shared_ptr<RunLoop> RunLoop::make(pid_t threadId)
{
    return std::shared_ptr<RunLoop>(new RunLoop(threadId));
}

std::shared_ptr<RunLoop> RunLoop::current()
{
    return Thread::current()->runLoop();
}

std::shared_ptr<RunLoop> RunLoop::main()
{
    return Thread::main()->runLoop();
}

bool RunLoop::isCurrent() const
{
    return gettid() == m_threadId;
}

// Sets m_threadEnded and empties the lists under one lock, so no perform can slip in between and
// wait forever. The items are completed and destroyed after the lock is released, since destroying
// a task can run code that calls back into this loop, and m_mutex is not recursive.
void RunLoop::threadDidExit()
{
    std::deque<PerformItem> performs;
    std::vector<TimerEntry> timers;
    std::vector<SourceEntry> sources;
    {
        std::lock_guard lock(m_mutex);
        m_threadEnded = true;
        performs.swap(m_performs);
        timers.swap(m_timers);
        sources.swap(m_sources);
    }
    for (auto& item : performs) {
        if (item.completion)
            item.completion->finish(false);
    }
}

// Requires m_mutex held, for m_commonModes. With modes {"common"}, the mode "default" matches at
// once, while a private mode matches only after addCommonMode() added it.
bool RunLoop::inMode(const Modes& modes, std::string_view mode) const
{
    for (auto& name : modes) {
        if (name == mode)
            return true;
        if (name == CommonModes && std::find(m_commonModes.begin(), m_commonModes.end(), mode) != m_commonModes.end())
            return true;
    }
    return false;
}

void RunLoop::addCommonMode(std::string mode)
{
    std::lock_guard lock(m_mutex);
    if (std::find(m_commonModes.begin(), m_commonModes.end(), mode) == m_commonModes.end())
        m_commonModes.push_back(std::move(mode));
}

void RunLoop::setFramePacing(double period)
{
    {
        std::lock_guard lock(m_mutex);
        m_framePeriod = std::max(0.0, period);
    }
    wakeUp();
}

double RunLoop::framePacing() const
{
    std::lock_guard lock(m_mutex);
    return m_framePeriod;
}

std::string RunLoop::currentMode() const
{
    std::lock_guard lock(m_mutex);
    return m_modeStack.empty() ? std::string() : m_modeStack.back();
}

bool RunLoop::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return !m_modeStack.empty();
}

// The eventfd counter keeps a wake-up until the loop reads it, so one sent just before poll() is
// not lost, and several in a row merge into one.
void RunLoop::wakeUp()
{
    if (m_wakeFd < 0)
        return;
    uint64_t one = 1;
    ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    (void)written; // a full counter already means "wake up"
}

void RunLoop::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
    }
    wakeUp();
}

void RunLoop::perform(std::function<void()> task, Modes modes)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_threadEnded)
            return;
        m_performs.push_back({m_nextSequence++, std::move(task), std::move(modes), nullptr});
    }
    wakeUp();
}

bool RunLoop::performAndWait(std::function<void()> task, Modes modes)
{
    // Waiting here on the loop's own thread would deadlock, as no other thread runs the queue.
    // From another thread, the call blocks until the loop runs in one of the modes or its thread
    // ends.
    if (isCurrent()) {
        task();
        return true;
    }
    auto completion = std::make_shared<Completion>();
    {
        std::lock_guard lock(m_mutex);
        if (m_threadEnded)
            return false;
        m_performs.push_back({m_nextSequence++, std::move(task), std::move(modes), completion});
    }
    wakeUp();
    return completion->wait();
}

std::shared_ptr<Timer> RunLoop::performAfterDelay(double delay, std::function<void()> task, Modes modes)
{
    auto timer = Timer::create(std::max(delay, 0.0), false, [task = std::move(task)](Timer&) { task(); });
    addTimer(timer, std::move(modes));
    return timer;
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, Modes modes)
{
    if (!timer)
        return;
    timer->attachTo(shared_from_this());
    {
        std::lock_guard lock(m_mutex);
        if (m_threadEnded)
            return;
        auto it = std::find_if(m_timers.begin(), m_timers.end(), [&](auto& entry) { return entry.timer == timer; });
        if (it == m_timers.end()) {
            m_timers.push_back({timer, std::move(modes)});
        } else {
            // Adding a timer again merges the modes: one in "default" that is added for "x" then
            // fires in both.
            for (auto& mode : modes) {
                if (std::find(it->modes.begin(), it->modes.end(), mode) == it->modes.end())
                    it->modes.push_back(mode);
            }
        }
    }
    wakeUp();
}

void RunLoop::addSource(const std::shared_ptr<FileDescriptorSource>& source, Modes modes)
{
    if (!source)
        return;
    source->attachTo(shared_from_this());
    {
        std::lock_guard lock(m_mutex);
        if (m_threadEnded)
            return;
        // Adding a source again replaces its modes, unlike a timer's.
        auto it = std::find_if(m_sources.begin(), m_sources.end(), [&](auto& entry) { return entry.source == source; });
        if (it == m_sources.end())
            m_sources.push_back({source, std::move(modes)});
        else
            it->modes = std::move(modes);
    }
    wakeUp();
}

void RunLoop::removeSource(const std::shared_ptr<FileDescriptorSource>& source)
{
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_sources, [&](auto& entry) { return entry.source == source; });
    }
    wakeUp();
}

void RunLoop::run()
{
    runMode(DefaultMode, Date::distantFuture());
}

RunLoop::RunResult RunLoop::runFor(double seconds)
{
    return runMode(DefaultMode, now().addingSeconds(seconds));
}

bool RunLoop::runUntilCondition(const std::function<bool()>& done, double realSeconds, std::string_view mode)
{
    OS_ASSERT(isCurrent());
    // Uses the steady clock, not now(), so that the time limit also holds while a virtual clock
    // stands still.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    // A real-time tick every 10 ms wakes the loop.
    const int tick = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    const itimerspec every10ms{{0, 10'000'000}, {0, 10'000'000}};
    timerfd_settime(tick, 0, &every10ms, nullptr);
    auto source = FileDescriptorSource::create(tick, POLLIN, [tick](short) {
        uint64_t expirations;
        // Reading clears the expirations; otherwise the descriptor would stay readable and every
        // poll() would return at once.
        ssize_t drained = ::read(tick, &expirations, sizeof expirations);
        (void)drained;
    });
    addSource(source, {std::string(mode)});
    bool met = true;
    while (!done()) {
        // Looked at only after done() said no, so a condition that already holds gives true even
        // with a limit of 0. A stop() ends just the inner runMode(), and this loop carries on.
        if (std::chrono::steady_clock::now() >= deadline) {
            met = false;
            break;
        }
        runMode(mode, Date::distantFuture(), true);
    }
    // The source goes before its descriptor is closed, so the loop never polls a number that may
    // have been reused.
    source->invalidate();
    removeSource(source);
    ::close(tick);
    return met;
}

RunLoop::RunResult RunLoop::runMode(std::string_view mode, Date until, bool returnAfterSourceHandled)
{
    OS_ASSERT(isCurrent());
    {
        std::lock_guard lock(m_mutex);
        // A stop requested before the run is used up here, without a pass and without entering the
        // mode.
        if (m_stopRequested) {
            m_stopRequested = false;
            return RunResult::Stopped;
        }
        m_modeStack.emplace_back(mode);
    }
    RunResult result;
    for (;;) {
        bool handled = runPass(mode, until);
        {
            std::lock_guard lock(m_mutex);
            // Clearing the flag means one stop() ends one run: the innermost takes it and the
            // outer runs continue.
            if (m_stopRequested) {
                m_stopRequested = false;
                result = RunResult::Stopped;
                break;
            }
        }
        if (handled && returnAfterSourceHandled) {
            result = RunResult::HandledSource;
            break;
        }
        // Tested after the pass, so a date already past still gets one pass. advanceVirtualTime()
        // relies on this.
        if (now() >= until) {
            result = RunResult::TimedOut;
            break;
        }
    }
    std::lock_guard lock(m_mutex);
    m_modeStack.pop_back();
    return result;
}

bool RunLoop::runPass(std::string_view mode, Date until)
{
    uint64_t before;
    {
        std::lock_guard lock(m_mutex);
        // Performs queued from here on wait for the next pass. If the next number is 5, this pass
        // runs 0 to 4, and a task that queues itself again as 5 cannot starve timers and sources.
        before = m_nextSequence;
    }
    bool handled = runPerforms(mode, before);
    // The call stands left of || so that it is made even when a perform was handled already.
    handled = fireTimers(mode) || handled;
    // A pass that already did something only polls its sources: waiting
    // would hold back the caller of a run that returns after handling.
    handled = waitAndDispatchSources(mode, until, !handled) || handled;
    return handled;
}

bool RunLoop::runPerforms(std::string_view mode, uint64_t beforeSequence)
{
    bool handled = false;
    for (;;) {
        PerformItem item;
        {
            // Searches from the front each time, because the task just run may have added performs
            // or run a nested loop that took some. Those for other modes are skipped and keep
            // their place.
            std::lock_guard lock(m_mutex);
            auto it = std::find_if(m_performs.begin(), m_performs.end(),
                [&](auto& p) { return p.sequence < beforeSequence && inMode(p.modes, mode); });
            if (it == m_performs.end())
                break;
            item = std::move(*it);
            m_performs.erase(it);
        }
        CompletionGuard guard;
        if (item.completion)
            guard.finish = [completion = item.completion](bool ran) { completion->finish(ran); };
        item.task();
        guard.ran = true;
        handled = true;
    }
    return handled;
}

bool RunLoop::fireTimers(std::string_view mode)
{
    // Collecting the due timers first means each fires at most once per pass, even if its callback
    // makes it due again. The shared pointers keep them alive if a callback removes them from the
    // loop.
    std::vector<std::shared_ptr<Timer>> due;
    Date start = now();
    double framePeriod;
    {
        std::lock_guard lock(m_mutex);
        framePeriod = m_framePeriod;
        std::erase_if(m_timers, [](auto& entry) { return !entry.timer->isValid(); });
        for (auto& entry : m_timers) {
            auto fireDate = entry.timer->pendingFireDate();
            if (fireDate && *fireDate <= start && inMode(entry.modes, mode))
                due.push_back(entry.timer);
        }
    }
    // Equal fire dates keep the order in which the timers were added.
    std::stable_sort(due.begin(), due.end(), [](auto& a, auto& b) { return a->fireDate() < b->fireDate(); });
    bool handled = false;
    // Passes a fresh now(), since earlier callbacks may have taken time or moved the clock. The
    // answer of fireIfDue(), not the place in the list, decides whether something was handled.
    for (auto& timer : due)
        handled = timer->fireIfDue(now(), framePeriod) || handled;
    return handled;
}

std::optional<Date> RunLoop::earliestFireDate(std::string_view mode, std::optional<Date> after) const
{
    std::lock_guard lock(m_mutex);
    std::optional<Date> earliest;
    for (auto& entry : m_timers) {
        auto fireDate = entry.timer->pendingFireDate();
        // A date equal to `after` is skipped too, so a caller stepping from date to date always
        // moves forward.
        if (!fireDate || !inMode(entry.modes, mode) || (after && *fireDate <= *after))
            continue;
        if (!earliest || *fireDate < *earliest)
            earliest = fireDate;
    }
    return earliest;
}

bool RunLoop::hasPerformDue(std::string_view mode) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_performs.begin(), m_performs.end(), [&](auto& p) { return inMode(p.modes, mode); });
}

bool RunLoop::hasWorkDue(std::string_view mode, Date now) const
{
    // hasPerformDue() takes m_mutex itself, so it must be called before the lock below.
    if (hasPerformDue(mode))
        return true;
    std::lock_guard lock(m_mutex);
    return std::any_of(m_timers.begin(), m_timers.end(), [&](auto& entry) {
        auto fireDate = entry.timer->pendingFireDate();
        return fireDate && *fireDate <= now && !entry.timer->firesEveryPass(m_framePeriod) && inMode(entry.modes, mode);
    });
}

bool RunLoop::waitAndDispatchSources(std::string_view mode, Date until, bool mayWait)
{
    // The wake descriptor has index 0, so fds[i] belongs to sources[i - 1]. Both lists must grow
    // together.
    std::vector<pollfd> fds{{m_wakeFd, POLLIN, 0}};
    std::vector<std::shared_ptr<FileDescriptorSource>> sources;
    bool immediate = false;
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_sources, [](auto& entry) { return !entry.source->isValid(); });
        for (auto& entry : m_sources) {
            if (!inMode(entry.modes, mode))
                continue;
            fds.push_back({entry.source->fd(), entry.source->events(), 0});
            sources.push_back(entry.source);
        }
        immediate = m_stopRequested;
    }
    // Counts performs queued during this pass too, so they do not wait for a timeout. One queued
    // after this check has written to the eventfd, which ends the poll().
    immediate = immediate || !mayWait || hasPerformDue(mode);

    int timeout = 0;
    if (!immediate) {
        auto clock = currentClock();
        Date current = clock->now();
        Date limit = until;
        if (auto next = earliestFireDate(mode); next && *next < limit)
            limit = *next;
        // A date already reached only polls. A virtual clock sleeps without a timeout, because
        // real time does not bring its dates closer; the clock listener wakes the loop when it
        // changes.
        if (limit <= current) {
            timeout = 0;
        } else if (clock->isVirtual() || limit >= Date::distantFuture()) {
            timeout = -1;
        } else {
            // Rounds up: 0.4 ms becomes 1. Rounding down would give 0 and make the loop spin until
            // the date came.
            double milliseconds = std::ceil(limit.timeIntervalSince(current) * 1000.0);
            timeout = milliseconds >= INT_MAX ? -1 : static_cast<int>(milliseconds);
        }
    }

    int ready = ::poll(fds.data(), fds.size(), timeout);
    // A timeout and an interrupted poll() both count as nothing handled; runMode() then decides
    // whether to pass again.
    if (ready <= 0)
        return false;
    // Resets the counter so that the next poll() can sleep. A wake-up alone does not count as
    // handled.
    if (fds[0].revents & POLLIN) {
        uint64_t count;
        ssize_t drained = ::read(m_wakeFd, &count, sizeof count);
        (void)drained;
    }
    bool handled = false;
    for (size_t i = 1; i < fds.size(); ++i) {
        // poll() also reports errors and hang-ups that were not asked for, and these are
        // dispatched as well.
        if (fds[i].revents == 0)
            continue;
        sources[i - 1]->dispatch(fds[i].revents);
        handled = true;
    }
    return handled;
}

void RunLoop::advanceVirtualTime(VirtualClock& clock, double seconds, std::string_view mode)
{
    OS_ASSERT(isCurrent());
    OS_ASSERT(seconds >= 0);
    OS_ASSERT(currentClock().get() == &clock);
    Date target = clock.now().addingSeconds(seconds);

    // Passes at the current time until nothing more is due then (a bounded
    // number, so a timer that keeps rescheduling itself for "now" cannot
    // hold time still forever).
    auto passesAt = [&](Date time) {
        // The clock already stands at `time`, so each run makes one pass and times out, unless a
        // callback moves the clock back.
        runMode(mode, time);
        for (int extra = 0; extra < 1000 && hasWorkDue(mode, time); ++extra)
            runMode(mode, time);
    };

    passesAt(clock.now());
    // With timers at 1 s and 3 s and an advance of 3 s, the passes are at 0, then at 1. The date 3
    // is not before the target, so the loop ends, and the final passes at 3 fire the second timer.
    for (;;) {
        auto next = earliestFireDate(mode, clock.now());
        if (!next || *next >= target)
            break;
        clock.setNow(*next);
        passesAt(*next);
    }
    // Guards against turning the clock back when a callback has moved it beyond the target.
    if (clock.now() < target)
        clock.setNow(target);
    passesAt(clock.now());
}

}
