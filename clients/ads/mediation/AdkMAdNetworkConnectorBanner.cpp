/*
 * Turns a banner adapter's callbacks into calls on the manager and the delegate. Ads and failures
 * first update the refresh state, which then goes along with impressions and clicks. Manager and
 * delegate are fetched anew for each use, because a call out may detach this connector and leave
 * both null.
 */
#include "clients/ads/mediation/AdkMAdNetworkConnectorBanner.h"

#include "clients/ads/mediation/AdkMAdManager.h"
#include "clients/ads/mediation/AdkMDelegate.h"

void AdkMAdNetworkConnectorBanner::noteAnswer()
{
    // The order matters: the flag takes the value from before this answer, so the first answer
    // gives false and later ones true. Failures count as well, so an ad that follows a failure is
    // a refresh.
    setDidNetworkRefresh(m_didNetworkReturn);
    m_didNetworkReturn = true;
}

void AdkMAdNetworkConnectorBanner::reportClick()
{
    // A click carries the refresh flag of the latest answer, or false before any answer.
    if (AdkMAdManager* manager = adManager())
        manager->reportClickFromConnector(this, didNetworkRefresh());
}

void AdkMAdNetworkConnectorBanner::adapterDidReceiveAdView(
    AdkMAdNetworkAdapter* adapter, const std::shared_ptr<os::View>& view)
{
    if (!isOwnAdapter(adapter))
        return;
    noteAnswer();
    if (AdkMAdManager* manager = adManager())
        manager->adRequestReturnsFromConnectorWithView(this, view);
    // Read again: the delegate may have cancelled the manager meanwhile.
    if (AdkMAdManager* manager = adManager())
        manager->reportImpressionFromConnector(this, didNetworkRefresh());
}

void AdkMAdNetworkConnectorBanner::adapterDidFailAd(AdkMAdNetworkAdapter* adapter, const os::Error& error)
{
    if (!isOwnAdapter(adapter))
        return;
    noteAnswer();
    if (AdkMAdManager* manager = adManager())
        manager->adRequestFailedFromConnector(this, error);
}

void AdkMAdNetworkConnectorBanner::adapterClickDidOccurInBanner(
    AdkMAdNetworkAdapter* adapter, const std::shared_ptr<os::View>&)
{
    if (isOwnAdapter(adapter))
        reportClick();
}

void AdkMAdNetworkConnectorBanner::adapterWillPresentFullScreenModal(AdkMAdNetworkAdapter*)
{
    if (AdkMDelegate* delegate = adkmDelegate())
        delegate->adkmWillPresentFullScreenModal();
    // Sent after the delegate has been told, so if the delegate detaches this connector in that
    // call, no click is reported.
    reportClick();
}

void AdkMAdNetworkConnectorBanner::adapterWillDismissFullScreenModal(AdkMAdNetworkAdapter*)
{
    if (AdkMDelegate* delegate = adkmDelegate())
        delegate->adkmWillDismissFullScreenModal();
}

void AdkMAdNetworkConnectorBanner::adapterDidDismissFullScreenModal(AdkMAdNetworkAdapter*)
{
    if (AdkMDelegate* delegate = adkmDelegate())
        delegate->adkmDidDismissFullScreenModal();
}

void AdkMAdNetworkConnectorBanner::adapterWillLeaveApplication(AdkMAdNetworkAdapter*)
{
    if (AdkMDelegate* delegate = adkmDelegate())
        delegate->adkmWillLeaveApplication();
    reportClick();
}
