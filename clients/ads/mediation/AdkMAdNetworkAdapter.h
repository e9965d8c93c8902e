#pragma once

#include "clients/ads/AdkAdSize.h"

#include <cstdint>
#include <memory>

namespace os {
class ViewController;
}

// The interstitial object a network delivers: mediation only hands it on
// (to the ad object, and back to the adapter to present it).
using AdkMInterstitialObject = std::shared_ptr<void>;

// One ad network's adapter. The connector that created it owns it; the
// adapter keeps the connector (AdkMAdNetworkConnector) without owning it and
// answers through it on the main thread, later or at once inside a request.
class AdkMAdNetworkAdapter {
public:
    virtual ~AdkMAdNetworkAdapter() = default;

    // Starts loading a banner; answered with adapterDidReceiveAdView or
    // adapterDidFailAd.
    virtual void getBannerWithSize(const AdkAdSize& size) = 0;
    // Starts loading an interstitial; answered with
    // adapterDidReceiveInterstitial or adapterDidFailInterstitial.
    virtual void getInterstitial() = 0;
    // The adapter's own ad objects stop calling back.
    virtual void stopBeingDelegate() = 0;
    virtual bool isBannerAnimationOK(int32_t animationType) = 0;
    virtual void presentInterstitialFromRootViewController(os::ViewController* controller) = 0;
    // Resizes the banner on show. Returns whether the adapter takes size
    // changes at all; the default takes none.
    virtual bool changeAdSizeTo(const AdkAdSize& size)
    {
        (void)size;
        return false;
    }
};
