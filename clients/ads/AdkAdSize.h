#pragma once

#include <cstdint>
#include <string>

// The size of an ad slot: width and height in points and flags saying how
// they are meant. Compared field by field with exact float equality.
struct AdkAdSize {
    struct {
        float width = 0;
        float height = 0;
    } size;
    uint32_t flags = 0;
};

// Flag bits of AdkAdSize::flags.
inline constexpr uint32_t AdkAdSizeFlagCustom = 1;    // width and height used unchanged
inline constexpr uint32_t AdkAdSizeFlagFullWidth = 2; // the width comes from the screen
inline constexpr uint32_t AdkAdSizeFlagSkinny = 4;    // tablet smart height 66 instead of 90
inline constexpr uint32_t AdkAdSizeFlagLandscape = 8; // landscape width; phone smart height 32
inline constexpr uint32_t AdkAdSizeFlagSmart = 16;    // the height is chosen for the device

inline constexpr AdkAdSize kAdkAdSizeInvalid = {{-1, -1}, 0};
inline constexpr AdkAdSize kAdkAdSizeBanner = {{320, 50}, 0};
inline constexpr AdkAdSize kAdkAdSizeMediumRectangle = {{300, 250}, 0};
inline constexpr AdkAdSize kAdkAdSizeFullBanner = {{468, 60}, 0};
inline constexpr AdkAdSize kAdkAdSizeLeaderboard = {{728, 90}, 0};
inline constexpr AdkAdSize kAdkAdSizeSkyscraper = {{120, 600}, 0};
inline constexpr AdkAdSize kAdkAdSizeSmartBannerPortrait = {{0, 0}, 18};
inline constexpr AdkAdSize kAdkAdSizeSmartBannerLandscape = {{0, 0}, 26};
inline constexpr AdkAdSize kAdkAdSizeSmartBannerSkinnyPortrait = {{0, 0}, 22};
inline constexpr AdkAdSize kAdkAdSizeSmartBannerSkinnyLandscape = {{0, 0}, 30};

struct AdkCGSize {
    float width = 0;
    float height = 0;
    bool operator==(const AdkCGSize&) const = default;
};

// The named size (Invalid or a standard one) of exactly these points, else
// the custom size {width, height, flags 1}.
AdkAdSize adSizeFromCGSize(float width, float height);
bool adSizesEqual(const AdkAdSize& a, const AdkAdSize& b);
// The size in points on this device's main screen (zero when it has none).
AdkCGSize cgSizeForAdSize(const AdkAdSize& size);
// The smart-banner size for an idiom (0 phone, 1 tablet) and screen.
AdkCGSize smartBannerSize(uint32_t flags, int idiom, float screenWidth, float screenHeight);
bool adSizeIsFullWidth(const AdkAdSize& size);
bool adSizeIsSmartBanner(const AdkAdSize& size);
bool adSizeIsStandard(const AdkAdSize& size);
bool adSizeIsStandardOrSmart(const AdkAdSize& size);
bool adSizeIsValid(const AdkAdSize& size);
// The table name ("kAdkAdSizeBanner"), else a text of its fields.
std::string adSizeDescription(const AdkAdSize& size);
