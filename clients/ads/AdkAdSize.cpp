/*
 * Turns ad sizes into points, checks which ones may be used and names them for logs. A size
 * matches a table entry only when width, height and flags are all equal, except in
 * adSizeFromCGSize, which has no flags to compare. Other sizes are read through their flags: full
 * width takes the width from the screen, smart takes the height from the device as well, and
 * custom keeps the given numbers. A size that fits none of these has zero points.
 */
#include "clients/ads/AdkAdSize.h"

#include "os/core/string_format.h"
#include "os/services/device_info.h"

#include <array>
#include <string_view>
#include <utility>

namespace {

// The order matters: searches by index stop at PlainSizeCount, and adSizeIsStandard starts at 1 to
// leave the invalid size out.
constexpr std::array<std::pair<AdkAdSize, std::string_view>, 10> NamedSizes = {{
    {kAdkAdSizeInvalid, "kAdkAdSizeInvalid"},
    {kAdkAdSizeBanner, "kAdkAdSizeBanner"},
    {kAdkAdSizeMediumRectangle, "kAdkAdSizeMediumRectangle"},
    {kAdkAdSizeFullBanner, "kAdkAdSizeFullBanner"},
    {kAdkAdSizeLeaderboard, "kAdkAdSizeLeaderboard"},
    {kAdkAdSizeSkyscraper, "kAdkAdSizeSkyscraper"},
    {kAdkAdSizeSmartBannerPortrait, "kAdkAdSizeSmartBannerPortrait"},
    {kAdkAdSizeSmartBannerLandscape, "kAdkAdSizeSmartBannerLandscape"},
    {kAdkAdSizeSmartBannerSkinnyPortrait, "kAdkAdSizeSmartBannerSkinnyPortrait"},
    {kAdkAdSizeSmartBannerSkinnyLandscape, "kAdkAdSizeSmartBannerSkinnyLandscape"},
}};
// Invalid and the five standard sizes.
constexpr size_t PlainSizeCount = 6;

// The platform's text of a size: "{10, 20}".
std::string sizeText(float width, float height)
{
    return os::formatString("{%g, %g}", static_cast<double>(width), static_cast<double>(height));
}

}

AdkAdSize adSizeFromCGSize(float width, float height)
{
    // The smart sizes stay out of this search because they are all 0 x 0; a zero size would match
    // the first of them instead of becoming custom.
    for (size_t i = 0; i < PlainSizeCount; ++i) {
        const AdkAdSize& named = NamedSizes[i].first;
        if (named.size.width == width && named.size.height == height)
            return named;
    }
    return {{width, height}, AdkAdSizeFlagCustom};
}

bool adSizesEqual(const AdkAdSize& a, const AdkAdSize& b)
{
    return a.size.width == b.size.width && a.size.height == b.size.height && a.flags == b.flags;
}

AdkCGSize smartBannerSize(uint32_t flags, int idiom, float screenWidth, float screenHeight)
{
    if (!(flags & AdkAdSizeFlagFullWidth))
        return {};
    // The screen is taken as portrait, so its height is the landscape width: flags 30 on a 768 x
    // 1024 tablet give 1024 x 66.
    float width = (flags & AdkAdSizeFlagLandscape) ? screenHeight : screenWidth;
    switch (idiom) {
    case 0:
        return {width, (flags & AdkAdSizeFlagLandscape) ? 32.0f : 50.0f};
    case 1:
        return {width, (flags & AdkAdSizeFlagSkinny) ? 66.0f : 90.0f};
    default:
        return {};
    }
}

AdkCGSize cgSizeForAdSize(const AdkAdSize& size)
{
    // Standard sizes carry no flags, so without this test they would fall through to zero.
    if (adSizeIsStandard(size))
        return {size.size.width, size.size.height};
    if (size.flags & AdkAdSizeFlagFullWidth) {
        os::Size screen = os::mainScreenSize();
        AdkCGSize smart = smartBannerSize(size.flags, static_cast<int>(os::deviceUserInterfaceIdiom()),
            static_cast<float>(screen.width), static_cast<float>(screen.height));
        if (size.flags & AdkAdSizeFlagSmart)
            return smart;
        // Only the width follows the screen: flags 3 with height 70 on a 320-point-wide phone give
        // 320 x 70.
        if (size.flags & AdkAdSizeFlagCustom)
            return {smart.width, size.size.height};
        return {};
    }
    if (size.flags & AdkAdSizeFlagCustom)
        return {size.size.width, size.size.height};
    return {};
}

bool adSizeIsFullWidth(const AdkAdSize& size)
{
    return (size.flags & AdkAdSizeFlagFullWidth) != 0;
}

bool adSizeIsSmartBanner(const AdkAdSize& size)
{
    return (size.flags & AdkAdSizeFlagSmart) != 0;
}

bool adSizeIsStandard(const AdkAdSize& size)
{
    for (size_t i = 1; i < PlainSizeCount; ++i) {
        if (adSizesEqual(size, NamedSizes[i].first))
            return true;
    }
    return false;
}

bool adSizeIsStandardOrSmart(const AdkAdSize& size)
{
    if (adSizeIsStandard(size))
        return true;
    // Full width and smart (2 + 16) must both be set, with skinny (4) and landscape (8) optional;
    // a custom bit rules the size out here.
    bool smartFlags = size.flags == 18 || size.flags == 22 || size.flags == 26 || size.flags == 30;
    return size.size.width == 0 && size.size.height == 0 && smartFlags;
}

bool adSizeIsValid(const AdkAdSize& size)
{
    return (size.flags & AdkAdSizeFlagCustom) || adSizeIsStandardOrSmart(size);
}

std::string adSizeDescription(const AdkAdSize& size)
{
    for (const auto& [named, name] : NamedSizes) {
        if (adSizesEqual(size, named))
            return std::string(name);
    }
    if (size.flags & AdkAdSizeFlagFullWidth)
        return os::formatString("Full width AdkAdSize with height: %f", static_cast<double>(size.size.height));
    if (size.flags & AdkAdSizeFlagCustom)
        return "Custom AdkAdSize: " + sizeText(size.size.width, size.size.height);
    return os::formatString("AdkAdSize: %s, %x", sizeText(size.size.width, size.size.height).c_str(), size.flags);
}
