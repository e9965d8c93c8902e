#include "clients/ads/mediation/AdkMAdapterAdHubAds.h"

#include "clients/ads/AdkJavaScriptController.h"
#include "clients/ads/AdkRequest.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/Adk_PvJSON.h"
#include "clients/ads/mediation/AdkMAdNetworkConnectorImpl.h"
#include "clients/ads/mediation/mediation_fakes_test.h"

#include "os/core/RunLoop.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/ui/ViewController.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// The targeting of an application's request, with its extras for the ad
// server's network.
class TargetingDelegate : public mediation_test::RecordingDelegate {
public:
    std::shared_ptr<AdkNetworkExtras> networkExtrasFor(std::string_view className) override
    {
        return extras && className == extras->extrasClassName() ? extras : nullptr;
    }
    int32_t userGender() override { return AdkRequest::GenderMale; }
    std::vector<std::string> userKeywords() override { return {"faces"}; }
    os::ViewController* viewControllerForPresentingModalView() override { return root.get(); }

    std::shared_ptr<AdkNetworkExtras> extras;
    std::shared_ptr<os::ViewController> root = std::make_shared<os::ViewController>();
};

// A connector of the ad server's network with these credentials (JSON).
class AdkMAdapterAdHubAdsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AdkMAdapterRegistry::sharedRegistry().registerAdapter(AdkMAdapterAdHubAds::adapterClass());
    }
    void TearDown() override
    {
        connector.reset();
        os::RunLoop::main()->runFor(0);
        AdkJavaScriptController::clear();
        AdkMAdapterRegistry::sharedRegistry().unregisterAdapter(AdkMAdapterAdHubAds::Name);
        AdkStatistics::releaseSharedStatistics();
        os::UserDefaults::resetStandard();
    }

    AdkMAdapterAdHubAds& adapterWithCredentials(const std::string& credentials)
    {
        std::string json =
            R"({"ad_networks": [{"id": "n1", "data": )" + credentials + R"(, "adapters": ["AdkMAdapterAdHubAds"]}]})";
        std::optional<os::Value> value = Adk_PvJSON().objectWithString(json);
        EXPECT_TRUE(value && value->isDictionary()) << json;
        os::Error error;
        auto config = AdkMConfig::withAppKey("a19c4e07b2d5f68", value->asDictionary(), &error);
        EXPECT_TRUE(config) << error.description();
        connector = std::make_unique<AdkMAdNetworkConnectorImpl>(config, config->adNetworkConfigs().at(0));
        connector->setAdkmDelegate(&delegate);
        return *static_cast<AdkMAdapterAdHubAds*>(connector->adapter());
    }

    os::TemporaryHome home;
    test_support::EnvironmentScope noMediaHost{"VESPERINE_AD_MEDIA_HOST", std::nullopt};
    TargetingDelegate delegate;
    std::unique_ptr<AdkMAdNetworkConnectorImpl> connector;
};

TEST_F(AdkMAdapterAdHubAdsTest, TheInnerRequestCarriesTheParameters)
{
    delegate.extras = std::make_shared<AdkAdHubExtras>(os::Dictionary{{"k", "v"}, {"gw", "0"}});
    std::shared_ptr<AdkRequest> request =
        adapterWithCredentials(R"({"pubid": "inner", "mad_hac": "h1"})").setupRequest();
    EXPECT_TRUE(request->testing());
    EXPECT_EQ(request->gender(), AdkRequest::GenderMale);
    EXPECT_EQ(request->keywords(), Strings{"faces"});
    std::optional<os::Dictionary> parameters = request->additionalParameters();
    ASSERT_TRUE(parameters);
    EXPECT_EQ(*parameters, (os::Dictionary{{"k", "v"}, {"gw", "1"}, {"mad_hac", "h1"}}))
        << os::Value(*parameters).description();

    // Without the application's extras or the credential: "gw" alone.
    delegate.extras.reset();
    request = adapterWithCredentials(R"("inner")").setupRequest();
    EXPECT_EQ(request->additionalParameters(), (os::Dictionary{{"gw", "1"}}));
}

// The user's location reaches the inner request only where the network's
// credentials let it through.
TEST_F(AdkMAdapterAdHubAdsTest, TheLocationOnlyWhereItMayBeShared)
{
    struct Case {
        const char* credentials;
        std::optional<AdkLocation> location;
        std::optional<AdkLocation> expected;
    } cases[] = {
        {R"({"pubid": "p", "gwhirl_share_location": "1"})", AdkLocation::withLatitude(45.76f, 4.83f, 20),
            AdkLocation::withLatitude(45.76f, 4.83f, 20)},
        {R"({"pubid": "p", "gwhirl_share_location": "1"})", AdkLocation::withDescription("Lyon"),
            AdkLocation::withDescription("Lyon")},
        {R"({"pubid": "p", "gwhirl_share_location": "0"})", AdkLocation::withLatitude(45.76f, 4.83f, 20), std::nullopt},
        {R"({"pubid": "p", "gwhirl_share_location": 1})", AdkLocation::withDescription("Lyon"), std::nullopt},
        {R"({"pubid": "p"})", AdkLocation::withDescription("Lyon"), std::nullopt},
    };
    for (const Case& c : cases) {
        delegate.location = c.location;
        std::shared_ptr<AdkRequest> request = adapterWithCredentials(c.credentials).setupRequest();
        EXPECT_EQ(request->location(), c.expected) << c.credentials << " " << c.location->description();
    }
}

// The inner banner, and its messages passed on: a tap that opens the ad's
// screen is a click first.
TEST_F(AdkMAdapterAdHubAdsTest, TheInnerBannersMessagesGoToTheConnector)
{
    class Recording : public AdkMAdNetworkConnectorImpl {
    public:
        using AdkMAdNetworkConnectorImpl::AdkMAdNetworkConnectorImpl;
        void adapterClickDidOccurInBanner(AdkMAdNetworkAdapter*, const std::shared_ptr<os::View>& view) override
        {
            events.push_back(view ? "click" : "click without view");
        }
        void adapterWillPresentFullScreenModal(AdkMAdNetworkAdapter*) override { events.push_back("willPresent"); }
        void adapterWillDismissFullScreenModal(AdkMAdNetworkAdapter*) override { events.push_back("willDismiss"); }
        void adapterDidDismissFullScreenModal(AdkMAdNetworkAdapter*) override { events.push_back("didDismiss"); }
        void adapterWillLeaveApplication(AdkMAdNetworkAdapter*) override { events.push_back("willLeave"); }
        void adapterDidReceiveAdView(AdkMAdNetworkAdapter*, const std::shared_ptr<os::View>&) override
        {
            events.push_back("received");
        }
        void adapterDidFailAd(AdkMAdNetworkAdapter*, const os::Error& error) override
        {
            events.push_back("failed " + std::to_string(error.code));
        }
        Strings events;
    };
    adapterWithCredentials(R"({"pubid": "inner"})");
    auto recording = std::make_unique<Recording>(connector->adkmConfig(), connector->networkConfig());
    recording->setAdkmDelegate(&delegate);
    auto& adapter = *static_cast<AdkMAdapterAdHubAds*>(recording->adapter());

    adapter.getBannerWithSize(kAdkAdSizeLeaderboard);
    const std::shared_ptr<AdkBannerView>& banner = adapter.banner();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->adUnitID(), "inner");
    EXPECT_TRUE(adSizesEqual(banner->adSize(), kAdkAdSizeLeaderboard));
    EXPECT_EQ(banner->rootViewController(), delegate.root.get());
    EXPECT_EQ(banner->delegate(), &adapter);
    // No core script host here: the inner load fails, and says so.
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return !recording->events.empty(); }, 30));
    EXPECT_EQ(recording->events, Strings{"failed 2"});

    recording->events.clear();
    adapter.adViewDidReceiveAd(*banner);
    adapter.adViewWillPresentScreen(*banner);
    adapter.adViewWillDismissScreen(*banner);
    adapter.adViewDidDismissScreen(*banner);
    adapter.adViewWillLeaveApplication(*banner);
    EXPECT_EQ(recording->events,
        (Strings{"received", "click", "willPresent", "willDismiss", "didDismiss", "click", "willLeave"}));

    EXPECT_TRUE(adapter.changeAdSizeTo(kAdkAdSizeBanner));
    EXPECT_TRUE(adSizesEqual(banner->adSize(), kAdkAdSizeBanner));
    adapter.stopBeingDelegate();
    EXPECT_EQ(banner->delegate(), nullptr);
}

}
