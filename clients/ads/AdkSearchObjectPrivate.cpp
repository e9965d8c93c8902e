/*
 * Swaps in the search ads' script URL, made from the configured host and a fixed path, and tells
 * the base class to keep the banner's background.
 */
#include "clients/ads/AdkSearchObjectPrivate.h"

#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkSearchBannerView.h"

AdkSearchObjectPrivate::AdkSearchObjectPrivate(AdkBannerView& view)
    : AdkObjectPrivate(view, BannerBackground::Keep)
{
}

std::optional<os::Url> AdkSearchObjectPrivate::jsBuildAdURL() const
{
    std::string origin =
        AdkNetworkUtilities::originOfHost(os::serviceSettingString(AdkSearchBannerView::SearchHostSetting));
    // Without this check the bare path would be parsed as a URL.
    if (origin.empty())
        return std::nullopt;
    return os::Url::parse(origin + std::string(AdkSearchBannerView::SearchJavaScriptPath));
}
