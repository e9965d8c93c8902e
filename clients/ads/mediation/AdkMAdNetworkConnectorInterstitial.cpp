/*
 * Routes an interstitial adapter's callbacks: load results go to the ad manager, and screen events
 * go to the delegate. The start of presentation goes to both, since it is also the impression.
 * Manager and delegate may each be absent, in which case that part of the message is dropped.
 */
#include "clients/ads/mediation/AdkMAdNetworkConnectorInterstitial.h"

#include "clients/ads/mediation/AdkMAdManager.h"
#include "clients/ads/mediation/AdkMDelegate.h"

void AdkMAdNetworkConnectorInterstitial::adapterDidReceiveInterstitial(
    AdkMAdNetworkAdapter* adapter, const AdkMInterstitialObject& object)
{
    if (!isOwnAdapter(adapter))
        return;
    if (AdkMAdManager* manager = adManager())
        manager->adRequestReturnsFromConnectorWithInterstitial(this, object);
}

void AdkMAdNetworkConnectorInterstitial::adapterDidFailInterstitial(
    AdkMAdNetworkAdapter* adapter, const os::Error& error)
{
    if (!isOwnAdapter(adapter))
        return;
    if (AdkMAdManager* manager = adManager())
        manager->adRequestFailedFromConnector(this, error);
}

void AdkMAdNetworkConnectorInterstitial::adapterWillPresentInterstitial(AdkMAdNetworkAdapter*)
{
    if (AdkMDelegate* delegate = adkmDelegate())
        delegate->adkmWillPresentInterstitial();
    // Looked up after the delegate returns, so no manager pointer is held across the delegate's
    // code.
    if (AdkMAdManager* manager = adManager())
        manager->reportImpressionFromConnector(this, false);
}

void AdkMAdNetworkConnectorInterstitial::adapterWillDismissInterstitial(AdkMAdNetworkAdapter*)
{
    // Set before the delegate is called, so a did-dismiss arriving during that call does not send
    // will-dismiss again.
    m_calledWillDismissInterstitial = true;
    if (AdkMDelegate* delegate = adkmDelegate())
        delegate->adkmWillDismissInterstitial();
}

void AdkMAdNetworkConnectorInterstitial::adapterDidDismissInterstitial(AdkMAdNetworkAdapter* adapter)
{
    if (!m_calledWillDismissInterstitial)
        adapterWillDismissInterstitial(adapter);
    if (AdkMDelegate* delegate = adkmDelegate())
        delegate->adkmDidDismissInterstitial();
}

void AdkMAdNetworkConnectorInterstitial::adapterWillLeaveApplication(AdkMAdNetworkAdapter*)
{
    if (AdkMDelegate* delegate = adkmDelegate())
        delegate->adkmWillLeaveApplication();
}
