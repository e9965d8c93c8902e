#include "app/shell/shell_test_fixture.h"
#include "clients/ads/AdkJavaScriptController.h"
#include "clients/ads/AdkObjectPrivate.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkWebView.h"
#include "display/display_state.h"
#include "os/web/web_test_support.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/ad_core_script.h"

#include <gtest/gtest.h>

namespace shell_test {
namespace {

using test_support::LoopbackServer;
using test_support::Reply;

class BannerTest : public ShellTest {
protected:
    BannerTest()
    {
        server.on("GET", "/sdk-core-v40.js",
            Reply::text(200, std::string(test_support::BannerCoreScript), "text/javascript"));
        server.on("GET", "/ad",
            Reply::text(200, "<body style='margin:0;background:rgb(230,120,20)'></body>", "text/html")
                .header("X-Adk-Tracking-Urls", server.url("/t1") + " " + server.url("/t2"))
                .header("X-Adk-Refresh-Rate", "30"));
    }

    // The ad client's shared objects hold this test's home.
    ~BannerTest() override
    {
        AdkJavaScriptController::clear();
        AdkStatistics::releaseSharedStatistics();
    }

    size_t requestsTo(std::string_view path) const
    {
        size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path() == path;
        return count;
    }

    LoopbackServer server;
    os::test::EnvironmentVariable showBannerAds{"VESPERINE_SHOW_BANNER_ADS", "1"};
    os::test::EnvironmentVariable mediaHost{"VESPERINE_AD_MEDIA_HOST", server.url("")};
};

// The developer switch shows the banner: the ad comes through the core
// script and shows below the sample face on the display screen.
TEST_F(BannerTest, TheDisplayScreenShowsTheBannerAd)
{
    SKIP_WITHOUT_WEB_ENGINE();
    openFirstSampleOnDisplayScreen();
    if (HasFatalFailure())
        return;

    const auto& banner = root().adView();
    ASSERT_TRUE(banner);
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition(
        [&] { return banner->objectPrivate().state() == AdkAdObject::StateAdShown && !banner->isHidden(); }, 60));
    EXPECT_EQ(application.window().convertRect(banner->bounds(), banner.get()), (os::Rect{0, 430, 320, 50}));
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return requestsTo("/t2") == 1; }, 30));
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition(
        [&] {
            return os::test::pixelAt(*driver.screenshot(), 20, 455) == os::test::Rgba{230, 120, 20, 255};
        },
        30));
    auto shot = driver.screenshot();
    EXPECT_TRUE(os::test::matchesGolden(*shot, "display_banner.png", 24, "app/shell/testdata"));

    EXPECT_EQ(requestsTo("/sdk-core-v40.js"), 1u);
    EXPECT_EQ(requestsTo("/ad"), 1u);
    EXPECT_EQ(requestsTo("/t1"), 1u);
    EXPECT_EQ(requestsTo("/t2"), 1u);
}

}
}
