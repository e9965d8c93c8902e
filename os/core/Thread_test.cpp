#include "os/core/Thread.h"

#include "os/core/Clock.h"
#include "os/core/RecursiveLock.h"

#include <atomic>
#include <chrono>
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
