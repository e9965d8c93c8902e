#include "clients/ads/mediation/AdkMAdManager.h"

#include "clients/ads/AdkClickTrackerCollection.h"
#include "clients/ads/AdkMSharedContext.h"

void AdkMAdManager::pingMediationUrls(
    const std::optional<os::Array>& urls, const std::optional<std::string>& defaultUrl, const AdkMPingValues& values)
{
    os::Array templates;
    if (urls)
        templates = *urls;
    else if (defaultUrl)
        templates.emplace_back(*defaultUrl);
    if (templates.empty())
        return;

    AdkMSharedContext& context = AdkMSharedContext::sharedInstance();
    std::string sessionId = std::to_string(context.sessionId());
    for (const os::Value& urlTemplate : templates) {
        if (!urlTemplate.isString())
            continue;
        std::string sequenceNum = context.getSeqNumAndIncrement();
        if (std::optional<os::Url> url =
                AdkMUtilities::mediationUrlFrom(urlTemplate.asString(), values, sessionId, sequenceNum))
            AdkClickTrackerCollection::sharedInstance().trackURL(*url, false);
    }
}
