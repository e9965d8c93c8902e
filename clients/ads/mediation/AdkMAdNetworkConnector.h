#pragma once

#include "clients/ads/AdkNetworkExtras.h"
#include "clients/ads/mediation/AdkMAdNetworkAdapter.h"

#include "os/core/Date.h"
#include "os/core/Error.h"
#include "os/core/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os {
class View;
class ViewController;
}

// What an adapter sees of mediation: answers to its questions about the
// network and the user, and the callbacks it reports through, each naming
// the adapter that reports. Main thread.
class AdkMAdNetworkConnector {
public:
    virtual ~AdkMAdNetworkConnector() = default;

    // The network's credential "pubid".
    virtual std::optional<std::string> publisherId() const = 0;
    // The network's credentials without "gwhirl_share_location".
    virtual const os::Dictionary& credentials() const = 0;
    virtual bool testMode() const = 0;
    // The request's extras of the adapter's extras class; null when the
    // adapter reads none or the request has none.
    virtual std::shared_ptr<AdkNetworkExtras> networkExtras() const = 0;
    virtual os::ViewController* viewControllerForPresentingModalView() const = 0;
    virtual int32_t userGender() const = 0;
    virtual std::optional<os::Date> userBirthday() const = 0;
    virtual std::vector<std::string> userKeywords() const = 0;
    // The location only where the network's credentials allow sharing it
    // ("gwhirl_share_location" "1"): a precise position, else coordinates 0.
    virtual bool userHasLocation() const = 0;
    virtual float userLatitude() const = 0;
    virtual float userLongitude() const = 0;
    virtual float userLocationAccuracyInMeters() const = 0;
    virtual std::optional<std::string> userLocationDescription() const = 0;

    virtual void adapterDidReceiveAdView(AdkMAdNetworkAdapter* adapter, const std::shared_ptr<os::View>& view) = 0;
    virtual void adapterDidFailAd(AdkMAdNetworkAdapter* adapter, const os::Error& error) = 0;
    virtual void adapterDidReceiveInterstitial(AdkMAdNetworkAdapter* adapter, const AdkMInterstitialObject& object) = 0;
    virtual void adapterDidFailInterstitial(AdkMAdNetworkAdapter* adapter, const os::Error& error) = 0;
    virtual void adapterClickDidOccurInBanner(AdkMAdNetworkAdapter* adapter, const std::shared_ptr<os::View>& view) = 0;
    virtual void adapterWillPresentFullScreenModal(AdkMAdNetworkAdapter* adapter) = 0;
    virtual void adapterWillDismissFullScreenModal(AdkMAdNetworkAdapter* adapter) = 0;
    virtual void adapterDidDismissFullScreenModal(AdkMAdNetworkAdapter* adapter) = 0;
    virtual void adapterWillPresentInterstitial(AdkMAdNetworkAdapter* adapter) = 0;
    virtual void adapterWillDismissInterstitial(AdkMAdNetworkAdapter* adapter) = 0;
    virtual void adapterDidDismissInterstitial(AdkMAdNetworkAdapter* adapter) = 0;
    virtual void adapterWillLeaveApplication(AdkMAdNetworkAdapter* adapter) = 0;
};
