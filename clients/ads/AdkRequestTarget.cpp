/*
 * Lays an ad object's own keys over the parameters of its request. The request's dictionary comes
 * first and the target's values are set on it, so on a shared key the ad object wins.
 * Interstitials get a format, other types their sizes and rectangles, and the full-width keys
 * depend on the ad size alone.
 */
#include "clients/ads/AdkRequestTarget.h"

#include "clients/ads/AdkRequest.h"

#include "os/core/string_format.h"

namespace {

os::Dictionary rectDictionary(const os::Rect& rect)
{
    return {
        {"x", static_cast<double>(static_cast<float>(rect.origin.x))},
        {"y", static_cast<double>(static_cast<float>(rect.origin.y))},
        {"w", static_cast<double>(static_cast<float>(rect.size.width))},
        {"h", static_cast<double>(static_cast<float>(rect.size.height))},
    };
}

}

std::string multipleAdSizeParameterFromSizes(const std::vector<AdkAdSize>& sizes)
{
    std::string text;
    for (const AdkAdSize& size : sizes) {
        AdkCGSize points = cgSizeForAdSize(size);
        if (!text.empty())
            text += '|';
        // The casts drop fractions: a width of 320.5 points is written as 320.
        text += os::formatString("%ix%i", static_cast<int>(points.width), static_cast<int>(points.height));
    }
    return text;
}

os::Dictionary requestParameters(const AdkRequest& request, const AdkRequestTarget& target)
{
    os::Dictionary map = request.parameters();
    // An empty unit leaves "slotname" as the request had it.
    if (std::string unit = target.adUnitID(); !unit.empty())
        map.set("slotname", unit);
    AdkAdType type = target.adType();
    if (type.isInterstitial()) {
        map.set("format", "interstitial_mb");
    } else {
        if (std::optional<std::vector<AdkAdSize>> sizes = target.validAdSizes()) {
            // An empty list gives an empty text and so, like a missing list, no "sz".
            if (std::string text = multipleAdSizeParameterFromSizes(*sizes); !text.empty())
                map.set("sz", text);
        }
        map.set("ad_frame", rectDictionary(target.adFrame()));
        map.set("ad_bounds", rectDictionary(target.adBounds()));
    }
    if (adSizeIsFullWidth(type.adSize())) {
        map.set("smart_w", "full");
        if (adSizeIsSmartBanner(type.adSize()))
            map.set("smart_h", "auto");
    }
    if (std::optional<std::string> id = target.requestId())
        map.set("request_id", *id);
    return map;
}
