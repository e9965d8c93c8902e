/*
 * Feeds JSON text through the JSON reader and AdkMConfig::withAppKey, then compares the getters
 * with expected values. The fixture keeps one adapter named "Fake" in the shared registry during a
 * test and collects log lines, so that a network with an adapter can be told from one without.
 * Tables of cases cover the settings, the ad types and the errors; further tests cover the network
 * entries, the limits on large input, and intVal, which needs no fixture.
 */
#include "clients/ads/mediation/AdkMConfig.h"

#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkRequestError.h"
#include "clients/ads/Adk_PvJSON.h"
#include "clients/ads/mediation/AdkMAdNetworkAdapter.h"

#include <gtest/gtest.h>

namespace {

// Collects messages for as long as it lives. The destructor sets the checker to null and does not
// restore an earlier one, so only one of these should exist at a time.
class LogLines : public AdkLogChecker {
public:
    LogLines() { AdkMacros::setLogChecker(this); }
    ~LogLines() override { AdkMacros::setLogChecker(nullptr); }
    void message(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class AdkMConfigTest : public ::testing::Test {
protected:
    // The factory returns null, which is enough here: the tests look at the adapter's name and
    // never ask it for an ad.
    void SetUp() override
    {
        AdkMAdapterRegistry::sharedRegistry().registerAdapter(
            {"Fake", "1.0", std::nullopt, [](AdkMAdNetworkConnector&) { return nullptr; }});
    }
    // The registry is shared by the whole process, so "Fake" would otherwise stay registered for
    // tests that run later.
    void TearDown() override { AdkMAdapterRegistry::sharedRegistry().unregisterAdapter("Fake"); }

    std::shared_ptr<AdkMConfig> parse(const std::string& json)
    {
        // Cleared because one test parses many texts in a row, and an error left from the case
        // before could pass for this one's.
        error = {};
        std::optional<os::Value> value = Adk_PvJSON().objectWithString(json);
        // EXPECT_TRUE and not ASSERT_TRUE, as googletest's fatal macros compile only in functions
        // that return void.
        EXPECT_TRUE(value && value->isDictionary()) << json;
        return AdkMConfig::withAppKey("a19c4e07b2d5f68", value->asDictionary(), &error);
    }

    os::Error error;
    // googletest builds a new fixture for each test, so the lines start out empty every time.
    LogLines log;
};

TEST_F(AdkMConfigTest, SettingsAndTheirDefaults)
{
    struct Case {
        std::string json;
        double refresh;
        int32_t animation;
        double timeout;
    };
    // For "refresh", 29999 is the last value kept; 30000 and negative numbers give 0. Animation 9
    // falls back to 8, while 0 and 7 are kept. The time-out arrives in milliseconds and is kept in
    // seconds within 0.1 to 60, so 2500 becomes 2.5 and -1 becomes 0.1. "abc" counts as the
    // integer 0 and so ends at the minimum of 0.1, not at the default of 10. A boolean or a list
    // is no integer and leaves the default in place.
    const Case cases[] = {
        {R"({"ad_networks": []})", 0, 8, 10.0},
        {R"({"settings": {"refresh": "45"}, "ad_networks": []})", 45, 8, 10.0},
        {R"({"settings": {"refresh": 30000}, "ad_networks": []})", 0, 8, 10.0},
        {R"({"settings": {"refresh": 29999}, "ad_networks": []})", 29999, 8, 10.0},
        {R"({"settings": {"refresh": -5}, "ad_networks": []})", 0, 8, 10.0},
        {R"({"settings": {"refresh": " +12s"}, "ad_networks": []})", 12, 8, 10.0},
        {R"({"settings": {"refresh": true, "ad_transition_anim": [1]}, "ad_networks": []})", 0, 8, 10.0},
        {R"({"settings": {"ad_transition_anim": 9}, "ad_networks": []})", 0, 8, 10.0},
        {R"({"settings": {"ad_transition_anim": 0}, "ad_networks": []})", 0, 0, 10.0},
        {R"({"settings": {"ad_transition_anim": "7"}, "ad_networks": []})", 0, 7, 10.0},
        {R"({"settings": {"ad_network_timeout_millis": 2500}, "ad_networks": []})", 0, 8, 2.5},
        {R"({"settings": {"ad_network_timeout_millis": -1}, "ad_networks": []})", 0, 8, 0.1},
        {R"({"settings": {"ad_network_timeout_millis": 99999999999}, "ad_networks": []})", 0, 8, 60.0},
        {R"({"settings": {"ad_network_timeout_millis": "abc"}, "ad_networks": []})", 0, 8, 0.1},
        {R"({"settings": "fast", "ad_networks": []})", 0, 8, 10.0},
    };
    for (const Case& c : cases) {
        std::shared_ptr<AdkMConfig> config = parse(c.json);
        ASSERT_TRUE(config) << c.json;
        EXPECT_EQ(config->refreshInterval(), c.refresh) << c.json;
        EXPECT_EQ(config->bannerAnimationType(), c.animation) << c.json;
        // The time-out is a fraction of a second in some cases, so it is compared with a tolerance
        // for rounding; the refresh values are whole numbers and compare exactly.
        EXPECT_DOUBLE_EQ(config->adNetworkTimeout(), c.timeout) << c.json;
        EXPECT_TRUE(config->adNetworkConfigs().empty());
        EXPECT_EQ(config->appKey(), "a19c4e07b2d5f68");
    }
    // Absent lists and an absent "qdata" stay without a value, which is distinct from an empty
    // list.
    std::shared_ptr<AdkMConfig> plain = parse(R"({"ad_networks": []})");
    EXPECT_TRUE(adSizesEqual(plain->adType().adSize(), kAdkAdSizeInvalid));
    EXPECT_FALSE(plain->adType().isInterstitial());
    EXPECT_FALSE(plain->qdata() || plain->impressionUrls() || plain->clickUrls() || plain->noFillUrls());
}

TEST_F(AdkMConfigTest, AdTypesAndEchoedValues)
{
    struct Case {
        std::string adType;
        AdkAdType expected;
    };
    // The texts are raw JSON with their own quotes, so that the number 7 can stand in the same
    // table. Matching is by exact case: "Banner" gives the invalid size just as 7 does.
    const Case cases[] = {
        {R"("banner")", AdkAdType::bannerAdTypeForSize(kAdkAdSizeBanner)},
        {R"("mrec")", AdkAdType::bannerAdTypeForSize(kAdkAdSizeMediumRectangle)},
        {R"("fullbanner")", AdkAdType::bannerAdTypeForSize(kAdkAdSizeFullBanner)},
        {R"("leaderboard")", AdkAdType::bannerAdTypeForSize(kAdkAdSizeLeaderboard)},
        {R"("skyscraper")", AdkAdType::bannerAdTypeForSize(kAdkAdSizeSkyscraper)},
        {R"("Banner")", AdkAdType::bannerAdTypeForSize(kAdkAdSizeInvalid)},
        {R"(7)", AdkAdType::bannerAdTypeForSize(kAdkAdSizeInvalid)},
    };
    for (const Case& c : cases) {
        std::shared_ptr<AdkMConfig> config = parse(R"({"ad_networks": [], "ad_type": )" + c.adType + "}");
        ASSERT_TRUE(config);
        EXPECT_FALSE(config->adType().isInterstitial()) << c.adType;
        EXPECT_TRUE(adSizesEqual(config->adType().adSize(), c.expected.adSize())) << c.adType;
    }
    EXPECT_TRUE(parse(R"({"ad_networks": [], "ad_type": "interstitial"})")->adType().isInterstitial());

    // Echoed values: a string as it is, a number as its text, others none.
    struct Echo {
        std::string json;
        std::optional<std::string> expected;
    };
    const Echo echoes[] = {{R"("q&1")", "q&1"}, {"42", "42"}, {"1.5", "1.5"}, {"true", std::nullopt},
        {"{}", std::nullopt}, {"null", std::nullopt}};
    // One JSON value is put in two places, the network's "allocation_id" and the top-level
    // "qdata", as both follow the same rule.
    for (const Echo& e : echoes) {
        std::shared_ptr<AdkMConfig> config = parse(R"({"ad_networks": [{"id": "n", "adapters": ["Fake"],
            "allocation_id": )" +
            e.json + R"(}], "qdata": )" + e.json + "}");
        ASSERT_TRUE(config) << e.json;
        EXPECT_EQ(config->qdata(), e.expected) << e.json;
        EXPECT_EQ(config->adNetworkConfigs().at(0)->allocationId(), e.expected) << e.json;
    }
}

TEST_F(AdkMConfigTest, NetworksTheirCredentialsAndAdapters)
{
    // Four entries give three networks, because the string element is skipped without failing the
    // rest. "data" is tried in its three forms: a plain string becomes a dictionary with the key
    // "pubid", a dictionary is kept with its nested values, and a number gives no credentials. The
    // numeric id 123 is turned into text.
    std::shared_ptr<AdkMConfig> config = parse(R"({"ad_networks": [
        {"id": 123, "data": "abc", "adapters": ["Missing", "Fake"], "imp_urls": ["http://i.test/1", 5]},
        "a string element",
        {"id": "n2", "data": {"pubid": "p2", "deep": {"a": [1, {"b": 2}]}}, "adapters": ["Missing"]},
        {"id": "n3", "data": 17}
    ], "settings": {"imp_urls": ["x"], "click_urls": "not a list", "nofill_urls": []}})");
    ASSERT_TRUE(config) << error.description();
    const auto& networks = config->adNetworkConfigs();
    ASSERT_EQ(networks.size(), 3u);

    EXPECT_EQ(networks[0]->nid(), "123");
    EXPECT_EQ(networks[0]->credentials(), (os::Dictionary{{"pubid", "abc"}}));
    EXPECT_EQ(networks[0]->pubId(), "abc");
    // "Missing" comes first in the list but is not registered, so the search goes on to "Fake" and
    // logs nothing for this network.
    ASSERT_TRUE(networks[0]->adapterClass());
    EXPECT_EQ(networks[0]->adapterClass()->name, "Fake");
    // The elements are not checked while parsing: the number 5 stays in the list beside the URL.
    EXPECT_EQ(networks[0]->impressionURLs(), (os::Array{"http://i.test/1", 5}));

    EXPECT_EQ(networks[1]->nid(), "n2");
    EXPECT_EQ(networks[1]->pubId(), "p2");
    EXPECT_EQ(
        *networks[1]->credentials()->get("deep"), (os::Dictionary{{"a", os::Array{1, os::Dictionary{{"b", 2}}}}}));
    EXPECT_FALSE(networks[1]->adapterClass());

    EXPECT_EQ(networks[2]->nid(), "n3");
    EXPECT_FALSE(networks[2]->credentials());
    EXPECT_FALSE(networks[2]->pubId());
    EXPECT_FALSE(networks[2]->adapterClass());

    // One error-8 line for each network without a registered adapter.
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("Code=8"), std::string::npos);
    EXPECT_NE(
        log.lines[0].find("Cannot find an ad network adapter with the name(s): [\"Missing\"]."), std::string::npos)
        << log.lines[0];
    // The third network has no "adapters" at all, which is logged as an empty list of names.
    EXPECT_NE(log.lines[1].find("name(s): []."), std::string::npos) << log.lines[1];

    // A value that is not a list counts as absent, whereas an empty list is kept as an empty list.
    EXPECT_EQ(config->impressionUrls(), (os::Array{"x"}));
    EXPECT_FALSE(config->clickUrls());
    EXPECT_EQ(config->noFillUrls(), os::Array{});
}

TEST_F(AdkMConfigTest, FailuresOfTheWholeConfiguration)
{
    struct Case {
        std::string json;
        std::string message;
    };
    // One bad id fails the whole configuration, even when a usable network comes before it. A
    // missing id and an id of the wrong type have their own messages; an "ad_networks" that is
    // absent or no list gets the general text for code 7.
    const Case cases[] = {
        {R"({"ad_networks": [{"id": "a", "adapters": ["Fake"]}, {"adapters": ["Fake"]}, {"id": "c"}]})",
            "The AdHub Mediation response was invalid: An ad network config has no network id."},
        {R"({"ad_networks": [{"id": ["a"]}]})",
            "The AdHub Mediation response was invalid: An ad network config has an invalid network id."},
        {R"({"ad_networks": {"id": "a"}})", AdkRequestError::localizedStringForErrorCode(7)},
        {R"({"settings": {}})", AdkRequestError::localizedStringForErrorCode(7)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(parse(c.json)) << c.json;
        EXPECT_EQ(error.domain, AdkRequestError::ErrorDomain);
        EXPECT_EQ(error.code, 7) << c.json;
        EXPECT_EQ(error.localizedDescription(), c.message) << c.json;
    }
}

TEST_F(AdkMConfigTest, LargeInputIsBounded)
{
    std::string many = R"({"ad_networks": [)";
    // The ids count up from 0, so with the limit of 100 networks the last one read must have the
    // id "99".
    for (int i = 0; i < 10000; ++i)
        many += std::string(i ? "," : "") + R"({"id": )" + std::to_string(i) + R"(, "adapters": ["Fake"]})";
    many += "]}";
    std::shared_ptr<AdkMConfig> config = parse(many);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->adNetworkConfigs().size(), AdkMConfig::MaximumNetworkCount);
    EXPECT_EQ(config->adNetworkConfigs().back()->nid(), "99");

    // Credentials as deep as the JSON reader lets them be.
    std::string deep =
        R"({"ad_networks": [{"id": "d", "data": {"k": )" + std::string(500, '[') + std::string(500, ']') + "}}]}";
    config = parse(deep);
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->adNetworkConfigs().at(0)->credentials());
    // The text form is asked for too, as it has to cope with the same 500 nested lists as the
    // parser.
    EXPECT_FALSE(config->description().empty());
}

// A plain TEST needs a suite name other than the fixture's, since googletest does not let TEST and
// TEST_F share one.
TEST(AdkMConfig, IntegersFromNumbersAndStrings)
{
    struct Case {
        os::Value value;
        std::optional<int32_t> expected;
    };
    // Values beyond 32 bits stop at the nearest limit and fractions are cut off, so 12.9 gives 12.
    // Text without digits gives 0, not "no value"; that is left for booleans, lists and null. The
    // lowest value is written as a subtraction because 2147483648 does not fit an int32_t literal.
    const Case cases[] = {
        {45, 45},
        {"45", 45},
        {"  -7x", -7},
        {"abc", 0},
        {"", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
        {12.9, 12},
        {1e30, 2147483647},
        {true, std::nullopt},
        {os::Array{}, std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdkMConfig::intVal(c.value), c.expected) << c.value.description();
}

}
