/*
 * Checks how sizes are made from points, validated, turned into points and described, and how ad
 * types compare. The sizes that cgSizeForAdSize takes from the screen are expected for a 320 x 480
 * phone, while the direct smartBannerSize calls pass their own idiom and screen.
 */
#include "clients/ads/AdkAdSize.h"
#include "clients/ads/AdkAdType.h"

#include <gtest/gtest.h>

namespace {

TEST(AdkAdSize, FromPointsAndValidity)
{
    EXPECT_TRUE(adSizesEqual(adSizeFromCGSize(320, 50), kAdkAdSizeBanner));
    EXPECT_TRUE(adSizesEqual(adSizeFromCGSize(320, 51), AdkAdSize{{320, 51}, AdkAdSizeFlagCustom}));
    // The invalid size is found in the table like the others, so -1 x -1 does not become a custom
    // size, which would be valid.
    EXPECT_TRUE(adSizesEqual(adSizeFromCGSize(-1, -1), kAdkAdSizeInvalid));
    EXPECT_TRUE(adSizesEqual(adSizeFromCGSize(0, 0), AdkAdSize{{0, 0}, AdkAdSizeFlagCustom}));

    struct Case {
        AdkAdSize size;
        bool valid;
    };
    // Full width alone is not enough, a smart size must have zero width and height, and a banner's
    // points with flag 4 added match no standard size.
    const Case cases[] = {
        {kAdkAdSizeInvalid, false},
        {{{0, 0}, 1}, true},
        {{{0, 0}, 2}, false},
        {kAdkAdSizeSkyscraper, true},
        {kAdkAdSizeSmartBannerSkinnyLandscape, true},
        {{{10, 0}, 18}, false},
        {{{320, 50}, 4}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(adSizeIsValid(c.size), c.valid) << adSizeDescription(c.size);
}

TEST(AdkAdSize, PointsOnThisScreen)
{
    struct Case {
        AdkAdSize size;
        AdkCGSize points;
    };
    const Case cases[] = {
        {{{0, 0}, 2}, {0, 0}},
        {{{0, 70}, 3}, {320, 70}},
        {kAdkAdSizeSmartBannerPortrait, {320, 50}},
        {kAdkAdSizeSmartBannerLandscape, {480, 32}},
        {kAdkAdSizeMediumRectangle, {300, 250}},
        {{{12, 34}, 1}, {12, 34}},
        {kAdkAdSizeInvalid, {0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cgSizeForAdSize(c.size), c.points) << adSizeDescription(c.size);
    EXPECT_EQ(smartBannerSize(30, 1, 768, 1024), (AdkCGSize{1024, 66}));
    EXPECT_EQ(smartBannerSize(26, 1, 768, 1024), (AdkCGSize{1024, 90}));
    EXPECT_EQ(smartBannerSize(26, 2, 768, 1024), (AdkCGSize{0, 0}));
}

TEST(AdkAdSize, Descriptions)
{
    EXPECT_EQ(adSizeDescription(kAdkAdSizeInvalid), "kAdkAdSizeInvalid");
    EXPECT_EQ(adSizeDescription(kAdkAdSizeSmartBannerSkinnyPortrait), "kAdkAdSizeSmartBannerSkinnyPortrait");
    EXPECT_EQ(adSizeDescription({{0, 90}, 2}), "Full width AdkAdSize with height: 90.000000");
    EXPECT_EQ(adSizeDescription({{320, 51}, 1}), "Custom AdkAdSize: {320, 51}");
    // Without flags and outside the table, the size falls to the last form, which writes the flags
    // in hexadecimal.
    EXPECT_EQ(adSizeDescription({{10, 20}, 0}), "AdkAdSize: {10, 20}, 0");
}

TEST(AdkAdType, InterstitialEqualsBannerOfTheInvalidSize)
{
    AdkAdType interstitial = AdkAdType::interstitialAdType();
    AdkAdType invalidBanner = AdkAdType::bannerAdTypeForSize(kAdkAdSizeInvalid);
    // The two are not both interstitials, so the sizes decide, and both are -1 x -1 with flags 0.
    EXPECT_TRUE(interstitial == invalidBanner);
    EXPECT_TRUE(invalidBanner == interstitial);
    EXPECT_TRUE(interstitial == AdkAdType::interstitialAdType());
    EXPECT_FALSE(interstitial == AdkAdType::bannerAdTypeForSize(kAdkAdSizeBanner));
    EXPECT_EQ(interstitial.description(), "AdkAdType is an interstitial type.");
    EXPECT_EQ(AdkAdType::bannerAdTypeForSize(kAdkAdSizeBanner).description(),
        "AdkAdType is banner with size: kAdkAdSizeBanner");
}

}
