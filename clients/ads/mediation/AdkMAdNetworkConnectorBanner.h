#pragma once

#include "clients/ads/mediation/AdkMAdNetworkConnectorImpl.h"

// The connector of a banner network. The adapter's first answer (ad or
// failure) is no refresh; every later one is, as a banner network that
// answers again loads new ads by itself. Ads, failures and clicks count
// only from the connector's own adapter; a delivered view is also reported
// as an impression, and opening a full-screen view or leaving the
// application as a click.
class AdkMAdNetworkConnectorBanner : public AdkMAdNetworkConnectorImpl {
public:
    using AdkMAdNetworkConnectorImpl::AdkMAdNetworkConnectorImpl;

    void adapterDidReceiveAdView(AdkMAdNetworkAdapter* adapter, const std::shared_ptr<os::View>& view) override;
    void adapterDidFailAd(AdkMAdNetworkAdapter* adapter, const os::Error& error) override;
    void adapterClickDidOccurInBanner(AdkMAdNetworkAdapter* adapter, const std::shared_ptr<os::View>& view) override;
    void adapterWillPresentFullScreenModal(AdkMAdNetworkAdapter* adapter) override;
    void adapterWillDismissFullScreenModal(AdkMAdNetworkAdapter* adapter) override;
    void adapterDidDismissFullScreenModal(AdkMAdNetworkAdapter* adapter) override;
    void adapterWillLeaveApplication(AdkMAdNetworkAdapter* adapter) override;

private:
    void noteAnswer();
    void reportClick();

    bool m_didNetworkReturn = false;
};
