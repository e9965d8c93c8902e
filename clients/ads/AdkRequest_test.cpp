/*
 * Checks the parameters an ad request produces, from the defaults through targeting, test devices
 * and location to the keys an ad object adds, and then the version and book reader helpers. The
 * fixture gives each request test a temporary home, fresh user defaults and a fixed network
 * answer, because the request draws on shared objects. Environment variables stand in for device
 * facts such as installed URL schemes and the system version.
 */
#include "clients/ads/AdkIdentifierUtilities.h"
#include "clients/ads/AdkRequest.h"
#include "clients/ads/AdkRequestTarget.h"
#include "clients/ads/AdkStatistics.h"

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/services/NetworkReachability.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace {

using test_support::EnvironmentScope;

// The members are constructed before SetUp and destroyed after TearDown, so the temporary home and
// the scheme setting are in place during both.
class AdkRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared statistics hold the standard defaults: let them go first.
        AdkStatistics::releaseSharedStatistics();
        os::UserDefaults::resetStandard();
        // Answering 0 for every host keeps the tests independent of the machine's real network.
        os::NetworkReachability::setEvaluatorForTesting([](const std::string&) { return 0u; });
    }
    void TearDown() override
    {
        // The order of SetUp applies here too: the statistics go before the defaults they hold.
        AdkStatistics::releaseSharedStatistics();
        os::UserDefaults::resetStandard();
        os::NetworkReachability::setEvaluatorForTesting(nullptr);
    }

    os::TemporaryHome home;
    EnvironmentScope installed{"VESPERINE_INSTALLED_URL_SCHEMES", "kindle"};
};

TEST_F(AdkRequestTest, DefaultRequestParameters)
{
    os::Dictionary parameters = AdkRequest::request()->parameters();
    EXPECT_EQ(parameters.get("js")->asString(), "adk-sdk-i-v6.1.5");
    EXPECT_EQ(parameters.get("toar")->toInteger(), 0);
    EXPECT_EQ(parameters.get("preqs")->toInteger(), 0);
    EXPECT_TRUE(parameters.contains("session_id"));
    // The value follows from the fixture's "kindle" scheme; BookReaderCapabilities below lists the
    // other combinations.
    EXPECT_EQ(parameters.get("cap_bs")->toInteger(), 2);
    EXPECT_EQ(parameters.get("u_w")->asString(), "320");
    EXPECT_EQ(parameters.get("u_h")->asString(), "480");
    EXPECT_EQ(parameters.get("u_sd")->asString(), "1");
    EXPECT_EQ(parameters.get("u_audio")->asString(), "1");
    // This key is present with an empty dictionary, whereas the optional keys below are left out
    // altogether.
    EXPECT_TRUE(parameters.get("ios_metadata")->asDictionary().isEmpty());
    for (const char* absent : {"adtest", "cust_gender", "cust_age", "kw", "uule", "extras", "net", "ios_ipadc"})
        EXPECT_FALSE(parameters.contains(absent)) << absent;
}

TEST_F(AdkRequestTest, Targeting)
{
    auto request = AdkRequest::request();
    request->setTesting(true);
    request->setGender(AdkRequest::GenderFemale);
    // The arguments are month, day and year: 2, 3, 1985 is sent as "19850203".
    request->setBirthdayWithMonth(2, 3, 1985);
    request->setAdditionalParameters({{"a", "1"}});
    // The second call replaces the first one's dictionary instead of merging with it, so "extras"
    // holds just "b".
    request->setAdditionalParameters({{"b", "2"}});
    request->setCounter(4);
    // A copy shares its targeting with the original: the keyword added to the copy shows up in the
    // request, and further down extras registered on the request show up in the copy.
    auto copy = request->copy();
    copy->addKeyword("horror");
    // An empty keyword is dropped, so the list keeps its single entry.
    copy->addKeyword("");
    EXPECT_EQ(request->keywords(), std::vector<std::string>{"horror"});

    os::Dictionary parameters = request->parameters();
    EXPECT_EQ(parameters.get("adtest")->asString(), "on");
    EXPECT_EQ(parameters.get("cust_gender")->asString(), "2");
    EXPECT_EQ(parameters.get("cust_age")->asString(), "19850203");
    EXPECT_EQ(parameters.get("extras")->asDictionary(), (os::Dictionary{{"b", "2"}}));
    EXPECT_EQ(parameters.get("kw")->asArray(), os::Array{"horror"});
    EXPECT_EQ(parameters.get("preqs")->toInteger(), 4);

    // Registered extras and additional parameters are one and the same slot: "p" takes the place
    // of "b".
    request->registerAdNetworkExtras(std::make_shared<PubAdExtras>(os::Dictionary{{"p", "3"}}));
    EXPECT_EQ(copy->additionalParameters(), (os::Dictionary{{"p", "3"}}));

    // A year that does not fit in four digits clears the birthday; the earlier 1985 date does not
    // survive.
    request->setBirthdayWithMonth(1, 1, 12000);
    EXPECT_FALSE(request->birthdayString());
    // Gender 0 means unset and removes the value set before.
    request->setGender(0);
    EXPECT_FALSE(request->genderString());
}

TEST_F(AdkRequestTest, TestDevicesAreDeprecated)
{
    auto request = AdkRequest::request();
    request->setTestDevices({"someone-else"});
    // The capture starts after the list is set, so the deprecation message it finds comes from
    // parameters(), not from the setter.
    os::LogCapture log;
    EXPECT_FALSE(request->parameters().contains("adtest"));
    EXPECT_TRUE(log.contains("<Provider> The platform is deprecating deviceIds. So using \"testDevices\" property "
                             "is not recommended.  Use \"testing\" instead."));
    // Test mode needs this device's own identifier in the list; a foreign one, as above, has no
    // effect.
    request->setTestDevices({AdkIdentifierUtilities::sharedInstance().deviceIdentifier()});
    EXPECT_EQ(request->parameters().get("adtest")->asString(), "on");
}

TEST_F(AdkRequestTest, LocationNeedsTheConfiguredKey)
{
    auto request = AdkRequest::request();
    request->setLocationWithLatitude(-33.5f, 151.2f, 10);
    EXPECT_FALSE(request->parameters().contains("uule"));
    // The same request gains "uule" once the key is set, so the key is looked up when the
    // parameters are built and not when the location is stored.
    EnvironmentScope key{"VESPERINE_AD_LOCATION_KEY", "000102030405060708090a0b0c0d0e0f"};
    EXPECT_EQ(request->parameters().get("uule")->asString().substr(0, 3), "e1+");
    // The description takes over from the coordinates stored before, which the different prefix
    // shows.
    request->setLocationWithDescription("Tokyo");
    EXPECT_EQ(request->parameters().get("uule")->asString().substr(0, 2), "a+");
}

// An ad object with settable unit, type and sizes. Its frame and bounds differ in origin, so the
// two cannot be mistaken for each other, and sizes starts as nullopt, meaning no list.
class Target : public AdkRequestTarget {
public:
    std::string adUnitID() const override { return unit; }
    AdkAdType adType() const override { return type; }
    std::optional<std::vector<AdkAdSize>> validAdSizes() const override { return sizes; }
    os::Rect adFrame() const override { return {1, 2, 320, 50}; }
    os::Rect adBounds() const override { return {0, 0, 320, 50}; }
    std::optional<std::string> requestId() const override { return "r7"; }

    std::string unit = "unit-1";
    AdkAdType type = AdkAdType::bannerAdTypeForSize(kAdkAdSizeBanner);
    std::optional<std::vector<AdkAdSize>> sizes;
};

TEST_F(AdkRequestTest, AdObjectLayer)
{
    auto request = AdkRequest::request();
    Target target;
    // The order of the list is the order in "sz".
    target.sizes = std::vector<AdkAdSize>{kAdkAdSizeBanner, kAdkAdSizeMediumRectangle};
    os::Dictionary banner = requestParameters(*request, target);
    EXPECT_EQ(banner.get("slotname")->asString(), "unit-1");
    EXPECT_EQ(banner.get("sz")->asString(), "320x50|300x250");
    EXPECT_EQ(
        banner.get("ad_frame")->asDictionary(), (os::Dictionary{{"x", 1.0}, {"y", 2.0}, {"w", 320.0}, {"h", 50.0}}));
    EXPECT_TRUE(banner.contains("ad_bounds"));
    EXPECT_EQ(banner.get("request_id")->asString(), "r7");
    EXPECT_FALSE(banner.contains("format"));
    EXPECT_FALSE(banner.contains("smart_w"));

    // This size counts as full width but not as a smart banner, so "smart_w" appears without
    // "smart_h".
    target.type = AdkAdType::bannerAdTypeForSize({{0, 70}, 3});
    // An empty list must behave like none and not produce an empty "sz".
    target.sizes = std::vector<AdkAdSize>{};
    os::Dictionary fullWidth = requestParameters(*request, target);
    EXPECT_EQ(fullWidth.get("smart_w")->asString(), "full");
    EXPECT_FALSE(fullWidth.contains("smart_h"));
    EXPECT_FALSE(fullWidth.contains("sz"));

    target.type = AdkAdType::interstitialAdType();
    // With the unit cleared "slotname" disappears although the same request was used with a unit
    // before: the ad object's keys do not stay behind in the request.
    target.unit.clear();
    os::Dictionary interstitial = requestParameters(*request, target);
    EXPECT_EQ(interstitial.get("format")->asString(), "interstitial_mb");
    for (const char* absent : {"sz", "ad_frame", "ad_bounds", "slotname", "smart_w"})
        EXPECT_FALSE(interstitial.contains(absent)) << absent;
}

TEST(AdkIdentifierUtilities, VersionNumbers)
{
    struct Case {
        const char* text;
        long major, minor, bugFix;
    };
    // A part counts by its leading digits, so "2beta" is 2, and a part without any is 0 while
    // reading goes on: "7.x.2" keeps its 2. Parts after the third are ignored, as in
    // "10.2beta.3.4".
    const Case cases[] = {
        {"4.3", 4, 3, 0}, {"6.0.1", 6, 0, 1}, {"", 0, 0, 0}, {"7.x.2", 7, 0, 2}, {"10.2beta.3.4", 10, 2, 3}};
    for (const Case& c : cases) {
        AdkIdentifierUtilities::OSVersion version = AdkIdentifierUtilities::osVersionNumbers(c.text);
        EXPECT_EQ(version.major, c.major) << c.text;
        EXPECT_EQ(version.minor, c.minor) << c.text;
        EXPECT_EQ(version.bugFix, c.bugFix) << c.text;
    }
    EnvironmentScope version{"VESPERINE_SYSTEM_VERSION", "4.3"};
    EXPECT_TRUE(AdkIdentifierUtilities::isOSAtLeastMajor(4, 0, 0));
    EXPECT_TRUE(AdkIdentifierUtilities::isOSAtLeastMajor(4, 3, 0));
    EXPECT_FALSE(AdkIdentifierUtilities::isOSAtLeastMajor(4, 3, 1));
    EXPECT_FALSE(AdkIdentifierUtilities::isOSAtLeastMajor(5, 0, 0));
    // The major number decides first: 4.3 is at least 3.9.9 although its minor number is smaller.
    EXPECT_TRUE(AdkIdentifierUtilities::isOSAtLeastMajor(3, 9, 9));
    EXPECT_TRUE(AdkRequest::deviceAtLeastMinimumOSMajorVersion(4, 3));
    EXPECT_FALSE(AdkRequest::deviceAtLeastMinimumOSMajorVersion(4, 4));
}

TEST(AdkIdentifierUtilities, BookReaderCapabilities)
{
    // This test does not use the fixture, so it needs a temporary home of its own.
    os::TemporaryHome home;
    // The values add up as bits: "itms-books" is 1, "kindle" is 2, both are 3. Letter case does
    // not matter, and with neither scheme the key is missing instead of 0.
    const std::pair<const char*, std::optional<int64_t>> cases[] = {
        {"", std::nullopt}, {"kindle", 2}, {"itms-books", 1}, {"ITMS-BOOKS,kindle", 3}};
    for (auto [schemes, expected] : cases) {
        // The shared instance is asked again for each row, so the expected values hold only if it
        // reads the schemes anew on every call.
        EnvironmentScope installed{"VESPERINE_INSTALLED_URL_SCHEMES", schemes};
        os::Dictionary parameters = AdkIdentifierUtilities::sharedInstance().parameters();
        if (expected)
            EXPECT_EQ(parameters.get("cap_bs")->toInteger(), *expected) << schemes;
        else
            EXPECT_FALSE(parameters.contains("cap_bs")) << schemes;
    }
}

}
