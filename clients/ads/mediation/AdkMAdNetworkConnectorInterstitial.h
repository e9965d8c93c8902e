#pragma once

#include "clients/ads/mediation/AdkMAdNetworkConnectorImpl.h"

// The connector of an interstitial network. The interstitial and failures
// count only from the connector's own adapter; the impression is reported
// when the interstitial is about to be presented. The delegate always sees
// will-dismiss before did-dismiss, also from an adapter that only sends
// did-dismiss.
class AdkMAdNetworkConnectorInterstitial : public AdkMAdNetworkConnectorImpl {
public:
    using AdkMAdNetworkConnectorImpl::AdkMAdNetworkConnectorImpl;

    void adapterDidReceiveInterstitial(AdkMAdNetworkAdapter* adapter, const AdkMInterstitialObject& object) override;
    void adapterDidFailInterstitial(AdkMAdNetworkAdapter* adapter, const os::Error& error) override;
    void adapterWillPresentInterstitial(AdkMAdNetworkAdapter* adapter) override;
    void adapterWillDismissInterstitial(AdkMAdNetworkAdapter* adapter) override;
    void adapterDidDismissInterstitial(AdkMAdNetworkAdapter* adapter) override;
    void adapterWillLeaveApplication(AdkMAdNetworkAdapter* adapter) override;

private:
    bool m_calledWillDismissInterstitial = false;
};
