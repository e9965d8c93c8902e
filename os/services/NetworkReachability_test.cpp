#include "os/services/NetworkReachability.h"

#include "os/core/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace os {
namespace {

bool runUntil(const std::function<bool()>& done)
{
    return RunLoop::current()->runUntilCondition(done, 20);
}

TEST(NetworkReachability, FlagChangesReachTheCallbackOnTheRunLoop)
{
    std::atomic<uint32_t> fake = ReachabilityReachable;
    NetworkReachability::setEvaluatorForTesting([&](const std::string& host) {
        EXPECT_EQ(host, "accounts.example.test");
        return fake.load();
    });
    auto target = NetworkReachability::withName("accounts.example.test");
    std::vector<uint32_t> seen;
    target->setCallback([&](NetworkReachability& reported, uint32_t flags) {
        EXPECT_EQ(&reported, target.get());
        EXPECT_TRUE(RunLoop::current()->isCurrent());
        seen.push_back(flags);
    });
    ASSERT_TRUE(target->scheduleWithRunLoop(RunLoop::current(), std::string(RunLoop::DefaultMode)));
    EXPECT_FALSE(target->scheduleWithRunLoop(RunLoop::current(), std::string(RunLoop::DefaultMode)));
    ASSERT_TRUE(runUntil([&] { return seen.size() == 1; }));

    struct Step {
        uint32_t flags;
        size_t calls; // a notice that changes nothing calls nobody
    };
    for (Step step : {Step{0, 2}, Step{0, 2}, Step{ReachabilityReachable | ReachabilityConnectionRequired, 3},
             Step{ReachabilityReachable, 4}}) {
        fake = step.flags;
        NetworkReachability::networkChangedForTesting();
        ASSERT_TRUE(runUntil([&] { return seen.size() == step.calls; }));
        RunLoop::current()->runFor(0.05);
        EXPECT_EQ(seen.size(), step.calls);
        EXPECT_EQ(seen.back(), step.flags);
    }

    ASSERT_TRUE(target->unscheduleFromRunLoop());
    fake = 0;
    NetworkReachability::networkChangedForTesting();
    RunLoop::current()->runFor(0.1);
    EXPECT_EQ(seen.size(), 4u);
    NetworkReachability::setEvaluatorForTesting(nullptr);
}

TEST(NetworkReachability, KernelReportsLoopbackReachable)
{
    for (const char* host : {"127.0.0.1", "localhost"}) {
        uint32_t flags = 0;
        ASSERT_TRUE(NetworkReachability::withName(host)->flags(flags));
        EXPECT_EQ(flags, ReachabilityReachable) << host;
    }
    EXPECT_EQ(NetworkReachability::kernelFlags("no-such-host.invalid"), 0u);

    auto target = NetworkReachability::withName("127.0.0.1");
    std::optional<uint32_t> reported;
    target->setCallback([&](NetworkReachability&, uint32_t flags) { reported = flags; });
    ASSERT_TRUE(target->scheduleWithRunLoop(RunLoop::current(), std::string(RunLoop::DefaultMode)));
    ASSERT_TRUE(runUntil([&] { return reported.has_value(); }));
    EXPECT_EQ(*reported, ReachabilityReachable);
}

} // namespace
} // namespace os
