#pragma once

#include "clients/ads/AdkBannerView.h"
#include "clients/ads/mediation/AdkMAdNetworkAdapter.h"
#include "clients/ads/mediation/AdkMAdapterRegistry.h"

#include <memory>

class AdkMAdNetworkConnector;
class AdkRequest;

// The ad client's own ad server as one network of a mediation
// configuration: an inner banner of this client loads an ordinary ad with
// a request made from the connector's targeting, and its delegate messages
// go back to the connector. The inner request carries the application's
// AdkAdHubExtras parameters, the network's credential "mad_hac" and "gw"
// "1" (the ad server's mark of a request made under mediation). Main thread.
class AdkMAdapterAdHubAds : public AdkMAdNetworkAdapter, public AdkBannerViewDelegate {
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
    // This network serves no interstitials here: fails at once.
    void getInterstitial() override;
    void stopBeingDelegate() override;
    bool isBannerAnimationOK(int32_t) override { return true; }
    void presentInterstitialFromRootViewController(os::ViewController* controller) override;
    // The inner banner takes the new size (and loads again).
    bool changeAdSizeTo(const AdkAdSize& size) override;

    const std::shared_ptr<AdkBannerView>& banner() const { return m_banner; }

    // AdkBannerViewDelegate
    void adViewDidReceiveAd(AdkBannerView& view) override;
    void adViewDidFailToReceiveAdWithError(AdkBannerView& view, const os::Error& error) override;
    void adViewWillPresentScreen(AdkBannerView& view) override;
    void adViewWillDismissScreen(AdkBannerView& view) override;
    void adViewDidDismissScreen(AdkBannerView& view) override;
    void adViewWillLeaveApplication(AdkBannerView& view) override;

private:
    std::shared_ptr<AdkBannerView> m_banner;
    AdkMAdNetworkConnector& m_connector;
};
