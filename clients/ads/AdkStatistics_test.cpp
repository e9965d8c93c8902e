#include "clients/ads/AdkStatistics.h"

#include "os/core/Clock.h"
#include "os/data/TemporaryHome.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace {

class AdkStatisticsTest : public ::testing::Test {
protected:
    os::TemporaryHome home;
    os::VirtualClockScope clock;
    test_support::EnvironmentScope clickDomain{"VESPERINE_AD_CLICK_DOMAIN", "clicks.ads.test"};
    os::UserDefaults defaults{home.path() / "defaults.plist"};
};

TEST_F(AdkStatisticsTest, RequestCountAndReportedValues)
{
    AdkStatistics statistics(&defaults);
    EXPECT_EQ(statistics.adRequestCount(), -1);
    EXPECT_EQ(statistics.incrementAdRequestCount(), 0);
    os::Dictionary first = statistics.parameters();
    EXPECT_FALSE(first.contains("preqs"));
    EXPECT_EQ(first.get("toar")->toInteger(), 0);
    EXPECT_EQ(first.get("session_id")->asString(), std::to_string(statistics.sessionId()));

    EXPECT_EQ(statistics.incrementAdRequestCount(), 1);
    statistics.incrementOfflineAdRequestCount();
    statistics.setBreakOutToSafari();
    statistics.setAppOpenInterstitialNoFill();
    statistics.incrementPageNavigationCount();
    statistics.incrementSSLPageNavigationCount();
    statistics.incrementSSLPageNavigationCount();
    statistics.incrementClickCount();
    statistics.startTimingNamed("ptime");
    statistics.startTimingNamed("prl");
    // 200.4 ms: timings are reported in whole milliseconds.
    clock.advance(0.2004);
    statistics.endTimingNamed("prl");

    os::Dictionary second = statistics.parameters();
    EXPECT_EQ(second,
        (os::Dictionary{{"session_id", std::to_string(statistics.sessionId())}, {"prl", "200"}, {"ptime", "200"},
            {"toar", 1}, {"preqs", 1}, {"pcbo", 1}, {"aoi_nofill", 1}, {"plpnc", 1}, {"plpsnc", 2}, {"pcc", 1}}));

    os::Dictionary third = statistics.parameters();
    EXPECT_EQ(third,
        (os::Dictionary{{"session_id", std::to_string(statistics.sessionId())}, {"ptime", "200"}, {"toar", 1},
            {"preqs", 1}, {"pcc", 1}}));
}

TEST_F(AdkStatisticsTest, Clicks)
{
    AdkStatistics statistics(&defaults);
    for (const char* message : {"amsg://h/loadAdURL?Url=a", "adhub://launch?url=x", "about:blank"}) {
        auto url = *os::Url::parse(message);
        EXPECT_EQ(statistics.urlForClick(url), url);
    }
    EXPECT_FALSE(statistics.core().numberForKey("pcc"));
    EXPECT_FALSE(statistics.timingNamed("pcl"));

    statistics.startTimingNamed("ppcl");
    statistics.urlForClick(*os::Url::parse("http://shop.example.test/item?ai=X"));
    EXPECT_EQ(statistics.core().numberForKey("pcc")->toInteger(), 1);
    EXPECT_TRUE(statistics.isTimingClick());
    EXPECT_TRUE(statistics.timingNamed("pcl")->keysAndValues().isEmpty());
    EXPECT_FALSE(statistics.timingNamed("ppcl")->isActive());
    EXPECT_FALSE(statistics.timingNamed("pcrl")->isActive());

    statistics.urlForClick(*os::Url::parse("http://www.clicks.ads.test/aclk?sa=L"));
    EXPECT_EQ(statistics.timingNamed("pcl")->keysAndValues(), (os::Dictionary{{"date", os::now()}}));
    statistics.urlForClick(*os::Url::parse("http://www.clicks.ads.test/aclk?ai=AB%2Fc&sa=L"));
    EXPECT_EQ(statistics.timingNamed("pcl")->valueForKey("pai")->asString(), "AB%2Fc");
    statistics.addClickTrackingURL(*os::Url::parse("http://t.ads.test/x/abc/def/rest"));
    EXPECT_EQ(statistics.timingNamed("pcl")->valueForKey("pit")->asString(), "abc/def");

    // Back after 3 s away from the application.
    statistics.setClickBackgroundedApp();
    clock.advance(3);
    os::Dictionary parameters = statistics.parameters();
    EXPECT_EQ(parameters.get("pcl")->toInteger(), 3000);
    EXPECT_EQ(parameters.get("pai")->asString(), "AB%2Fc");
    EXPECT_EQ(parameters.get("pit")->asString(), "abc/def");
    EXPECT_FALSE(parameters.contains("date"));
    EXPECT_EQ(parameters.get("pcc")->toInteger(), 3);
}

TEST_F(AdkStatisticsTest, AdapterTimings)
{
    AdkStatistics statistics(&defaults);
    statistics.startTimingAdapter();
    // 150.4 ms: durations are counted in whole milliseconds.
    clock.advance(0.1504);
    statistics.endTimingAdapterWithExitCode(2);
    statistics.startTimingAdapter();
    statistics.endTimingAdapterWithExitCode(-1);
    EXPECT_EQ(statistics.adapterExitCodesParameter(), "2,4294967295");
    EXPECT_EQ(statistics.adapterDurationsParameter(), "150,0");
    statistics.resetTimingAdapters();
    EXPECT_EQ(statistics.adapterExitCodesParameter(), "");
}

TEST_F(AdkStatisticsTest, StoredValuesSurviveTheProcessExceptTheSessionOnes)
{
    {
        AdkStatistics statistics(&defaults);
        statistics.incrementAdRequestCount();
        statistics.incrementAdRequestCount();
        statistics.incrementClickCount();
        statistics.setBreakOutToSafari();
        statistics.startTimingNamed("plpl");
        statistics.startTimingNamed("ptime");
        statistics.synchronize();
    }
    AdkStatistics next(&defaults);
    EXPECT_EQ(next.adRequestCount(), -1);
    os::Dictionary parameters = next.parameters();
    EXPECT_EQ(parameters.get("pcc")->toInteger(), 1);
    EXPECT_EQ(parameters.get("pcbo")->toInteger(), 1);
    EXPECT_TRUE(parameters.contains("plpl"));
    EXPECT_FALSE(parameters.contains("ptime"));
}

TEST_F(AdkStatisticsTest, StoredValuesOfWrongTypesReadAsAbsent)
{
    defaults.set("provider_stats_shared",
        os::Dictionary{{"pcc", "many"}, {"toar", os::Array{1}}, {"adapter_exit", 5}, {"preqs", 9}});
    AdkStatistics statistics(&defaults);
    os::Dictionary parameters = statistics.parameters();
    EXPECT_FALSE(parameters.contains("pcc"));
    EXPECT_EQ(parameters.get("toar")->toInteger(), 0);
    statistics.incrementClickCount();
    EXPECT_EQ(statistics.core().numberForKey("pcc")->toInteger(), 1);
    statistics.endTimingAdapterWithExitCode(1);
    EXPECT_EQ(statistics.adapterExitCodesParameter(), "");

    AdkStatisticsCore& core = statistics.core();
    core.setString(os::Value(3), "name");
    core.setNumber(os::Value("3"), "count");
    core.setDate(os::Value("today"), "when");
    core.setArray(os::Value(os::Dictionary{}), "list");
    EXPECT_FALSE(core.statistics().contains("name") || core.statistics().contains("count") ||
        core.statistics().contains("when") || core.statistics().contains("list"));
}

}
