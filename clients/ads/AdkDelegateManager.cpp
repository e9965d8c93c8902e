/*
 * Every ad event except the app event is expressed as a pair of small functions, one for the
 * banner protocol and one for the interstitial protocol, and handed to a single delivery routine.
 * That routine moves to the main thread if needed, then calls whichever delegates are set. App
 * events bypass it and go straight to their own delegate.
 */
#include "clients/ads/AdkDelegateManager.h"

#include "clients/ads/AdkBannerView.h"

#include "os/core/Thread.h"

void AdkDelegateManager::deliver(BannerMessage banner, InterstitialMessage interstitial, const os::Error* error)
{
    if (!os::isMainThread()) {
        // The closure carries its own copy of the error, not the caller's pointer; no error stays
        // no error and arrives as null again.
        std::optional<os::Error> copied = error ? std::optional<os::Error>(*error) : std::nullopt;
        os::performOnMainThread([self = shared_from_this(), banner, interstitial,
                                    copied] { self->deliver(banner, interstitial, copied ? &*copied : nullptr); },
            true);
        return;
    }
    // A delegate may drop the last outside reference to the manager during its message, and the
    // members are still read afterwards.
    auto keepAlive = shared_from_this();
    std::shared_ptr<AdkBannerView> view = m_adView.lock();
    // With the view gone the banner delegate is skipped, but the interstitial delegates below are
    // still told.
    if (m_bannerDelegate && view)
        banner(*m_bannerDelegate, *view, error);
    // Both pointers are copied before the first call, so a delegate replaced during that call
    // takes effect from the next event; the old one must live until this delivery ends.
    for (AdkInterstitialDelegate* delegate : {m_sdkInterstitialDelegate, m_interstitialDelegate}) {
        if (delegate)
            interstitial(*delegate, m_interstitial, error);
    }
}

void AdkDelegateManager::didReceiveAd()
{
    // The lambdas capture nothing, which lets them convert to the plain function pointers that
    // deliver() takes and can copy to another thread.
    deliver([](AdkBannerViewDelegate& d, AdkBannerView& v, const os::Error*) { d.adViewDidReceiveAd(v); },
        [](AdkInterstitialDelegate& d, AdkInterstitial* i, const os::Error*) { d.interstitialDidReceiveAd(i); });
}

void AdkDelegateManager::didFailToReceiveAdWithError(const os::Error& error)
{
    // These two dereference the error without a check, so this event must always pass one.
    deliver([](AdkBannerViewDelegate& d, AdkBannerView& v,
                const os::Error* e) { d.adViewDidFailToReceiveAdWithError(v, *e); },
        [](AdkInterstitialDelegate& d, AdkInterstitial* i, const os::Error* e) {
            d.interstitialDidFailToReceiveAdWithError(i, *e);
        },
        &error);
}

void AdkDelegateManager::willPresentScreen()
{
    deliver([](AdkBannerViewDelegate& d, AdkBannerView& v, const os::Error*) { d.adViewWillPresentScreen(v); },
        [](AdkInterstitialDelegate& d, AdkInterstitial* i, const os::Error*) { d.interstitialWillPresentScreen(i); });
}

void AdkDelegateManager::willDismissScreen()
{
    deliver([](AdkBannerViewDelegate& d, AdkBannerView& v, const os::Error*) { d.adViewWillDismissScreen(v); },
        [](AdkInterstitialDelegate& d, AdkInterstitial* i, const os::Error*) { d.interstitialWillDismissScreen(i); });
}

void AdkDelegateManager::didDismissScreen()
{
    deliver([](AdkBannerViewDelegate& d, AdkBannerView& v, const os::Error*) { d.adViewDidDismissScreen(v); },
        [](AdkInterstitialDelegate& d, AdkInterstitial* i, const os::Error*) { d.interstitialDidDismissScreen(i); });
}

void AdkDelegateManager::willLeaveApplication()
{
    deliver([](AdkBannerViewDelegate& d, AdkBannerView& v, const os::Error*) { d.adViewWillLeaveApplication(v); },
        [](AdkInterstitialDelegate& d, AdkInterstitial* i, const os::Error*) {
            d.interstitialWillLeaveApplication(i);
        });
}

void AdkDelegateManager::didReceiveAppEvent(const std::string& name, const std::string& info)
{
    if (m_appEventDelegate)
        m_appEventDelegate->didReceiveAppEvent(name, info);
}
