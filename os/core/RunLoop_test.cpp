/*
 * Exercises a thread's run loop through timers, queued tasks, a pipe, nested runs and stops. Some
 * tests step a virtual clock, which gives predictable fire times without real waiting; others run
 * in real time with a deadline. Passing now() as the limit of runMode gives a single pass, after
 * which a test looks at what ran. Tests on the same thread share one loop, so repeating timers are
 * invalidated before the locals their callbacks capture by reference go out of scope.
 */
#include "os/core/RunLoop.h"

#include "os/core/Clock.h"
#include "os/core/Thread.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace os {
namespace {

using namespace std::chrono_literals;

// Runs the calling thread's loop until `done` holds or 5 s passed.
template<typename Predicate>
bool runUntilTrue(Predicate done)
{
    auto loop = RunLoop::current();
    auto deadline = std::chrono::steady_clock::now() + 5s;
    // Short 10 ms slices let the predicate be checked again even when what makes it true does not
    // end the run.
    while (!done() && std::chrono::steady_clock::now() < deadline)
        loop->runMode(RunLoop::DefaultMode, now().addingSeconds(0.01));
    // Evaluated once more, so a condition met during the last slice still counts after the
    // deadline.
    return done();
}

TEST(RunLoop, OneShotTimerFiresOnceOnItsOwnThreadNotEarly)
{
    std::atomic<int> fired = 0;
    std::atomic<pid_t> firedOn = 0;
    // Plain variables suffice here: the worker writes them and this thread reads them only after
    // join().
    std::chrono::steady_clock::duration elapsed{};
    pid_t loopThread = 0;
    std::thread worker([&] {
        loopThread = gettid();
        auto start = std::chrono::steady_clock::now();
        Timer::scheduled(0.05, false, [&](Timer&) {
            elapsed = std::chrono::steady_clock::now() - start;
            firedOn = gettid();
            ++fired;
        });
        // Running well past the 0.05 s due time leaves room for a wrong second fire to show up in
        // the count.
        RunLoop::current()->runFor(0.2);
    });
    worker.join();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedOn, loopThread);
    EXPECT_NE(firedOn, gettid());
    EXPECT_GE(elapsed, 50ms);
}

TEST(RunLoop, TimersFireInDueOrderOnVirtualTime)
{
    VirtualClockScope time;
    auto loop = RunLoop::current();
    std::vector<std::pair<std::string, double>> fired;
    Date start = now();
    // The name is copied into the callback because the parameter is gone when the timer fires; the
    // other captures are locals that outlive the advance.
    auto record = [&](std::string name) {
        return [&, name](Timer&) { fired.emplace_back(name, now().timeIntervalSince(start)); };
    };
    // Added out of due order (0.3, 0.1, 0.25, 0.2), so the expected sequence cannot come from
    // insertion order.
    loop->addTimer(Timer::create(0.3, false, record("c")));
    loop->addTimer(Timer::create(0.1, false, record("a")));
    auto tick = Timer::create(0.25, true, record("tick"));
    loop->addTimer(tick);
    loop->addTimer(Timer::create(0.2, false, record("b")));
    auto cancelled = Timer::create(0.15, false, record("never"));
    loop->addTimer(cancelled);
    cancelled->invalidate();

    // The clock has to stop at each due time on the way, since every callback records now(). The
    // tick fires at 0.25 and 0.5; its next due time, 0.75, lies beyond the 0.6 s span.
    loop->advanceVirtualTime(time.clock(), 0.6);

    std::vector<std::pair<std::string, double>> expected{
        {"a", 0.1}, {"b", 0.2}, {"tick", 0.25}, {"c", 0.3}, {"tick", 0.5}};
    ASSERT_EQ(fired.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fired[i].first, expected[i].first) << i;
        EXPECT_NEAR(fired[i].second, expected[i].second, 1e-6) << i;
    }
    // The clock ends at the full span, not at the last fire at 0.5.
    EXPECT_NEAR(now().timeIntervalSince(start), 0.6, 1e-6);
    tick->invalidate();
}

TEST(RunLoop, RepeatingTimerSkipsMissedFiresAndStopsWhenInvalidated)
{
    VirtualClockScope time;
    auto loop = RunLoop::current();
    int fired = 0;
    auto timer = Timer::create(1.0, true, [&](Timer& t) {
        // Invalidates from inside the callback through the reference it is given, so the callback
        // needs no owning pointer to its own timer.
        if (++fired == 3)
            t.invalidate();
    });
    loop->addTimer(timer);
    time.advance(3.5); // three fires were due; only one happens
    loop->runMode(RunLoop::DefaultMode, now());
    EXPECT_EQ(fired, 1);
    // The next due time stays on the original one-second grid: after the late fire at 3.5 it is
    // 4.0, not 4.5.
    EXPECT_EQ(timer->fireDate(), VirtualClock::DefaultStart.addingSeconds(4.0));
    // The remaining fires come at 4.0 and 5.0; the third invalidates the timer, so the rest of the
    // 10 s adds none.
    loop->advanceVirtualTime(time.clock(), 10);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer->isValid());
}

TEST(RunLoop, IntervalZeroTimerFiresOncePerPass)
{
    VirtualClockScope time;
    auto loop = RunLoop::current();
    int fired = 0;
    auto timer = Timer::create(0, true, [&](Timer&) { ++fired; });
    loop->addTimer(timer, {std::string(RunLoop::CommonModes)});
    for (int pass = 1; pass <= 5; ++pass) {
        loop->runMode(RunLoop::DefaultMode, now()); // exactly one pass
        EXPECT_EQ(fired, pass);
    }
    // Common modes: it also fires in a mode added to the common set.
    loop->addCommonMode("tracking");
    // The timer was added before this mode became common, so membership has to reach items already
    // on the loop.
    loop->runMode("tracking", now());
    EXPECT_EQ(fired, 6);
    // A mode outside the common set leaves the count at 6.
    loop->runMode("private", now());
    EXPECT_EQ(fired, 6);
    timer->invalidate();
}

TEST(RunLoop, FramePacingFiresAnIntervalZeroTimerOncePerFrameOnTheFrameGrid)
{
    VirtualClockScope time;
    auto loop = RunLoop::current();
    loop->setFramePacing(1.0 / 60.0);
    std::vector<Date> fires;
    auto timer = Timer::create(0, true, [&](Timer&) { fires.push_back(now()); });
    loop->addTimer(timer);
    loop->runMode(RunLoop::DefaultMode, now());
    loop->runMode(RunLoop::DefaultMode, now()); // same frame: no second fire
    EXPECT_EQ(fires.size(), 1u);
    loop->advanceVirtualTime(time.clock(), 1.0);
    // One fire per frame: 60 more in a second (the one at its very end may
    // fall a rounding error past it).
    EXPECT_GE(fires.size(), 60u);
    EXPECT_LE(fires.size(), 61u);
    // Starts at the second fire: the first comes at once, wherever the clock stands, and has no
    // predecessor to measure from.
    for (size_t i = 1; i < fires.size(); ++i) {
        double step = fires[i].timeIntervalSince(fires[i - 1]);
        EXPECT_NEAR(step, 1.0 / 60.0, 1e-6);
        // Counts frames from Date(0), so a whole number means the fire lies on an absolute grid
        // and not merely one frame after the previous fire.
        double frames = fires[i].timeIntervalSince(Date(0)) * 60.0;
        EXPECT_NEAR(frames, std::round(frames), 1e-3);
    }
    timer->invalidate();
    // The pacing belongs to the loop, which later tests on this thread use too, so it is switched
    // off again.
    loop->setFramePacing(0);
}

TEST(RunLoop, DefaultModePerformWaitsWhileTheLoopRunsAPrivateMode)
{
    VirtualClockScope time;
    auto main = RunLoop::main();
    std::atomic<bool> ran = false;
    // Joining first guarantees that the task is queued before any pass below, so the private
    // passes skip it because of its mode and not because it came late.
    std::thread([&] { main->perform([&] { ran = true; }, {std::string(RunLoop::DefaultMode)}); }).join();

    main->runMode("private", now());
    main->runMode("private", now());
    EXPECT_FALSE(ran);
    main->runMode(RunLoop::DefaultMode, now());
    EXPECT_TRUE(ran);
}

TEST(RunLoop, PerformAndWaitFromAWorkerReturnsAfterTheMainLoopRanTheTask)
{
    std::atomic<bool> taskRan = false;
    std::atomic<bool> ranBeforeReturn = false;
    std::atomic<bool> ranOnMain = false;
    std::atomic<bool> workerDone = false;
    std::thread worker([&] {
        performOnMainThread(
            [&] {
                std::this_thread::sleep_for(20ms); // a slow task: the worker must still wait for it
                ranOnMain = isMainThread();
                taskRan = true;
            },
            true);
        // Snapshot taken right after the call returns; it is false if the call came back before
        // the slow task finished.
        ranBeforeReturn = taskRan.load();
        workerDone = true;
    });
    // The loop must run before join(): the worker is blocked until this thread executes its task,
    // so joining first would deadlock.
    EXPECT_TRUE(runUntilTrue([&] { return workerDone.load(); }));
    worker.join();
    EXPECT_TRUE(ranBeforeReturn);
    EXPECT_TRUE(ranOnMain);
}

// Only main-loop callbacks touch the events vector, since the helper thread merely posts a task;
// that is why it needs no lock.
TEST(RunLoop, NestedRunInsideAMainLoopTaskDeliversTimersAndPerforms)
{
    auto main = RunLoop::main();
    std::vector<std::string> events;
    main->perform([&] {
        events.push_back("outer begins");
        Timer::scheduled(0.01, false, [&](Timer&) { events.push_back("timer"); });
        std::thread([&] { main->perform([&] { events.push_back("perform"); }); }).detach();
        // Spin the loop re-entrantly until both arrived, as callers waiting
        // for a result do.
        runUntilTrue([&] { return events.size() >= 3; });
        events.push_back("outer ends");
        // Ends the outer run() below, which has no deadline of its own.
        main->stop();
    });
    main->run();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.front(), "outer begins");
    EXPECT_EQ(events.back(), "outer ends");
    // The timer and the posted task race each other, so only their presence between the two outer
    // events is checked, not their order.
    EXPECT_NE(std::find(events.begin(), events.end(), "timer"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "perform"), events.end());
}

TEST(RunLoop, PerformsRunInOrderAndLaterPostsWaitForTheNextPass)
{
    VirtualClockScope time;
    auto loop = RunLoop::current();
    std::vector<int> order;
    loop->perform([&] {
        order.push_back(1);
        // Posted while the pass is already running tasks, so it must wait: the first pass gives 1,
        // 2 and the second adds 3.
        loop->perform([&] { order.push_back(3); });
    });
    loop->perform([&] { order.push_back(2); });
    loop->runMode(RunLoop::DefaultMode, now());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    loop->runMode(RunLoop::DefaultMode, now());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(RunLoop, PerformAfterDelayFollowsTheVirtualClockAndCanBeCancelled)
{
    VirtualClockScope time;
    auto loop = RunLoop::current();
    int ran = 0;
    loop->performAfterDelay(0.5, [&] { ++ran; });
    // Adds 100 rather than 1, so a cancelled call that ran anyway would be told apart from a
    // double run of the first.
    auto cancelled = loop->performAfterDelay(0.5, [&] { ran += 100; });
    cancelled->invalidate();
    // Stops just short of the 0.5 s delay; the next 0.01 s reaches it.
    loop->advanceVirtualTime(time.clock(), 0.49);
    EXPECT_EQ(ran, 0);
    loop->advanceVirtualTime(time.clock(), 0.01);
    EXPECT_EQ(ran, 1);
}

TEST(RunLoop, StopEndsTheInnermostRunOrTheNextOne)
{
    auto loop = RunLoop::current();
    loop->stop(); // not running: the next run returns at once
    EXPECT_EQ(loop->runMode(RunLoop::DefaultMode, Date::distantFuture()), RunLoop::RunResult::Stopped);

    std::vector<std::string> results;
    loop->perform([&] {
        // This stop runs inside the nested run and ends that one only; the outer run needs the
        // second stop() further down.
        loop->perform([&] { loop->stop(); });
        auto inner = loop->runMode(RunLoop::DefaultMode, Date::distantFuture());
        results.push_back(inner == RunLoop::RunResult::Stopped ? "inner stopped" : "inner other");
        loop->stop();
    });
    EXPECT_EQ(loop->runMode(RunLoop::DefaultMode, Date::distantFuture()), RunLoop::RunResult::Stopped);
    EXPECT_EQ(results, (std::vector<std::string>{"inner stopped"}));

    // The loop pointer is captured by value because a detached thread is not tied to this scope.
    std::thread([loop] {
        std::this_thread::sleep_for(10ms);
        loop->stop();
    }).detach();
    EXPECT_EQ(loop->runMode(RunLoop::DefaultMode, now().addingSeconds(30)), RunLoop::RunResult::Stopped);
}

TEST(RunLoop, RunForTimesOutAndReturnAfterSourceHandled)
{
    auto loop = RunLoop::current();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loop->runFor(0.02), RunLoop::RunResult::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);

    loop->perform([] {});
    // The last argument makes the run return once a source was handled, so the queued task ends it
    // long before the 30 s limit.
    EXPECT_EQ(loop->runMode(RunLoop::DefaultMode, now().addingSeconds(30), true), RunLoop::RunResult::HandledSource);
}

TEST(RunLoop, PerformArrivingDuringTheWaitEndsARunThatReturnsAfterHandling)
{
    auto loop = RunLoop::current();
    std::thread([loop] {
        std::this_thread::sleep_for(20ms); // the loop is waiting by then
        loop->perform([] {});
    }).detach();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loop->runMode(RunLoop::DefaultMode, now().addingSeconds(30), true), RunLoop::RunResult::HandledSource);
    // The 10 s bound lies far from both the 20 ms post and the 30 s deadline, so it separates
    // being woken from waiting the run out, even on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(RunLoop, FileDescriptorSourceCallsBackWhenReadable)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto loop = RunLoop::current();
    std::string received;
    auto source = FileDescriptorSource::create(fds[0], POLLIN, [&](short ready) {
        if (!(ready & POLLIN))
            return;
        char buffer[16];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        // Appends only what was read, since a pipe may deliver the word in pieces; the loop stops
        // once all four bytes are there.
        if (n > 0)
            received.append(buffer, static_cast<size_t>(n));
        if (received == "ping")
            loop->stop();
    });
    loop->addSource(source);
    std::thread([&] {
        std::this_thread::sleep_for(10ms);
        ASSERT_EQ(write(fds[1], "ping", 4), 4);
    }).join();
    // The writer has been joined, so the data is already in the pipe; a callback that never comes
    // gives a timeout instead of a hang.
    EXPECT_EQ(loop->runMode(RunLoop::DefaultMode, now().addingSeconds(5)), RunLoop::RunResult::Stopped);
    EXPECT_EQ(received, "ping");

    // Not in a private mode, and gone once invalidated.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop->runMode("private", now());
    EXPECT_EQ(received, "ping");
    // The byte "x" is still unread, so the descriptor stays readable and a source that was still
    // active would turn the result into "pingx" in the next pass.
    source->invalidate();
    loop->runMode(RunLoop::DefaultMode, now());
    EXPECT_EQ(received, "ping");
    // Closed only after the source is invalidated and the loop has made a pass without it.
    close(fds[0]);
    close(fds[1]);
}

}
}
