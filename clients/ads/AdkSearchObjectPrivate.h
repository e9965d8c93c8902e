#pragma once

#include "clients/ads/AdkObjectPrivate.h"

// The load logic of a search banner: the banner's, with the search ads'
// core script, and the banner's background left as the application set it.
class AdkSearchObjectPrivate : public AdkObjectPrivate {
public:
    explicit AdkSearchObjectPrivate(AdkBannerView& view);

    // "<search host>/safa/sdk-core-v40.js"; nullopt while no host is set (or
    // the host makes no URL).
    std::optional<os::Url> jsBuildAdURL() const override;
};
