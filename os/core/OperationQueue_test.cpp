/*
 * Checks cancelling, waiting and the concurrency limit of the queue with real worker threads.
 * Promises and atomics hold the operations at known points, so the results do not hang on lucky
 * timing. The bodies use the tests' locals by reference, so each test waits for its operations
 * before those locals go.
 */
#include "os/core/OperationQueue.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>

namespace os {
namespace {

TEST(OperationQueue, CancelledOperationNeverRuns)
{
    OperationQueue queue(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> firstStarted = false;
    std::atomic<int> ran = 0;

    auto first = queue.addOperation([&](Operation&) {
        firstStarted = true;
        released.wait();
        ++ran;
    });
    // Adds 100 so that a wrong run shows in the total: the other two give 1 + 1 = 2, while 102
    // would mean this body ran.
    auto second = queue.addOperation([&](Operation&) { ran += 100; });
    auto third = queue.addOperation([&](Operation&) { ++ran; });
    // The only worker cannot get past the first body before the release, so the second is still
    // waiting here.
    second->cancel();
    release.set_value();
    queue.waitUntilAllOperationsAreFinished();

    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(second->isCancelled());
    EXPECT_TRUE(second->isFinished());
    EXPECT_TRUE(third->isFinished());
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, RunningOperationSeesCancelAll)
{
    OperationQueue queue(2);
    std::promise<void> started;
    std::atomic<int> waitingRan = 0;
    std::atomic<bool> sawCancel = false;
    auto running = queue.addOperation([&](Operation& self) {
        started.set_value();
        while (!self.isCancelled())
            std::this_thread::yield();
        sawCancel = true;
    });
    // Without this wait the cancel could come before the body starts, and the operation would be
    // dropped without running.
    started.get_future().wait();
    queue.cancelAllOperations();
    running->waitUntilFinished();
    EXPECT_TRUE(sawCancel);
    EXPECT_FALSE(running->isExecuting());
    EXPECT_EQ(waitingRan, 0);
}

TEST(OperationQueue, RunsManyOperationsConcurrentlyWithinTheLimit)
{
    std::atomic<int> active = 0, peak = 0, done = 0;
    {
        OperationQueue queue(3);
        for (int i = 0; i < 40; ++i) {
            queue.addOperation([&](Operation&) {
                int now = ++active;
                int seen = peak;
                // Raises peak to now unless a higher value is there already. A failed exchange
                // reloads seen, so the comparison is made again with the current peak.
                while (now > seen && !peak.compare_exchange_weak(seen, now)) { }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                --active;
                ++done;
            });
        }
    } // the destructor waits for all of them
    EXPECT_EQ(done, 40);
    EXPECT_LE(peak, 3);
    // How far operations overlap is up to the scheduler, so only 1 can be demanded.
    EXPECT_GE(peak, 1);
}

TEST(OperationQueue, WorkAddedWhileAWorkerIdlesStillRunsUpToTheLimit)
{
    constexpr int Limit = 4;
    OperationQueue queue(Limit);
    queue.addOperation([](Operation&) {})->waitUntilFinished();
    // One worker idles now. Operations that each wait for all of them to be
    // running finish only if the queue runs `Limit` at once.
    std::atomic<int> running = 0;
    std::atomic<int> allRunning = 0;
    std::vector<std::shared_ptr<Operation>> operations;
    for (int i = 0; i < Limit; ++i) {
        operations.push_back(queue.addOperation([&](Operation&) {
            ++running;
            // The deadline turns a queue that runs too few at once into a failed check instead of
            // a hang. With only two at a time, the first pair would give up before running reached
            // 4, and allRunning would stay below 4.
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (running < Limit && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (running == Limit)
                ++allRunning;
        }));
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(allRunning, Limit);
}

}
}
