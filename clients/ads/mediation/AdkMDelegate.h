#pragma once

#include "clients/ads/AdkLocation.h"
#include "clients/ads/AdkNetworkExtras.h"
#include "clients/ads/mediation/AdkMAdNetworkAdapter.h"

#include "os/core/Date.h"
#include "os/core/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {
class View;
class ViewController;
}

// What mediation asks of and tells the ad object it serves: the results of
// a run, the full-screen events of the network on show, and the targeting
// of the ad object's request that adapters may read. Main thread.
class AdkMDelegate {
public:
    virtual ~AdkMDelegate() = default;

    virtual os::ViewController* viewControllerForPresentingModalView() = 0;
    virtual void adkmDidReceiveAd(const std::shared_ptr<os::View>& view) = 0;
    virtual void adkmDidReceiveInterstitial(const AdkMInterstitialObject& interstitial) = 0;
    virtual void adkmDidFailToReceiveAdWithError(const os::Error& error) = 0;
    virtual void adkmWillPresentFullScreenModal() = 0;
    virtual void adkmWillDismissFullScreenModal() = 0;
    virtual void adkmDidDismissFullScreenModal() = 0;
    virtual void adkmWillPresentInterstitial() = 0;
    virtual void adkmWillDismissInterstitial() = 0;
    virtual void adkmDidDismissInterstitial() = 0;
    virtual void adkmWillLeaveApplication() = 0;

    virtual bool adkmTestMode() = 0;
    // The request's extras registered under that class name, or null.
    virtual std::shared_ptr<AdkNetworkExtras> networkExtrasFor(std::string_view className) = 0;
    virtual int32_t userGender() = 0;
    virtual std::optional<os::Date> userBirthday() = 0;
    virtual std::optional<AdkLocation> userLocation() = 0;
    virtual std::vector<std::string> userKeywords() = 0;
};
