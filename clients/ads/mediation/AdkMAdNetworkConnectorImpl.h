#pragma once

#include "clients/ads/AdkAdType.h"
#include "clients/ads/AdkLocation.h"
#include "clients/ads/mediation/AdkMAdNetworkConnector.h"
#include "clients/ads/mediation/AdkMConfig.h"

#include <memory>
#include <optional>

class AdkMAdManager;
class AdkMDelegate;

// The link between the manager and one network's adapter: owns the
// adapter, answers its questions from the network's credentials and the
// delegate, and turns its callbacks into calls on the manager (adManager)
// and the delegate. Detaching (clearing both) makes later callbacks reach
// nobody. The base passes no callback on; AdkMAdNetworkConnectorBanner and
// AdkMAdNetworkConnectorInterstitial do. Main thread.
class AdkMAdNetworkConnectorImpl : public AdkMAdNetworkConnector {
public:
    // Strips "gwhirl_share_location" from the credentials (sharing is
    // allowed exactly when it is the string "1") and makes the network's
    // adapter with this connector. Requires: the network has an adapter
    // class.
    AdkMAdNetworkConnectorImpl(
        std::shared_ptr<const AdkMConfig> config, std::shared_ptr<const AdkMAdNetworkConfig> networkConfig);
    // Asks the adapter to stop calling back, then lets it go.
    ~AdkMAdNetworkConnectorImpl() override;
    AdkMAdNetworkConnectorImpl(const AdkMAdNetworkConnectorImpl&) = delete;
    AdkMAdNetworkConnectorImpl& operator=(const AdkMAdNetworkConnectorImpl&) = delete;

    // The credentials without the share entry, and whether it allowed sharing.
    static os::Dictionary stripCredentials(const std::optional<os::Dictionary>& credentials, bool& shareLocation);

    // Asks the adapter for an ad of `type`: an interstitial, or a banner of
    // a valid size (nothing for an invalid one).
    void getAdFromAdapterWithType(const AdkAdType& type);
    void askAdapterToStopBeingDelegate();
    bool askAdapterIsBannerAnimationOK(int32_t animationType);

    AdkMDelegate* adkmDelegate() const { return m_adkmDelegate; }
    void setAdkmDelegate(AdkMDelegate* delegate) { m_adkmDelegate = delegate; }
    AdkMAdManager* adManager() const { return m_adManager; }
    void setAdManager(AdkMAdManager* manager) { m_adManager = manager; }
    void detach()
    {
        m_adManager = nullptr;
        m_adkmDelegate = nullptr;
    }
    const std::shared_ptr<const AdkMConfig>& adkmConfig() const { return m_adkmConfig; }
    const std::shared_ptr<const AdkMAdNetworkConfig>& networkConfig() const { return m_networkConfig; }
    AdkMAdNetworkAdapter* adapter() const { return m_adapter.get(); }
    bool didNetworkRefresh() const { return m_didNetworkRefresh; }

    std::optional<std::string> publisherId() const override;
    const os::Dictionary& credentials() const override { return m_strippedCredentials; }
    bool testMode() const override;
    std::shared_ptr<AdkNetworkExtras> networkExtras() const override;
    os::ViewController* viewControllerForPresentingModalView() const override;
    int32_t userGender() const override;
    std::optional<os::Date> userBirthday() const override;
    std::vector<std::string> userKeywords() const override;
    bool userHasLocation() const override;
    float userLatitude() const override;
    float userLongitude() const override;
    float userLocationAccuracyInMeters() const override;
    std::optional<std::string> userLocationDescription() const override;

    void adapterDidReceiveAdView(AdkMAdNetworkAdapter*, const std::shared_ptr<os::View>&) override { }
    void adapterDidFailAd(AdkMAdNetworkAdapter*, const os::Error&) override { }
    void adapterDidReceiveInterstitial(AdkMAdNetworkAdapter*, const AdkMInterstitialObject&) override { }
    void adapterDidFailInterstitial(AdkMAdNetworkAdapter*, const os::Error&) override { }
    void adapterClickDidOccurInBanner(AdkMAdNetworkAdapter*, const std::shared_ptr<os::View>&) override { }
    void adapterWillPresentFullScreenModal(AdkMAdNetworkAdapter*) override { }
    void adapterWillDismissFullScreenModal(AdkMAdNetworkAdapter*) override { }
    void adapterDidDismissFullScreenModal(AdkMAdNetworkAdapter*) override { }
    void adapterWillPresentInterstitial(AdkMAdNetworkAdapter*) override { }
    void adapterWillDismissInterstitial(AdkMAdNetworkAdapter*) override { }
    void adapterDidDismissInterstitial(AdkMAdNetworkAdapter*) override { }
    void adapterWillLeaveApplication(AdkMAdNetworkAdapter*) override { }

protected:
    bool isOwnAdapter(const AdkMAdNetworkAdapter* adapter) const { return adapter && adapter == m_adapter.get(); }
    void setDidNetworkRefresh(bool refresh) { m_didNetworkRefresh = refresh; }

private:
    // The delegate's location when sharing is allowed and it is precise.
    std::optional<AdkLocation> sharedPreciseLocation() const;

    os::Dictionary m_strippedCredentials;
    bool m_shareLocation = false;
    AdkMDelegate* m_adkmDelegate = nullptr;
    std::shared_ptr<const AdkMConfig> m_adkmConfig;
    std::shared_ptr<const AdkMAdNetworkConfig> m_networkConfig;
    std::unique_ptr<AdkMAdNetworkAdapter> m_adapter;
    AdkMAdManager* m_adManager = nullptr;
    bool m_didNetworkRefresh = false;
};
