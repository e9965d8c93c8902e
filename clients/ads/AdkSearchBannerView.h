#pragma once

#include "clients/ads/AdkBannerView.h"

#include "os/services/settings.h"

#include <string_view>

// A banner of search ads (an AdkSearchRequest's request): loaded, shown and
// reported as any banner, its ad URL built by the search ads' core script
// instead of the standard one (its load logic is an AdkSearchObjectPrivate).
// It leaves its background colour as the application sets it.
class AdkSearchBannerView : public AdkBannerView {
public:
    // Host of the search ads' core script (https unless the setting names
    // its scheme).
    static constexpr os::ServiceSetting SearchHostSetting{"adSearchHost", "VESPERINE_AD_SEARCH_HOST"};
    static constexpr std::string_view SearchJavaScriptPath = "/safa/sdk-core-v40.js";

    explicit AdkSearchBannerView(os::Rect frame = {});
};
