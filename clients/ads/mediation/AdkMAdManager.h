#pragma once

#include "clients/ads/mediation/AdkMUtilities.h"

#include "os/core/Value.h"

#include <optional>
#include <string>

class AdkMAdManager {
public:
    // Sends one ping per template: `urls` when given (items that are no
    // string are skipped without taking a sequence number; an empty list
    // sends nothing), else `defaultUrl`. Each template takes a new sequence
    // number from AdkMSharedContext, is filled (AdkMUtilities; an empty
    // qdata when there is none) and, when it makes a URL, is fetched once
    // through the click trackers without click counting. Main thread.
    static void pingMediationUrls(const std::optional<os::Array>& urls, const std::optional<std::string>& defaultUrl,
        const AdkMPingValues& values);
};
