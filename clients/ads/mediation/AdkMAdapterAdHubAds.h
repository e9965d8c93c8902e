#pragma once

#include "clients/ads/AdkBannerView.h"
#include "clients/ads/AdkInterstitial.h"
#include "clients/ads/mediation/AdkMAdNetworkAdapter.h"
#include "clients/ads/mediation/AdkMAdapterRegistry.h"

#include <memory>

class AdkMAdNetworkConnector;
class AdkRequest;

// The ad client's own ad server as one network of a mediation
// configuration: an inner banner or interstitial of this client loads an
// ordinary ad with a request made from the connector's targeting, and its
// delegate messages go back to the connector. The inner request carries the application's
// AdkAdHubExtras parameters, the network's credential "mad_hac" and "gw"
// "1" (the ad server's mark of a request made under mediation). Main thread.
class AdkMAdapterAdHubAds : public AdkMAdNetworkAdapter, public AdkBannerViewDelegate, public AdkInterstitialDelegate {
public:
    static constexpr std::string_view Name = "AdkMAdapterAdHubAds";
    // The registration a configuration lists it by (Name).
    static AdkMAdapterClass adapterClass();

    explicit AdkMAdapterAdHubAds(AdkMAdNetworkConnector& connector);
    // The inner ad objects stop calling back and go.
    ~AdkMAdapterAdHubAds() override;
    AdkMAdapterAdHubAds(const AdkMAdapterAdHubAds&) = delete;
    AdkMAdapterAdHubAds& operator=(const AdkMAdapterAdHubAds&) = delete;

    // The inner request: test mode, gender, birthday, a precise location or
    // else its description, keywords, and the additional parameters.
    std::shared_ptr<AdkRequest> setupRequest() const;

    // A banner of `size` whose ad unit is the network's publisher id.
    void getBannerWithSize(const AdkAdSize& size) override;
    // An interstitial whose ad unit is the network's publisher id.
    void getInterstitial() override;
    void stopBeingDelegate() override;
    bool isBannerAnimationOK(int32_t) override { return true; }
    // The inner interstitial shows itself over `controller`.
    void presentInterstitialFromRootViewController(os::ViewController* controller) override;
    // The inner banner takes the new size (and loads again).
    bool changeAdSizeTo(const AdkAdSize& size) override;

    const std::shared_ptr<AdkBannerView>& banner() const { return m_banner; }
    const std::shared_ptr<AdkInterstitial>& interstitial() const { return m_interstitial; }

    // AdkBannerViewDelegate
    void adViewDidReceiveAd(AdkBannerView& view) override;
    void adViewDidFailToReceiveAdWithError(AdkBannerView& view, const os::Error& error) override;
    void adViewWillPresentScreen(AdkBannerView& view) override;
    void adViewWillDismissScreen(AdkBannerView& view) override;
    void adViewDidDismissScreen(AdkBannerView& view) override;
    void adViewWillLeaveApplication(AdkBannerView& view) override;

    // AdkInterstitialDelegate
    void interstitialDidReceiveAd(AdkInterstitial* interstitial) override;
    void interstitialDidFailToReceiveAdWithError(AdkInterstitial* interstitial, const os::Error& error) override;
    void interstitialWillPresentScreen(AdkInterstitial* interstitial) override;
    void interstitialWillDismissScreen(AdkInterstitial* interstitial) override;
    void interstitialDidDismissScreen(AdkInterstitial* interstitial) override;
    void interstitialWillLeaveApplication(AdkInterstitial* interstitial) override;

private:
    std::shared_ptr<AdkBannerView> m_banner;
    std::shared_ptr<AdkInterstitial> m_interstitial;
    AdkMAdNetworkConnector& m_connector;
};
