/*
 * Tests mediation from the request to the pings that reach a loopback server. MediationPingsTest
 * provides the server and fresh shared state; MediationRunsTest adds a manager, a recording
 * delegate, a virtual clock and a fake adapter that acts by publisher id: "deliver" answers with
 * an ad, "fail" and "fail1" with errors, "silent" not at all. Time-outs are reached by advancing
 * the virtual clock, while pings are real requests and have to be waited for. Most checks compare
 * the delegate's events, the ads asked for and the ping targets.
 */
#include "clients/ads/mediation/AdkMAdManager.h"

#include "clients/ads/AdkClickTrackerCollection.h"
#include "clients/ads/AdkMSharedContext.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/Adk_PvJSON.h"
#include "clients/ads/mediation/AdkMAdNetworkConnectorImpl.h"
#include "clients/ads/mediation/mediation_fakes_test.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using mediation_test::Banner;
using mediation_test::FakeAdapter;
using test_support::LoopbackServer;
using test_support::Reply;
using Strings = std::vector<std::string>;

// A fresh home, the ping host on a loopback server that answers every GET,
// and sequence numbers from 1.
class MediationPingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AdkMSharedContext::releaseSharedInstance();
        server.on("GET", "*", [](const test_support::RecordedRequest&) { return Reply::ok(); });
    }
    void TearDown() override
    {
        // Lets fetches under way finish before the shared objects are released and the server goes
        // with the fixture.
        test_support::runLoopUntil([] { return AdkClickTrackerCollection::sharedInstance().trackerCount() == 0; });
        AdkMSharedContext::releaseSharedInstance();
        AdkStatistics::releaseSharedStatistics();
        os::UserDefaults::resetStandard();
    }

    // The targets of the requests, in the order of their sequence numbers.
    std::vector<std::string> pings(size_t count)
    {
        EXPECT_TRUE(test_support::runLoopUntil([&] { return server.requestCount() >= count; }));
        // Keeps the loop turning a little longer, so that a ping beyond the expected count can
        // arrive and make the comparison fail.
        test_support::runLoopUntil([] { return false; }, 0.02);
        std::vector<std::string> targets;
        for (const test_support::RecordedRequest& request : server.requests())
            targets.push_back(request.target);
        // Requests may arrive out of order. The text from "seq_num=" onwards is compared, which is
        // enough for the single-digit numbers used here; each target must contain it, as substr
        // throws for a position past the end.
        std::sort(targets.begin(), targets.end(), [](const std::string& a, const std::string& b) {
            return a.substr(a.find("seq_num=")) < b.substr(b.find("seq_num="));
        });
        return targets;
    }

    // No further request arrives within a short real-time wait.
    void expectNoMoreRequestsThan(size_t count)
    {
        // The condition never holds, so the loop runs for the full 0.15 seconds.
        test_support::runLoopUntil([] { return false; }, 0.15);
        EXPECT_EQ(server.requestCount(), count);
    }

    // The manager takes the session id from AdkMSharedContext, the tests from the statistics, so
    // the expected targets rely on both being the same.
    std::string session() const { return std::to_string(AdkStatistics::sharedStatistics().sessionId()); }

    os::TemporaryHome home;
    LoopbackServer server;
    // Must follow server, whose URL it reads: members are built in the order of declaration.
    test_support::EnvironmentScope pingHost{"VESPERINE_AD_MEDIATION_PING_HOST", server.url("")};
};

TEST_F(MediationPingsTest, TemplatesTakeNumbersInOrder)
{
    AdkMPingValues values;
    values.appKey = "a19c4e07b2d5f68";
    // No list: the built-in template; a number between two templates is
    // skipped and takes no number; an empty list sends nothing.
    AdkMAdManager::pingMediationUrls(std::nullopt, AdkMUtilities::noFillTemplate(), values);
    AdkMAdManager::pingMediationUrls(
        os::Array{server.url("/a?seq_num=@gw_seqnum@"), 7, server.url("/b?seq_num=@gw_seqnum@")}, std::nullopt, values);
    AdkMAdManager::pingMediationUrls(os::Array{}, AdkMUtilities::noFillTemplate(), values);
    AdkMAdManager::pingMediationUrls(os::Array{"no url @gw_seqnum@"}, std::nullopt, values);
    // Four calls make three requests: number 1 for the built-in template, 2 and 3 for /a and /b.
    // The values hold no exit codes or durations, so aec and adt keep their placeholders.
    EXPECT_EQ(pings(3),
        (std::vector<std::string>{"/nofill?ad_loc=a19c4e07b2d5f68&qdata=&js=adk-sdk-i-v6.1.5&session_id=" + session() +
                "&seq_num=1&aec=@gw_aec@&adt=@gw_adt@",
            "/a?seq_num=2", "/b?seq_num=3"}));
    // The template that made no URL took number 4.
    EXPECT_EQ(AdkMSharedContext::sharedInstance().getSeqNumAndIncrement(), "5");
}

}

namespace {

// Runs on a virtual clock: a manager, a recording delegate and the fake
// adapter registered.
class MediationRunsTest : public MediationPingsTest {
protected:
    void SetUp() override
    {
        MediationPingsTest::SetUp();
        FakeAdapter::registerFake();
        manager = std::make_unique<AdkMAdManager>();
        manager->setDelegate(&delegate);
    }
    void TearDown() override
    {
        manager.reset();
        // The manager lets its connectors go on a later run-loop turn, so one turn has to pass
        // before no adapter may be left.
        os::RunLoop::main()->runFor(0);
        EXPECT_TRUE(FakeAdapter::live().empty());
        FakeAdapter::unregisterFake();
        MediationPingsTest::TearDown();
    }

    static std::shared_ptr<AdkMConfig> config(const std::string& json)
    {
        std::optional<os::Value> value = Adk_PvJSON().objectWithString(json);
        EXPECT_TRUE(value && value->isDictionary()) << json;
        os::Error error;
        std::shared_ptr<AdkMConfig> parsed = AdkMConfig::withAppKey("a19c4e07b2d5f68", value->asDictionary(), &error);
        EXPECT_TRUE(parsed) << error.description();
        return parsed;
    }
    // A configuration of networks "n1", "n2", ... with these publisher ids.
    static std::shared_ptr<AdkMConfig> networks(const Strings& pubIds, const std::string& extra = "")
    {
        // For "fail" and "deliver" this gives n1 with data "fail" and n2 with data "deliver", both
        // served by the adapter "Fake". The extra text goes in front as further top-level members,
        // followed by a comma only when there is some.
        std::string json = "{" + extra + (extra.empty() ? "" : ", ") + R"("ad_networks": [)";
        for (size_t i = 0; i < pubIds.size(); ++i) {
            json += std::string(i ? ", " : "") + R"({"id": "n)" + std::to_string(i + 1) + R"(", "data": ")" +
                pubIds[i] + R"(", "adapters": ["Fake"]})";
        }
        return config(json + "]}");
    }

    // The ads asked for, in order ("banner <pubid>", "interstitial <pubid>").
    static Strings asked()
    {
        Strings requests;
        // The fake records stops, presentations and resizes in the same list; only requests for
        // ads are kept.
        for (const std::string& request : FakeAdapter::requests()) {
            if (request.starts_with("banner ") || request.starts_with("interstitial "))
                requests.push_back(request);
        }
        return requests;
    }
    static bool stopped(const std::string& pubId)
    {
        const Strings& requests = FakeAdapter::requests();
        return std::find(requests.begin(), requests.end(), "stop " + pubId) != requests.end();
    }

    // Runs the timers that fall due on the way, so a time-out of 2500 ms costs no real waiting.
    void advance(double seconds) { os::RunLoop::main()->advanceVirtualTime(clock.clock(), seconds); }

    os::VirtualClockScope clock;
    mediation_test::RecordingDelegate delegate;
    std::unique_ptr<AdkMAdManager> manager;
};

TEST_F(MediationRunsTest, NetworksAreAskedInTurnUntilOneDelivers)
{
    manager->mediateForAdType(Banner,
        networks({"fail1", "silent", "deliver"}, R"("qdata": "q", "settings": {"ad_network_timeout_millis": 2500})"));
    // The first network fails inside its request, so the second has already been asked when
    // mediateForAdType returns.
    EXPECT_EQ(asked(), (Strings{"banner fail1", "banner silent"}));
    EXPECT_TRUE(manager->isRequesting());
    // One millisecond short of the time-out: nothing may have been reported yet.
    advance(2.499);
    EXPECT_TRUE(delegate.events.empty());
    advance(0.001);
    EXPECT_EQ(asked(), (Strings{"banner fail1", "banner silent", "banner deliver"}));
    EXPECT_TRUE(stopped("silent"));
    EXPECT_EQ(delegate.events, Strings{"ad"});
    EXPECT_FALSE(manager->isRequesting());
    // The lists follow the order of asking: n1 had no fill (code 1, 0 ms), n2 timed out (code 3,
    // 2500 ms), n3 delivered (code 0, 0 ms).
    EXPECT_EQ(pings(1),
        Strings{"/imp?ad_loc=a19c4e07b2d5f68&qdata=q&ad_network_id=n3&js=adk-sdk-i-v6.1.5&session_id=" + session() +
            "&seq_num=1&nr=0&adt=0,2500,0&aec=1,3,0"});
    expectNoMoreRequestsThan(1);
}

TEST_F(MediationRunsTest, RunsWithoutAnAdEndInNoFill)
{
    struct Case {
        std::string json;
        Strings pings;
    };
    // In the last case a and c have no adapter and b fails with an error other than no-fill, which
    // gives 4,2,4. Its qdata "a&b c" must arrive percent-encoded.
    const Case cases[] = {
        {R"({"ad_networks": []})",
            {"/nofill?ad_loc=a19c4e07b2d5f68&qdata=&js=adk-sdk-i-v6.1.5&session_id=<S>&seq_num=1"
             "&aec=@gw_aec@&adt=@gw_adt@"}},
        {R"({"settings": {"nofill_urls": []}, "ad_networks": []})", {}},
        // Networks without a registered adapter are skipped with exit code 4.
        {R"({"ad_networks": [{"id": "a", "adapters": ["Missing"]}, {"id": "b", "data": "fail", "adapters": ["Fake"]},
            {"id": "c", "adapters": ["Missing"]}], "qdata": "a&b c"})",
            {"/nofill?ad_loc=a19c4e07b2d5f68&qdata=a%26b%20c&js=adk-sdk-i-v6.1.5&session_id=<S>&seq_num=1"
             "&aec=4,2,4&adt=0,0,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Makes each case count from 1 again, so the expected targets do not depend on the cases
        // before.
        AdkMSharedContext::releaseSharedInstance();
        server.clearRequests();
        delegate.events.clear();
        manager->mediateForAdType(Banner, config(c.json));
        // The delegate hears of the failure in each case, also where an empty "nofill_urls" list
        // turns the ping off.
        EXPECT_EQ(delegate.events, Strings{"fail 9"});
        EXPECT_FALSE(manager->isRequesting());
        Strings expected = c.pings;
        // The session id is known only at run time, so the table holds a marker that is replaced
        // here.
        for (std::string& ping : expected)
            ping.replace(ping.find("<S>"), 3, session());
        EXPECT_EQ(pings(expected.size()), expected);
        expectNoMoreRequestsThan(expected.size());
        // An empty list took no number.
        if (expected.empty()) {
            EXPECT_EQ(AdkMSharedContext::sharedInstance().getSeqNumAndIncrement(), "1");
        }
    }
    // After a run whose networks were all skipped, the next run is asked.
    delegate.events.clear();
    // This run would never be asked if makeAdRequest left m_requesting set after finding no usable
    // network.
    manager->mediateForAdType(Banner, networks({"deliver"}));
    EXPECT_EQ(delegate.events, Strings{"ad"});
}

TEST_F(MediationRunsTest, LateAnswersAndRepeatedClicks)
{
    manager->mediateForAdType(Banner, networks({"silent"}, R"("settings": {"ad_network_timeout_millis": 1000})"));
    // Fetched while the attempt is still open, to answer after it has timed out.
    FakeAdapter* late = FakeAdapter::forPublisher("silent");
    advance(1);
    EXPECT_EQ(delegate.events, Strings{"fail 9"});
    // Both answers come from a detached connector, so the delegate keeps its single failure.
    late->deliverBanner();
    late->fail(os::Error("x", 1));
    EXPECT_EQ(delegate.events, Strings{"fail 9"});
    EXPECT_EQ(pings(1).at(0).substr(0, 8), "/nofill?");

    server.clearRequests();
    // Numbers start at 1 again: the impression takes 1 and the click 2.
    AdkMSharedContext::releaseSharedInstance();
    manager->mediateForAdType(Banner, networks({"deliver"}, R"("qdata": "a&b c")"));
    FakeAdapter* shown = FakeAdapter::forPublisher("deliver");
    shown->connector.adapterClickDidOccurInBanner(shown, nullptr);
    // A repeated click sends no second ping, while leaving the application is still passed on.
    shown->connector.adapterClickDidOccurInBanner(shown, nullptr);
    shown->connector.adapterWillLeaveApplication(shown);
    Strings sent = pings(2);
    EXPECT_EQ(sent.at(1),
        "/clk?ad_loc=a19c4e07b2d5f68&qdata=a%26b%20c&ad_network_id=n1&js=adk-sdk-i-v6.1.5&session_id=" + session() +
            "&seq_num=2&nr=0");
    expectNoMoreRequestsThan(2);
    EXPECT_EQ(delegate.events, (Strings{"fail 9", "ad", "willLeave"}));
}

TEST_F(MediationRunsTest, TheNetworkOnShowRefreshesByItself)
{
    manager->mediateForAdType(Banner, networks({"deliver", "other"}));
    FakeAdapter* shown = FakeAdapter::forPublisher("deliver");
    // The connector is still in the requesting slot after its first ad, so this one is taken as a
    // refresh, pinged with nr=1, and "other" is not asked.
    shown->deliverBanner();
    EXPECT_EQ(delegate.events, (Strings{"ad", "ad"}));
    Strings sent = pings(2);
    EXPECT_NE(sent.at(0).find("&nr=0&adt=0&aec=0"), std::string::npos) << sent.at(0);
    EXPECT_NE(sent.at(1).find("&seq_num=2&nr=1&"), std::string::npos) << sent.at(1);

    // Its own reload fails: no other network is asked and nothing is
    // reported; its later ads are not passed on any more (the view on show
    // still shows them, so they still count as impressions).
    shown->fail(os::Error("x", 1));
    shown->deliverBanner();
    EXPECT_EQ(delegate.events, (Strings{"ad", "ad"}));
    EXPECT_EQ(asked(), Strings{"banner deliver"});
    // The failed reload emptied the requesting slot only. The connector is still the received one,
    // which is what reportImpressionFromConnector checks.
    EXPECT_NE(pings(3).at(2).find("&seq_num=3&nr=1&"), std::string::npos);
    expectNoMoreRequestsThan(3);
}

TEST_F(MediationRunsTest, TheNetworkOnShowDoesNotDisturbTheNextRun)
{
    manager->mediateForAdType(Banner, networks({"deliver"}));
    FakeAdapter* shown = FakeAdapter::forPublisher("deliver");
    // The first network stays on show as the received connector while this run waits for "silent".
    manager->mediateForAdType(
        Banner, networks({"silent", "deliver"}, R"("settings": {"ad_network_timeout_millis": 3000})"));
    ASSERT_TRUE(manager->isRequesting());
    // Its own new ad is not passed on and leaves the attempt under way and
    // its time-out alone.
    shown->deliverBanner();
    EXPECT_EQ(delegate.events, Strings{"ad"});
    EXPECT_TRUE(manager->isRequesting());
    // If the ad above had closed the attempt, the time-out would be gone and the second network
    // would never be asked.
    advance(3);
    EXPECT_EQ(delegate.events, (Strings{"ad", "ad"}));
    EXPECT_NE(manager->receivedConnector(), nullptr);
    // The network on show before was n1 of the first configuration, so n2 proves that the second
    // run replaced it.
    EXPECT_EQ(manager->receivedConnector()->networkConfig()->nid(), "n2");
}

TEST_F(MediationRunsTest, CancelEndsTheAttemptAndANewRunReports)
{
    manager->mediateForAdType(Banner, networks({"silent", "deliver"}));
    FakeAdapter* waiting = FakeAdapter::forPublisher("silent");
    manager->cancel();
    EXPECT_FALSE(manager->isRequesting());
    waiting->deliverBanner();
    // Time passes without "deliver" being asked, because the time-out was dropped together with
    // the attempt.
    advance(10);
    EXPECT_TRUE(delegate.events.empty());
    EXPECT_EQ(asked(), Strings{"banner silent"});
    EXPECT_TRUE(stopped("silent"));

    // Needs cancel to have cleared m_requesting; otherwise mediateForAdType would return without
    // asking.
    manager->mediateForAdType(Banner, networks({"deliver"}));
    EXPECT_EQ(delegate.events, Strings{"ad"});
}

TEST_F(MediationRunsTest, InterstitialsAndResizing)
{
    manager->mediateForAdType(AdkAdType::interstitialAdType(), networks({"fail", "deliver"}));
    EXPECT_EQ(delegate.events, Strings{"interstitial"});
    // Delivery empties the requesting slot, but the connector remains the received one and can
    // still present its ad.
    EXPECT_EQ(manager->requestingConnector(), nullptr);
    FakeAdapter* shown = FakeAdapter::forPublisher("deliver");
    manager->presentInterstitialFromRootViewController(nullptr);
    shown->connector.adapterWillPresentInterstitial(shown);
    EXPECT_EQ(delegate.events, (Strings{"interstitial", "willPresentInterstitial"}));
    // Code 2 stands for the failed first network and 0 for the one that delivered.
    EXPECT_NE(pings(1).at(0).find("&nr=0&adt=0,0&aec=2,0"), std::string::npos);

    // The resize goes to the adapter of the received connector and causes no new ad request, so
    // the list of ads asked for stays the same.
    EXPECT_TRUE(manager->changeAdTypeTo(AdkAdType::bannerAdTypeForSize(kAdkAdSizeLeaderboard)));
    EXPECT_EQ(asked(), (Strings{"interstitial fail", "interstitial deliver"}));
    const Strings& requests = FakeAdapter::requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "present deliver"), requests.end());
    EXPECT_EQ(requests.back(), "resize kAdkAdSizeLeaderboard");
}

}
