#include "os/ui/TerminationSignals.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <unistd.h>

namespace os {
namespace {

// A signal sent from another thread while the main loop waits with nothing
// to do reaches the callback on the main thread, which can end the run.
TEST(TerminationSignalsTest, ASignalWakesTheIdleMainLoopAndIsHandledOnItsThread)
{
    for (int number : {SIGINT, SIGTERM}) {
        int received = 0;
        bool onMainThread = false;
        auto signals = TerminationSignals::install([&](int signalNumber) {
            received = signalNumber;
            onMainThread = RunLoop::main()->isCurrent();
            RunLoop::main()->stop();
        });
        ASSERT_TRUE(signals);
        std::thread sender([number] { ::kill(getpid(), number); });
        const auto result = RunLoop::main()->runFor(60);
        sender.join();
        EXPECT_EQ(result, RunLoop::RunResult::Stopped) << strsignal(number);
        EXPECT_EQ(received, number);
        EXPECT_TRUE(onMainThread);
    }
}

// The first signal is the application's to handle; a second one before the
// process ended takes the default action: the process ends by it.
TEST(TerminationSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto signals = TerminationSignals::install([](int) {});
            ::raise(SIGINT);
            ::raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_EQ(TerminationSignals::exitStatusFor(SIGINT), 130);
    EXPECT_EQ(TerminationSignals::exitStatusFor(SIGTERM), 143);
}

} // namespace
} // namespace os
