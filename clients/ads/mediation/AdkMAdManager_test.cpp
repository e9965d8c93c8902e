#include "clients/ads/mediation/AdkMAdManager.h"

#include "clients/ads/AdkClickTrackerCollection.h"
#include "clients/ads/AdkMSharedContext.h"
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
        test_support::runLoopUntil([] { return AdkClickTrackerCollection::sharedInstance().trackerCount() == 0; });
        AdkMSharedContext::releaseSharedInstance();
        AdkStatistics::releaseSharedStatistics();
        os::UserDefaults::resetStandard();
    }

    // The targets of the requests, in the order of their sequence numbers.
    std::vector<std::string> pings(size_t count)
    {
        EXPECT_TRUE(test_support::runLoopUntil([&] { return server.requestCount() >= count; }));
        os::RunLoop::main()->runFor(0.02);
        std::vector<std::string> targets;
        for (const test_support::RecordedRequest& request : server.requests())
            targets.push_back(request.target);
        std::sort(targets.begin(), targets.end(), [](const std::string& a, const std::string& b) {
            return a.substr(a.find("seq_num=")) < b.substr(b.find("seq_num="));
        });
        return targets;
    }

    std::string session() const { return std::to_string(AdkStatistics::sharedStatistics().sessionId()); }

    os::TemporaryHome home;
    LoopbackServer server;
    test_support::EnvironmentScope pingHost{"VESPERINE_AD_MEDIATION_PING_HOST", server.url("").substr(7)};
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
    EXPECT_EQ(pings(3),
        (std::vector<std::string>{"/nofill?ad_loc=a19c4e07b2d5f68&qdata=&js=adk-sdk-i-v6.1.5&session_id=" + session() +
                "&seq_num=1&aec=@gw_aec@&adt=@gw_adt@",
            "/a?seq_num=2", "/b?seq_num=3"}));
    // The template that made no URL took number 4.
    EXPECT_EQ(AdkMSharedContext::sharedInstance().getSeqNumAndIncrement(), "5");
}

}
