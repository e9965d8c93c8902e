#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <memory>
#include <string>

class AdkBannerView;
class AdkBannerViewDelegate;
class AdkInterstitial;

// The application's delegate of an interstitial; every message is optional.
class AdkInterstitialDelegate {
public:
    virtual ~AdkInterstitialDelegate() = default;
    virtual void interstitialDidReceiveAd(AdkInterstitial* interstitial) { (void)interstitial; }
    virtual void interstitialDidFailToReceiveAdWithError(AdkInterstitial* interstitial, const os::Error& error)
    {
        (void)interstitial;
        (void)error;
    }
    virtual void interstitialWillPresentScreen(AdkInterstitial* interstitial) { (void)interstitial; }
    virtual void interstitialWillDismissScreen(AdkInterstitial* interstitial) { (void)interstitial; }
    virtual void interstitialDidDismissScreen(AdkInterstitial* interstitial) { (void)interstitial; }
    virtual void interstitialWillLeaveApplication(AdkInterstitial* interstitial) { (void)interstitial; }
};

// Receives the events an ad's page raises for the application.
class AdkAppEventDelegate {
public:
    virtual ~AdkAppEventDelegate() = default;
    virtual void didReceiveAppEvent(const std::string& name, const std::string& info)
    {
        (void)name;
        (void)info;
    }
};

// Turns the ad events of one ad object into the messages of its delegates,
// on the main thread: an event raised on another thread is delivered there
// while the raising thread waits. Order: the banner delegate, the ad
// client's own interstitial delegate (the launch interstitial), the
// application's interstitial delegate. The delegates and the ad objects are
// not owned; the banner view is held for the length of each delivery, so a
// delegate that lets it go meanwhile does not end the others' messages.
// Make it with std::make_shared (each delivery keeps the manager alive too).
class AdkDelegateManager : public std::enable_shared_from_this<AdkDelegateManager> {
public:
    AdkBannerViewDelegate* bannerDelegate() const { return m_bannerDelegate; }
    void setBannerDelegate(AdkBannerViewDelegate* delegate) { m_bannerDelegate = delegate; }
    std::shared_ptr<AdkBannerView> adView() const { return m_adView.lock(); }
    void setAdView(const std::shared_ptr<AdkBannerView>& view) { m_adView = view; }
    AdkInterstitialDelegate* interstitialDelegate() const { return m_interstitialDelegate; }
    void setInterstitialDelegate(AdkInterstitialDelegate* delegate) { m_interstitialDelegate = delegate; }
    AdkInterstitial* interstitial() const { return m_interstitial; }
    void setInterstitial(AdkInterstitial* interstitial) { m_interstitial = interstitial; }
    AdkInterstitialDelegate* sdkInterstitialDelegate() const { return m_sdkInterstitialDelegate; }
    void setSdkInterstitialDelegate(AdkInterstitialDelegate* delegate) { m_sdkInterstitialDelegate = delegate; }
    AdkAppEventDelegate* appEventDelegate() const { return m_appEventDelegate; }
    void setAppEventDelegate(AdkAppEventDelegate* delegate) { m_appEventDelegate = delegate; }

    void didReceiveAd();
    void didFailToReceiveAdWithError(const os::Error& error);
    void willPresentScreen();
    void willDismissScreen();
    void didDismissScreen();
    void willLeaveApplication();
    // On the calling thread.
    void didReceiveAppEvent(const std::string& name, const std::string& info);

private:
    using BannerMessage = void (*)(AdkBannerViewDelegate&, AdkBannerView&, const os::Error*);
    using InterstitialMessage = void (*)(AdkInterstitialDelegate&, AdkInterstitial*, const os::Error*);
    void deliver(BannerMessage banner, InterstitialMessage interstitial, const os::Error* error = nullptr);

    AdkBannerViewDelegate* m_bannerDelegate = nullptr;
    std::weak_ptr<AdkBannerView> m_adView;
    AdkInterstitialDelegate* m_interstitialDelegate = nullptr;
    AdkInterstitial* m_interstitial = nullptr;
    AdkInterstitialDelegate* m_sdkInterstitialDelegate = nullptr;
    AdkAppEventDelegate* m_appEventDelegate = nullptr;
};
