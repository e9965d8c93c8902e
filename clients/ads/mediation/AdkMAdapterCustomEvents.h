#pragma once

#include "clients/ads/mediation/AdkCustomEvent.h"
#include "clients/ads/mediation/AdkMAdNetworkAdapter.h"
#include "clients/ads/mediation/AdkMAdapterRegistry.h"

#include <memory>
#include <string>

class AdkMAdNetworkConnector;

// The network of a mediation configuration that is one of the
// application's custom events: the credential "class_name" names a class
// of AdkCustomEventRegistry, which is made, given the adapter as delegate
// and asked for an ad with the credentials "parameter" and "label"; its
// answers go to the connector. A missing name, an unknown class or a class
// without the protocol of the ad asked for fails at once, before the
// request returns: error domain "ad_mediation", code 1. Main thread.
class AdkMAdapterCustomEvents : public AdkMAdNetworkAdapter,
                                public AdkCustomEventBannerDelegate,
                                public AdkCustomEventInterstitialDelegate {
public:
    static constexpr std::string_view Name = "AdkMAdapterCustomEvents";
    static constexpr std::string_view ErrorDomain = "ad_mediation";
    static AdkMAdapterClass adapterClass();

    explicit AdkMAdapterCustomEvents(AdkMAdNetworkConnector& connector);
    // The custom events stop calling back and go.
    ~AdkMAdapterCustomEvents() override;
    AdkMAdapterCustomEvents(const AdkMAdapterCustomEvents&) = delete;
    AdkMAdapterCustomEvents& operator=(const AdkMAdapterCustomEvents&) = delete;

    void getBannerWithSize(const AdkAdSize& size) override;
    void getInterstitial() override;
    void stopBeingDelegate() override;
    bool isBannerAnimationOK(int32_t) override { return true; }
    void presentInterstitialFromRootViewController(os::ViewController* controller) override;

    AdkCustomEventBanner* customEventBanner() const { return m_customEventBanner; }
    AdkCustomEventInterstitial* customEventInterstitial() const { return m_customEventInterstitial; }

    // AdkCustomEventBannerDelegate
    void customEventBannerDidReceiveAd(AdkCustomEventBanner& event, const std::shared_ptr<os::View>& view) override;
    void customEventBannerDidFailAd(AdkCustomEventBanner& event, const os::Error& error) override;
    void customEventBannerClickDidOccurInAd(
        AdkCustomEventBanner& event, const std::shared_ptr<os::View>& view) override;
    void customEventBannerWillPresentModal(AdkCustomEventBanner& event) override;
    void customEventBannerWillDismissModal(AdkCustomEventBanner& event) override;
    void customEventBannerDidDismissModal(AdkCustomEventBanner& event) override;
    void customEventBannerWillLeaveApplication(AdkCustomEventBanner& event) override;
    os::ViewController* viewControllerForPresentingModalView() const override;

    // AdkCustomEventInterstitialDelegate
    void customEventInterstitialDidReceiveAd(
        AdkCustomEventInterstitial& event, const AdkMInterstitialObject& ad) override;
    void customEventInterstitialDidFailAd(AdkCustomEventInterstitial& event, const os::Error& error) override;
    void customEventInterstitialWillPresent(AdkCustomEventInterstitial& event) override;
    void customEventInterstitialWillDismiss(AdkCustomEventInterstitial& event) override;
    void customEventInterstitialDidDismiss(AdkCustomEventInterstitial& event) override;
    void customEventInterstitialWillLeaveApplication(AdkCustomEventInterstitial& event) override;

private:
    // The class the credentials name, or null after the failure is reported.
    std::unique_ptr<AdkCustomEvent> customEventWithCredentials(bool isInterstitial);
    void callBackToConnectorWithError(const std::string& message, bool isInterstitial);
    // Reports that the class lacks the protocol of the ad asked for.
    void failConformance(bool isInterstitial);

    AdkMAdNetworkConnector& m_connector;
    std::unique_ptr<AdkCustomEvent> m_customEvent;
    AdkCustomEventBanner* m_customEventBanner = nullptr;
    AdkCustomEventInterstitial* m_customEventInterstitial = nullptr;
};
