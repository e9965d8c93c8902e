#pragma once

#include "clients/ads/AdkAdSize.h"
#include "clients/ads/mediation/AdkMAdNetworkAdapter.h"

#include "os/core/Error.h"

#include <memory>
#include <optional>
#include <string>

class AdkCustomEventRequest;

namespace os {
class View;
class ViewController;
}

// Custom events: ad sources the application supplies as classes of its
// own, registered by name (AdkCustomEventRegistry). A mediation network
// served by AdkMAdapterCustomEvents names one in its credentials; the class
// implements AdkCustomEventBanner, AdkCustomEventInterstitial or both and
// answers through the delegate it is given. Main thread.
class AdkCustomEvent {
public:
    virtual ~AdkCustomEvent() = default;
};

class AdkCustomEventBanner;
class AdkCustomEventInterstitial;

// What a banner custom event reports through.
class AdkCustomEventBannerDelegate {
public:
    virtual ~AdkCustomEventBannerDelegate() = default;
    virtual void customEventBannerDidReceiveAd(AdkCustomEventBanner& event, const std::shared_ptr<os::View>& view) = 0;
    virtual void customEventBannerDidFailAd(AdkCustomEventBanner& event, const os::Error& error) = 0;
    virtual void customEventBannerClickDidOccurInAd(
        AdkCustomEventBanner& event, const std::shared_ptr<os::View>& view) = 0;
    virtual void customEventBannerWillPresentModal(AdkCustomEventBanner& event) = 0;
    virtual void customEventBannerWillDismissModal(AdkCustomEventBanner& event) = 0;
    virtual void customEventBannerDidDismissModal(AdkCustomEventBanner& event) = 0;
    virtual void customEventBannerWillLeaveApplication(AdkCustomEventBanner& event) = 0;
    // Where the ad's own screens present from.
    virtual os::ViewController* viewControllerForPresentingModalView() const = 0;
};

// What an interstitial custom event reports through.
class AdkCustomEventInterstitialDelegate {
public:
    virtual ~AdkCustomEventInterstitialDelegate() = default;
    virtual void customEventInterstitialDidReceiveAd(
        AdkCustomEventInterstitial& event, const AdkMInterstitialObject& ad) = 0;
    virtual void customEventInterstitialDidFailAd(AdkCustomEventInterstitial& event, const os::Error& error) = 0;
    virtual void customEventInterstitialWillPresent(AdkCustomEventInterstitial& event) = 0;
    virtual void customEventInterstitialWillDismiss(AdkCustomEventInterstitial& event) = 0;
    virtual void customEventInterstitialDidDismiss(AdkCustomEventInterstitial& event) = 0;
    virtual void customEventInterstitialWillLeaveApplication(AdkCustomEventInterstitial& event) = 0;
};

// A custom event that loads banners. Its delegate is set before the
// request; it may answer at once, inside requestBannerAd, or later.
class AdkCustomEventBanner : public virtual AdkCustomEvent {
public:
    // `parameter` and `label` are the network's credentials of those names.
    virtual void requestBannerAd(const AdkAdSize& size, const std::optional<std::string>& parameter,
        const std::optional<std::string>& label, const AdkCustomEventRequest& request) = 0;

    AdkCustomEventBannerDelegate* delegate() const { return m_delegate; }
    void setDelegate(AdkCustomEventBannerDelegate* delegate) { m_delegate = delegate; }

private:
    AdkCustomEventBannerDelegate* m_delegate = nullptr;
};

// A custom event that loads interstitials and presents them.
class AdkCustomEventInterstitial : public virtual AdkCustomEvent {
public:
    virtual void requestInterstitialAdWithParameter(const std::optional<std::string>& parameter,
        const std::optional<std::string>& label, const AdkCustomEventRequest& request) = 0;
    virtual void presentFromRootViewController(os::ViewController* controller) = 0;

    AdkCustomEventInterstitialDelegate* delegate() const { return m_delegate; }
    void setDelegate(AdkCustomEventInterstitialDelegate* delegate) { m_delegate = delegate; }

private:
    AdkCustomEventInterstitialDelegate* m_delegate = nullptr;
};
