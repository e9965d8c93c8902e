/*
 * Exercises the watching with a scripted evaluator, then the kernel's answers for loopback, and
 * last the all-zero address in a child process that has no outside network. Answers to a scheduled
 * target arrive through the run loop, so the tests keep it running while they wait. The scripted
 * evaluator is process-wide and has to be taken back before its test ends.
 */
#include "os/services/NetworkReachability.h"

#include "os/core/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace os {
namespace {

// The child's exit status when it cannot have a network of its own.
constexpr int NoNamespace = 77;

bool runUntil(const std::function<bool()>& done)
{
    return RunLoop::current()->runUntilCondition(done, 20);
}

TEST(NetworkReachability, FlagChangesReachTheCallbackOnTheRunLoop)
{
    // Atomic because the evaluator reads it on worker threads while the test changes it.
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
    // A target follows one loop at a time, so a second scheduling is refused and the first stays
    // in force.
    EXPECT_FALSE(target->scheduleWithRunLoop(RunLoop::current(), std::string(RunLoop::DefaultMode)));
    ASSERT_TRUE(runUntil([&] { return seen.size() == 1; }));

    struct Step {
        uint32_t flags;
        size_t calls; // a notice that changes nothing calls nobody
    };
    // The first answer has already made one call. Going to 0 makes the second, the repeated 0 adds
    // none, and the last two steps change the flags and bring the count to 3 and 4.
    for (Step step : {Step{0, 2}, Step{0, 2}, Step{ReachabilityReachable | ReachabilityConnectionRequired, 3},
             Step{ReachabilityReachable, 4}}) {
        fake = step.flags;
        NetworkReachability::networkChangedForTesting();
        ASSERT_TRUE(runUntil([&] { return seen.size() == step.calls; }));
        // For the repeated step the condition above holds at once, before its lookup has come
        // back. This extra time lets an unwanted call arrive and be counted.
        RunLoop::current()->runFor(0.05);
        EXPECT_EQ(seen.size(), step.calls);
        EXPECT_EQ(seen.back(), step.flags);
    }

    ASSERT_TRUE(target->unscheduleFromRunLoop());
    // Differs from the last reported flags, so a call that slipped through after unscheduling
    // would raise the count to 5.
    fake = 0;
    NetworkReachability::networkChangedForTesting();
    RunLoop::current()->runFor(0.1);
    EXPECT_EQ(seen.size(), 4u);
    // The evaluator refers to local variables of this test and must not outlive them.
    NetworkReachability::setEvaluatorForTesting(nullptr);
}

TEST(NetworkReachability, KernelReportsLoopbackReachable)
{
    for (const char* host : {"127.0.0.1", "localhost"}) {
        uint32_t flags = 0;
        ASSERT_TRUE(NetworkReachability::withName(host)->flags(flags));
        EXPECT_EQ(flags, ReachabilityReachable) << host;
    }
    // Names under "invalid" are reserved and do not resolve; a failed lookup gives 0, just like a
    // missing route.
    EXPECT_EQ(NetworkReachability::kernelFlags("no-such-host.invalid"), 0u);

    // The same answer through the whole scheduled path: it must come from scheduling alone, with
    // no change in the network.
    auto target = NetworkReachability::withName("127.0.0.1");
    std::optional<uint32_t> reported;
    target->setCallback([&](NetworkReachability&, uint32_t flags) { reported = flags; });
    ASSERT_TRUE(target->scheduleWithRunLoop(RunLoop::current(), std::string(RunLoop::DefaultMode)));
    ASSERT_TRUE(runUntil([&] { return reported.has_value(); }));
    EXPECT_EQ(*reported, ReachabilityReachable);
}

// A process in a network namespace of its own has only the loopback link:
// this machine answers, the network as a whole does not.
TEST(NetworkReachability, TheZeroAddressStandsForTheNetwork)
{
    // The namespace is changed in a child, so the other tests keep the machine's real network.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0)
            _exit(NoNamespace);
        int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ifreq loopback{};
        std::strcpy(loopback.ifr_name, "lo");
        loopback.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
        if (fd < 0 || ioctl(fd, SIOCSIFFLAGS, &loopback) != 0)
            _exit(NoNamespace);
        bool loopbackOnly = NetworkReachability::kernelFlags("127.0.0.1") == ReachabilityReachable &&
            NetworkReachability::kernelFlags("0.0.0.0") == 0;
        // Leaves without the exit handlers copied from the parent. The status is the only report:
        // 0 for the expected answers, 1 for wrong ones, 77 for no namespace.
        _exit(loopbackOnly ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == NoNamespace)
        GTEST_SKIP() << "no network namespace of its own without privileges";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "0.0.0.0 counted as reachable without a network";
}

} // namespace
} // namespace os
