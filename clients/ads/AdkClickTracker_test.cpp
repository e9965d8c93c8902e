/*
 * Runs real trackers against a loopback server, turning the main run loop until each tracking
 * ends, and compares the delegate's reports, the requests the server saw and the values left in
 * the shared statistics. The fixture puts the process-wide state back after each test, since
 * statistics, user defaults and the background task switch outlive a single tracker. Two tests
 * drive a tracker directly; the other two go through a collection and watch its tracker count or
 * the order of counting and fetching.
 */
#include "clients/ads/AdkClickTracker.h"
#include "clients/ads/AdkClickTrackerCollection.h"
#include "clients/ads/AdkStatistics.h"

#include "os/core/RunLoop.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using test_support::LoopbackServer;
using test_support::Reply;

class Reports : public AdkClickTrackerDelegate {
public:
    void trackerDidRedirect(AdkClickTracker&, const std::optional<os::Url>& destination) override
    {
        // A missing destination becomes "none", so it shows up as a mismatch in the comparison
        // instead of being dereferenced.
        entries.push_back("success " + (destination ? destination->string() : std::string("none")));
    }
    void trackerDidFailWithError(AdkClickTracker&, const std::optional<os::Error>&) override
    {
        entries.push_back("failure");
    }
    std::vector<std::string> entries;
};

class AdkClickTrackerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The shared statistics hold the standard defaults: let them go first.
        AdkStatistics::releaseSharedStatistics();
        os::UserDefaults::resetStandard();
        AdkClickTracker::setBackgroundTasksOfferedForTesting(true);
    }
    os::TemporaryHome home;
    LoopbackServer server;
    Reports reports;
};

TEST_F(AdkClickTrackerTest, RedirectsEndInOneReport)
{
    server.on("GET", "/x/abc/def/click", Reply::redirect(302, server.url("/landing")));
    server.on("GET", "/landing", Reply::ok("landed"));
    server.on("GET", "/x/store/app/go", Reply::redirect(302, "zz://store/app"));

    // Started before any tracking, because the last check reads a value recorded in this timing.
    AdkStatistics::sharedStatistics().startTimingNamed("pcl");
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"/x/abc/def/click", "success " + server.url("/landing")},
        {"/x/store/app/go", "success zz://store/app"},
    };
    for (const Case& c : cases) {
        reports.entries.clear();
        AdkClickTracker tracker;
        tracker.setDelegate(&reports);
        tracker.trackURL(*os::Url::parse(server.url(c.path)));
        EXPECT_NE(tracker.backgroundTask(), os::InvalidBackgroundTask);
        ASSERT_TRUE(test_support::runLoopUntil([&] { return tracker.hasTracked(); })) << c.path;
        // A later stop of the refused redirect is not reported.
        os::RunLoop::main()->runFor(0.05);
        EXPECT_EQ(reports.entries, std::vector<std::string>{c.expected}) << c.path;
        // Skips the 8 characters of "success " to leave the bare URL; for the store case that is
        // the refused link itself.
        EXPECT_EQ(tracker.trackingURL()->string(), c.expected.substr(8));
        EXPECT_EQ(tracker.backgroundTask(), os::InvalidBackgroundTask);
    }
    // Nothing was fetched from the store's link; the statistics record the
    // first URL of each tracking.
    EXPECT_EQ(server.requestCount(), 3u);
    // The second tracking ran last, so its value stands: the two middle segments of
    // /x/store/app/go.
    EXPECT_EQ(AdkStatistics::sharedStatistics().timingNamed("pcl")->valueForKey("pit")->asString(), "store/app");
}

TEST_F(AdkClickTrackerTest, FailuresAreReportedOnce)
{
    server.on("GET", "/gone", Reply::text(404, "gone"));
    // Without background tasks the running tracker counts in activeTrackings(), which must turn
    // true at the start and false again by the report.
    AdkClickTracker::setBackgroundTasksOfferedForTesting(false);
    AdkClickTracker tracker;
    tracker.setDelegate(&reports);
    tracker.trackURL(*os::Url::parse(server.url("/gone")));
    EXPECT_TRUE(AdkClickTracker::activeTrackings());
    ASSERT_TRUE(test_support::runLoopUntil([&] { return tracker.hasTracked(); }));
    EXPECT_EQ(reports.entries, std::vector<std::string>{"failure"});
    EXPECT_FALSE(AdkClickTracker::activeTrackings());
}

TEST_F(AdkClickTrackerTest, CollectionTracksTextAndURLsAndLetsFinishedOnesGo)
{
    server.on("GET", "/a", Reply::ok());
    server.on("GET", "/b", Reply::ok());
    AdkClickTrackerCollection collection;
    // Of the four items only the first two start a tracker: 7 is not a string and the last text
    // does not parse as a URL.
    collection.trackURLs(
        {os::Value(server.url("/a")), *os::Url::parse(server.url("/b")), os::Value(7), os::Value("no url at all")});
    EXPECT_EQ(collection.trackerCount(), 2u);
    ASSERT_TRUE(test_support::runLoopUntil([&] { return server.requestCount() >= 2; }));
    // The count falls a turn after the reports, so it is waited for and not checked at once.
    ASSERT_TRUE(test_support::runLoopUntil([&] { return collection.trackerCount() == 0; }));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(AdkClickTrackerTest, AClickIsCountedBeforeItsURLIsFetched)
{
    // Makes the test server's host the click domain for the length of this test.
    test_support::EnvironmentScope clickDomain{"VESPERINE_AD_CLICK_DOMAIN", "127.0.0.1"};
    server.on("GET", "/aclk", Reply::ok());
    AdkClickTrackerCollection collection;
    collection.trackURL(*os::Url::parse(server.url("/aclk?ai=A1&sa=L")), true);
    collection.trackURL(*os::Url::parse(server.url("/aclk?ai=B2")), false);
    ASSERT_TRUE(test_support::runLoopUntil([&] { return server.requestCount() >= 2; }));
    std::vector<std::string> targets;
    for (const test_support::RecordedRequest& request : server.requests())
        targets.push_back(request.target);
    // Both trackings run at the same time and may arrive in either order, so the targets are
    // sorted before comparing.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/aclk?ai=A1&sa=L", "/aclk?ai=B2"}));
    AdkStatistics& statistics = AdkStatistics::sharedStatistics();
    // Two URLs were fetched but only the first asked for the spam signals, so the count is 1 and
    // the recorded value is that URL's ai parameter, A1.
    EXPECT_EQ(statistics.core().numberForKey("pcc")->toInteger(), 1);
    EXPECT_EQ(statistics.timingNamed("pcl")->valueForKey("pai")->asString(), "A1");
}

}
