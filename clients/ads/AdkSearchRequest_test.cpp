#include "clients/ads/AdkSearchRequest.h"

#include "clients/ads/AdkSearchBannerView.h"

#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using os::Color;

std::vector<std::string> keysOf(const os::Dictionary& dictionary)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : dictionary)
        keys.push_back(key);
    return keys;
}

TEST(AdkSearchRequest, ColourText)
{
    struct Case {
        Color color;
        const char* text;
    };
    const Case cases[] = {
        {{1, 1, 1}, "#ffffff"},
        {{0.5, 0.5, 0.5}, "#7f7f7f"},
        {{1, 0, 0}, "#ff0000"},
        {{0, 0, 0, 0}, "#000000"},
        // Components outside 0-1 are held at the ends.
        {{2, -1, 0.25}, "#ff003f"},
        {{std::nan(""), 1e300, -1e300}, "#00ff00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdkSearchRequest::hexStringFromColor(c.color), c.text);
}

TEST(AdkSearchRequest, ParametersInTheirOrder)
{
    AdkSearchRequest search;
    EXPECT_EQ(search.searchParameters(), (os::Dictionary{{"headersize", "0"}, {"btype", "none"}, {"bthick", "0"}}))
        << "a default request";

    search.setCustomChannels("c1+c2");
    search.setBorderThickness(2);
    search.setBorderType(AdkSearchRequest::BorderDotted);
    search.setBorderColor(Color{0, 0, 1});
    search.setHeaderTextSize(-14);
    search.setFontFamily("DejaVu Sans");
    search.setAnchorTextColor(Color{0, 1, 0});
    search.setDescriptionTextColor(Color{0.5, 0.5, 0.5});
    search.setHeaderColor(Color{1, 0, 0});
    search.setBackgroundGradient(Color{1, 1, 1}, Color{0, 0, 0});
    search.setQuery("flowers & bees");
    const os::Dictionary expected{{"q", "flowers & bees"}, {"gradientfrom", "#ffffff"}, {"gradientto", "#000000"},
        {"hcolor", "#ff0000"}, {"dcolor", "#7f7f7f"}, {"acolor", "#00ff00"}, {"font", "DejaVu Sans"},
        {"headersize", "-14"}, {"bcolor", "#0000ff"}, {"btype", "dotted"}, {"bthick", "2"}, {"channel", "c1+c2"}};
    EXPECT_EQ(search.searchParameters(), expected);
    EXPECT_EQ(keysOf(search.searchParameters()), keysOf(expected));

    std::shared_ptr<AdkRequest> request = search.request();
    ASSERT_TRUE(request->additionalParameters());
    EXPECT_EQ(keysOf(*request->additionalParameters()), keysOf(expected));
    EXPECT_EQ(*request->additionalParameters(), expected);

    // A border type without a name gives no "btype".
    search.setBorderType(7);
    EXPECT_FALSE(search.searchParameters().contains("btype"));
}

TEST(AdkSearchRequest, OneColourOrAGradient)
{
    AdkSearchRequest search;
    search.setBackgroundSolid(Color{1, 0, 0});
    search.setBackgroundGradient(Color{0, 1, 0}, std::nullopt);
    EXPECT_EQ(search.backgroundColor(), (Color{1, 0, 0})) << "a gradient without its second colour changes nothing";
    EXPECT_FALSE(search.gradientFrom());

    search.setBackgroundGradient(Color{0, 1, 0}, Color{0, 0, 1});
    EXPECT_FALSE(search.backgroundColor());
    EXPECT_EQ(search.gradientFrom(), (Color{0, 1, 0}));
    EXPECT_EQ(search.gradientTo(), (Color{0, 0, 1}));
    EXPECT_FALSE(search.searchParameters().contains("bgcolor"));

    search.setBackgroundSolid(Color{0.5, 0.5, 0.5});
    EXPECT_FALSE(search.gradientFrom());
    EXPECT_FALSE(search.gradientTo());
    EXPECT_EQ(search.searchParameters().get("bgcolor")->asString(), "#7f7f7f");
}

TEST(AdkSearchBannerView, SearchScriptLocation)
{
    auto banner = std::make_shared<AdkSearchBannerView>(os::Rect{0, 0, 320, 50});
    test_support::EnvironmentScope host("VESPERINE_AD_SEARCH_HOST", "search.ad.test:8080");
    ASSERT_TRUE(banner->objectPrivate().jsBuildAdURL());
    EXPECT_EQ(banner->objectPrivate().jsBuildAdURL()->string(), "https://search.ad.test:8080/safa/sdk-core-v40.js");
    host.set("");
    EXPECT_FALSE(banner->objectPrivate().jsBuildAdURL()) << "no host set";
}

}
