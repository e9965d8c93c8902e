/*
 * Tests the network checker in two ways: with flags passed straight to it, and with a real
 * reachability target whose answers come from a fake evaluator. The fixture's `flags` is what the
 * evaluator answers and `hosts` records which hosts it was asked about. Tests change `flags`,
 * announce a network change and run the main loop until the checker's report count shows that the
 * news has arrived.
 */
#include "clients/ads/AdkNetworkChecker.h"

#include "os/core/Thread.h"
#include "tests/support/run_loop_wait.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

class AdkNetworkCheckerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The evaluator may run on another thread than the test, so `hosts` is locked and `flags`
        // is atomic. It captures the fixture, so TearDown has to remove it.
        os::NetworkReachability::setEvaluatorForTesting([this](const std::string& host) {
            std::lock_guard lock(mutex);
            hosts.push_back(host);
            return flags.load();
        });
    }
    void TearDown() override { os::NetworkReachability::setEvaluatorForTesting(nullptr); }

    static bool waitForReports(const AdkNetworkChecker& checker, uint32_t count)
    {
        return test_support::runLoopUntil([&] { return checker.changeCount() >= count; });
    }

    std::atomic<uint32_t> flags = os::ReachabilityReachable;
    std::mutex mutex;
    std::vector<std::string> hosts;
};

TEST_F(AdkNetworkCheckerTest, TypesFromReportedFlags)
{
    struct Case {
        uint32_t flags;
        int32_t type;
        std::optional<std::string> text;
    };
    // The last case is cellular without being reachable, which has to count as not reachable.
    const Case cases[] = {
        {os::ReachabilityReachable, 2, "wi"},
        {os::ReachabilityReachable | os::ReachabilityIsWWAN, 3, "ed"},
        {0, 1, std::nullopt},
        {os::ReachabilityIsWWAN | os::ReachabilityConnectionRequired, 1, std::nullopt},
    };
    AdkNetworkChecker checker;
    EXPECT_EQ(checker.networkType(), 0);
    EXPECT_FALSE(checker.networkTypeString());
    for (const Case& c : cases) {
        checker.setNetworkTypeFromFlags(c.flags);
        EXPECT_EQ(checker.networkType(), c.type) << c.flags;
        EXPECT_EQ(checker.networkTypeString(), c.text) << c.flags;
    }
    // The checker was never enabled, so only the four direct calls are counted.
    EXPECT_EQ(checker.changeCount(), 4u);
}

TEST_F(AdkNetworkCheckerTest, WatchesOneTargetOnTheMainLoop)
{
    AdkNetworkChecker checker;
    checker.setEnabled(true);
    // Repeated starts must not add a second target, which would show below as extra reports.
    checker.setEnabled(true);
    checker.startNetworkChecking();
    EXPECT_TRUE(checker.isEnabled());
    // Still unknown: the first report arrives through the main loop, which has not run yet.
    EXPECT_EQ(checker.networkType(), 0);
    ASSERT_TRUE(waitForReports(checker, 1));
    EXPECT_EQ(checker.networkType(), 2);

    flags = 0;
    os::NetworkReachability::networkChangedForTesting();
    ASSERT_TRUE(waitForReports(checker, 2));
    EXPECT_EQ(checker.networkType(), 1);
    // One target: one report per change, all for the configured host.
    test_support::runLoopUntil([] { return false; }, 0.05);
    EXPECT_EQ(checker.changeCount(), 2u);
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(hosts.front(), AdkNetworkChecker::DefaultHost);
    }

    checker.setEnabled(false);
    EXPECT_FALSE(checker.isEnabled());
    EXPECT_EQ(checker.networkType(), 0);
    flags = os::ReachabilityReachable;
    checker.setEnabled(true);
    EXPECT_EQ(checker.networkType(), 0);
    // Stopping resets the type but not the count, so the first report after enabling again is the
    // third.
    ASSERT_TRUE(waitForReports(checker, 3));
    EXPECT_EQ(checker.networkType(), 2);
}

}
