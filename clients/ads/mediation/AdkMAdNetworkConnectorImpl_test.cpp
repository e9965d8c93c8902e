/*
 * Checks the banner and interstitial connectors against a fake adapter, which is registered for
 * the length of each test. A small JSON configuration with one network is parsed, a connector is
 * built from it, and the recording delegate supplies the targeting and collects what the connector
 * passes on. The tests cover the location getters, the order of dismissal messages, and which
 * adapter callbacks depend on their sender.
 */
#include "clients/ads/mediation/AdkMAdNetworkConnectorBanner.h"
#include "clients/ads/mediation/AdkMAdNetworkConnectorInterstitial.h"
#include "clients/ads/mediation/mediation_fakes_test.h"

#include "clients/ads/Adk_PvJSON.h"

#include <gtest/gtest.h>

namespace {

using mediation_test::FakeAdapter;
using Strings = std::vector<std::string>;

class AdkMAdNetworkConnectorTest : public ::testing::Test {
protected:
    void SetUp() override { FakeAdapter::registerFake(); }
    void TearDown() override { FakeAdapter::unregisterFake(); }

    // The configuration and its one network, with these credentials.
    std::shared_ptr<AdkMConfig> configWithData(const std::string& data)
    {
        // The text of `data` goes into the JSON as it stands, so it must be valid JSON itself: an
        // object, or a string with its own quotes such as "p" in quotes.
        std::string json = R"({"ad_networks": [{"id": "n", "adapters": ["Fake"], "data": )" + data + "}]}";
        os::Error error;
        return AdkMConfig::withAppKey("k", Adk_PvJSON().objectWithString(json)->asDictionary(), &error);
    }

    // Lives in the fixture and so outlasts the connectors, which the test bodies make as locals
    // and give its plain address.
    mediation_test::RecordingDelegate delegate;
};

TEST_F(AdkMAdNetworkConnectorTest, LocationOnlyWhereTheCredentialsAllowIt)
{
    struct Case {
        std::string data;
        std::optional<AdkLocation> location;
        bool hasLocation;
        float latitude;
        std::optional<std::string> description;
    };
    const std::optional<AdkLocation> precise = AdkLocation::withLatitude(35.5f, 139.5f, 10);
    const std::optional<AdkLocation> place = AdkLocation::withDescription("Tokyo");
    // Only the string "1" opens the location; "0", the number 1 and a missing key keep it closed.
    // A described place then yields its text but no coordinates.
    const Case cases[] = {
        {R"({"pubid": "p"})", precise, false, 0, std::nullopt},
        {R"({"pubid": "p", "gwhirl_share_location": "0"})", precise, false, 0, std::nullopt},
        {R"({"pubid": "p", "gwhirl_share_location": 1})", precise, false, 0, std::nullopt},
        {R"({"pubid": "p", "gwhirl_share_location": "1"})", precise, true, 35.5f, precise->description()},
        {R"({"pubid": "p", "gwhirl_share_location": "1"})", place, false, 0, "Tokyo"},
        {R"({"pubid": "p", "gwhirl_share_location": "1"})", std::nullopt, false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        std::shared_ptr<AdkMConfig> config = configWithData(c.data);
        AdkMAdNetworkConnectorBanner connector(config, config->adNetworkConfigs().at(0));
        connector.setAdkmDelegate(&delegate);
        // Set after the connector has its delegate, so the getters must read the location when
        // asked, not keep an earlier one.
        delegate.location = c.location;
        EXPECT_EQ(connector.userHasLocation(), c.hasLocation);
        EXPECT_EQ(connector.userLatitude(), c.latitude);
        EXPECT_EQ(connector.userLongitude() != 0, c.hasLocation);
        EXPECT_EQ(connector.userLocationAccuracyInMeters() != 0, c.hasLocation);
        EXPECT_EQ(connector.userLocationDescription(), c.description);
        // The sharing flag is the connector's own business and is missing from the credentials
        // handed to adapters, whatever its value.
        EXPECT_EQ(connector.credentials(), (os::Dictionary{{"pubid", "p"}}));
        EXPECT_EQ(connector.publisherId(), "p");
        EXPECT_TRUE(connector.testMode());
        EXPECT_EQ(connector.userGender(), 2);
    }
}

TEST_F(AdkMAdNetworkConnectorTest, InterstitialDismissalsComeInPairs)
{
    std::shared_ptr<AdkMConfig> config = configWithData(R"("p")");
    struct Case {
        bool sendsWillDismiss;
        Strings expected;
    };
    // A lone did-dismiss is completed to the pair, and an adapter that sends both messages causes
    // no second will-dismiss.
    const Case cases[] = {
        {false, {"willDismissInterstitial", "didDismissInterstitial"}},
        {true, {"willDismissInterstitial", "didDismissInterstitial"}},
    };
    for (const Case& c : cases) {
        delegate.events.clear();
        // Each case needs a new connector, because the will-dismiss flag stays set on the
        // connector that saw it.
        AdkMAdNetworkConnectorInterstitial connector(config, config->adNetworkConfigs().at(0));
        connector.setAdkmDelegate(&delegate);
        auto* adapter = static_cast<FakeAdapter*>(connector.adapter());
        if (c.sendsWillDismiss)
            connector.adapterWillDismissInterstitial(adapter);
        connector.adapterDidDismissInterstitial(adapter);
        EXPECT_EQ(delegate.events, c.expected);
    }
}

TEST_F(AdkMAdNetworkConnectorTest, OnlyTheOwnAdapterAnswersAndInvalidSizesAskNothing)
{
    std::shared_ptr<AdkMConfig> config = configWithData(R"("p")");
    AdkMAdNetworkConnectorBanner connector(config, config->adNetworkConfigs().at(0));
    // Built from the same network, yet with an adapter of its own, which makes it a stranger to
    // `connector`.
    AdkMAdNetworkConnectorBanner other(config, config->adNetworkConfigs().at(0));
    connector.setAdkmDelegate(&delegate);
    // Another adapter's answer leaves the refresh rule untouched.
    connector.adapterDidReceiveAdView(other.adapter(), nullptr);
    connector.adapterDidFailAd(nullptr, os::Error("x", 1));
    EXPECT_FALSE(connector.didNetworkRefresh());
    connector.adapterDidReceiveAdView(connector.adapter(), nullptr);
    EXPECT_FALSE(connector.didNetworkRefresh());
    // With the adapter's ad already received, its own failure is what turns the value to true.
    connector.adapterDidFailAd(connector.adapter(), os::Error("x", 1));
    EXPECT_TRUE(connector.didNetworkRefresh());

    FakeAdapter::requests().clear();
    connector.getAdFromAdapterWithType(AdkAdType::bannerAdTypeForSize(kAdkAdSizeInvalid));
    EXPECT_TRUE(FakeAdapter::requests().empty());
    // The modal messages are passed on without a sender check, so even a null adapter reaches the
    // delegate.
    connector.adapterWillPresentFullScreenModal(nullptr);
    connector.adapterDidDismissFullScreenModal(nullptr);
    EXPECT_EQ(delegate.events, (Strings{"willPresentModal", "didDismissModal"}));
}

}
