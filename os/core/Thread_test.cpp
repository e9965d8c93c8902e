#include "os/core/Thread.h"

#include "os/core/Clock.h"
#include "os/core/RecursiveLock.h"
#include "os/core/reused_stack_thread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace os {
namespace {

using namespace std::chrono_literals;

TEST(Thread, IdentityIsOneObjectPerThread)
{
    EXPECT_TRUE(isMainThread());
    EXPECT_EQ(Thread::current(), Thread::main());
    EXPECT_TRUE(Thread::current()->isMainThread());
    EXPECT_EQ(RunLoop::current(), RunLoop::main());

    std::shared_ptr<Thread> seen, seenAgain;
    bool workerIsMain = true;
    std::thread([&] {
        seen = Thread::current();
        seenAgain = Thread::current();
        workerIsMain = isMainThread();
    }).join();
    EXPECT_EQ(seen, seenAgain);
    EXPECT_NE(seen, Thread::main());
    EXPECT_FALSE(workerIsMain);
    EXPECT_TRUE(seen->isFinished());
}

TEST(Thread, DetachedThreadTakesPerformsOnItsRunLoop)
{
    std::promise<std::string> answer;
    std::atomic<bool> quit = false;
    auto worker = detachThread(
        [&] {
            while (!quit)
                RunLoop::current()->runFor(0.01);
        },
        "loader");
    EXPECT_EQ(worker->name(), "loader");
    EXPECT_FALSE(worker->isMainThread());

    EXPECT_TRUE(performOnThread(
        worker, [&] { answer.set_value(Thread::current()->name()); }, false));
    EXPECT_EQ(answer.get_future().get(), "loader");

    std::shared_ptr<Thread> ranOn;
    EXPECT_TRUE(performOnThread(
        worker, [&] { ranOn = Thread::current(); }, true));
    EXPECT_EQ(ranOn, worker);

    quit = true;
    while (!worker->isFinished())
        std::this_thread::sleep_for(1ms);
    bool ran = false;
    EXPECT_FALSE(performOnThread(
        worker, [&] { ran = true; }, true)); // dropped, does not hang
    EXPECT_FALSE(ran);
}

// The application's end waits for detached threads: while one is still in
// its body the wait gives up after its limit, and it returns as soon as
// the body (and what it holds) is done.
TEST(Thread, WaitForDetachedThreadsWaitsForTheBodiesToReturn)
{
    ASSERT_TRUE(waitForDetachedThreads(5s)); // threads of the tests before
    std::promise<void> release;
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> heldByBody = held;
    detachThread([gate = release.get_future().share(), held = std::move(held)] { gate.wait(); });
    EXPECT_FALSE(waitForDetachedThreads(20ms));
    release.set_value();
    EXPECT_TRUE(waitForDetachedThreads(5s));
    EXPECT_TRUE(heldByBody.expired());
}

// Threads on reused stacks: two at once run on stacks of their own; a later
// one runs on the stack of one that has ended; all count as detached
// threads, and each handle names the thread that runs the body.
TEST(Thread, ThreadsOnReusedStacksTakeOnlyTheStacksOfEndedThreads)
{
    ASSERT_TRUE(waitForDetachedThreads(5s));
    struct Run {
        std::promise<void> release;
        std::promise<std::pair<uintptr_t, std::shared_ptr<Thread>>> seen;
        std::shared_ptr<Thread> handle;
    };
    const auto start = [](Run& run) {
        run.handle = detachThreadOnReusedStack(
            [&run, gate = run.release.get_future().share()] {
                const int local = 0;
                run.seen.set_value({reinterpret_cast<uintptr_t>(&local), Thread::current()});
                gate.wait();
            },
            "reused");
        auto [address, thread] = run.seen.get_future().get();
        EXPECT_EQ(thread, run.handle);
        EXPECT_EQ(thread->name(), "reused");
        return address;
    };
    const auto apart = [](uintptr_t a, uintptr_t b) { return (a > b ? a - b : b - a) > (1u << 20); };

    Run first, second;
    const uintptr_t a = start(first);
    const uintptr_t b = start(second);
    EXPECT_TRUE(apart(a, b)); // both alive: two stacks
    EXPECT_FALSE(waitForDetachedThreads(20ms));
    first.release.set_value();
    second.release.set_value();
    ASSERT_TRUE(waitForDetachedThreads(5s));

    Run third;
    const uintptr_t c = start(third);
    EXPECT_TRUE(!apart(c, a) || !apart(c, b)); // on one of the stacks before
    third.release.set_value();
    EXPECT_TRUE(waitForDetachedThreads(5s));
}

TEST(Thread, PerformOnMainThreadFromTheMainThreadRunsAtOnceWhenWaiting)
{
    bool ran = false;
    performOnMainThread([&] { ran = true; }, true);
    EXPECT_TRUE(ran);
    bool later = false;
    performOnMainThread([&] { later = true; }, false);
    EXPECT_FALSE(later);
    RunLoop::main()->runMode(RunLoop::DefaultMode, now());
    EXPECT_TRUE(later);
}

TEST(RecursiveLock, OwnerRelocksOthersCannotTryLock)
{
    RecursiveLock lock;
    std::lock_guard outer(lock);
    ASSERT_TRUE(lock.tryLock());
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = lock.tryLock(); }).join();
    EXPECT_FALSE(otherGotIt);
    lock.unlock();
}

}
}
