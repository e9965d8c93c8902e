/*
 * Takes the display screen's banner through ad mediation, from the first request to the impression
 * ping, against a test server. The answer of /ad names one network and its adapter; the adapter's
 * inner banner then loads a plain blue page from /ad2. The fixture clears the shared ad state and
 * registers the answers before the test opens the screen. The test then checks the nested views,
 * the drawn pixels and the queries the server recorded.
 */
#include "app/shell/shell_test_fixture.h"
#include "clients/ads/AdkMSharedContext.h"
#include "clients/ads/AdkURLConnection.h"
#include "clients/ads/ad_load_test_support.h"
#include "clients/ads/mediation/AdkMAdapterAdHubAds.h"
#include "os/web/web_test_support.h"

#include <gtest/gtest.h>

namespace shell_test {
namespace {

using test_support::Reply;

// The ad server's own network, asked for an ad of the unit "inner-unit".
constexpr std::string_view MediationAnswer =
    R"({"ad_networks": [{"id": "77", "data": {"pubid": "inner-unit", "mad_hac": "h7"},)"
    R"( "adapters": ["AdkMAdapterAdHubAds"]}]})";

class MediatedBannerTest : public AdServerShellTest {
protected:
    MediatedBannerTest()
        : AdServerShellTest(ads_test::MediatingCoreScript)
    {
        // The test counts requests exactly, so neither a shared context nor an answer cached by an
        // earlier test may be left over.
        AdkMSharedContext::releaseSharedInstance();
        AdkURLConnection::clearCache();
        server.on("GET", "/ad",
            Reply::text(200, std::string(MediationAnswer), "application/json").header("X-Adk-Mediation", "true"));
        server.on(
            "GET", "/ad2", Reply::text(200, "<body style='margin:0;background:rgb(40,90,200)'></body>", "text/html"));
        server.on("GET", "/imp", Reply::ok());
    }
    ~MediatedBannerTest() override { AdkMSharedContext::releaseSharedInstance(); }

    // Reads the base fixture's server, which is built before this member.
    os::test::EnvironmentVariable pingHost{"VESPERINE_AD_MEDIATION_PING_HOST", server.url("")};
};

// A mediation answer naming the ad server's own network: its inner banner
// loads the plain ad, which the display screen shows in the banner.
TEST_F(MediatedBannerTest, TheDisplayScreenShowsTheMediatedBanner)
{
    SKIP_WITHOUT_WEB_ENGINE();
    auto banner = openDisplayScreenWithBanner();
    if (!banner)
        return;
    auto shown = banner->subviews();
    ASSERT_EQ(shown.size(), 1u);
    auto* inner = dynamic_cast<AdkBannerView*>(shown.front().get());
    ASSERT_TRUE(inner) << "the outer banner shows the inner banner";
    EXPECT_EQ(inner->adUnitID(), "inner-unit");
    EXPECT_EQ(inner->objectPrivate().state(), AdkAdObject::StateAdShown);
    // The ping may come after the ad is shown, so the run loop turns until it does, for 30 seconds
    // at the longest.
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return requestsTo("/imp").size() == 1; }, 30));
    // This is the background colour of the /ad2 page, so the pixel shows that the inner ad was
    // drawn.
    ASSERT_TRUE(waitUntilScreenShows(20, 455, os::test::Rgba{40, 90, 200, 255}));
    auto shot = driver.screenshot();
    EXPECT_TRUE(os::test::matchesGolden(*shot, "display_mediated_banner.png", 24, "app/shell/testdata"));

    ASSERT_EQ(requestsTo("/ad").size(), 1u);
    EXPECT_NE(requestsTo("/ad").front().query().find("&seq_num=1"), std::string::npos);
    EXPECT_NE(requestsTo("/imp").front().query().find("&seq_num=2"), std::string::npos)
        << requestsTo("/imp").front().query();
    ASSERT_EQ(requestsTo("/ad2").size(), 1u);
    os::Dictionary inner2 = ads_test::adParameters(requestsTo("/ad2").front());
    const os::Value* extras = inner2.get("extras");
    ASSERT_TRUE(extras && extras->isDictionary()) << os::Value(inner2).description();
    // mad_hac comes through from the network's data, while pubid turns up as the slot name and not
    // among the extras.
    EXPECT_EQ(extras->asDictionary(), (os::Dictionary{{"gw", "1"}, {"mad_hac", "h7"}}));
    const os::Value* slot = inner2.get("slotname");
    ASSERT_TRUE(slot && slot->isString());
    EXPECT_EQ(slot->asString(), "inner-unit");
}

}
}
