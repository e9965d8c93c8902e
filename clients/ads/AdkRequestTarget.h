#pragma once

#include "clients/ads/AdkAdSize.h"
#include "clients/ads/AdkAdType.h"

#include "os/core/Value.h"
#include "os/graphics/Geometry.h"

#include <optional>
#include <string>
#include <vector>

class AdkRequest;

// What the ad object that loads a request tells the request builder about
// itself: the last layer of the request's parameters.
class AdkRequestTarget {
public:
    virtual ~AdkRequestTarget() = default;
    virtual std::string adUnitID() const = 0;
    virtual AdkAdType adType() const = 0;
    // The banner view's valid sizes, for banners that have such a list.
    virtual std::optional<std::vector<AdkAdSize>> validAdSizes() const { return std::nullopt; }
    // The banner's frame and bounds (zero when there is none).
    virtual os::Rect adFrame() const { return {}; }
    virtual os::Rect adBounds() const { return {}; }
    // The core script's identifier of this build call, when it gave one.
    virtual std::optional<std::string> requestId() const { return std::nullopt; }
};

// `sizes` in points as "320x50|300x250"; empty for none.
std::string multipleAdSizeParameterFromSizes(const std::vector<AdkAdSize>& sizes);

// The request's parameters with the ad object's keys over them: "slotname",
// "format" for interstitials, and for banners "sz", "ad_frame",
// "ad_bounds", "smart_w" and "smart_h"; "request_id".
os::Dictionary requestParameters(const AdkRequest& request, const AdkRequestTarget& target);
