#include "clients/ads/AdkSearchBannerView.h"

std::optional<os::Url> AdkSearchBannerView::jsBuildAdURL() const
{
    std::string host = os::serviceSettingString(SearchHostSetting);
    if (host.empty())
        return std::nullopt;
    return os::Url::parse("http://" + host + std::string(SearchJavaScriptPath));
}
