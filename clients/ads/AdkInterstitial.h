#pragma once

#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkRequest.h"

#include "os/core/NotificationCenter.h"
#include "os/core/Value.h"

#include <memory>
#include <optional>
#include <string>

class AdkObjectPrivate;
namespace os {
class Image;
class ViewController;
class Window;
}

// A full-screen ad that the application loads first and presents later,
// once. It shares the banner's load logic (AdkObjectPrivate with the
// interstitial ad type) but its ad web view is never placed in the
// application's views: presenting hands that web view to a web-app screen
// (AdkWebAppViewController), and only then are its impressions tracked.
// After one presentation every load and present reports code 6 to the
// delegate. Main thread; make it with std::make_shared.
class AdkInterstitial : public std::enable_shared_from_this<AdkInterstitial> {
public:
    static constexpr std::string_view NotReadyLog = "Cannot present interstitial.  It is not ready.";
    static constexpr std::string_view ZeroTimeoutLog = "Interstitial has zero timeout.  Not displaying.";
    // The launch interstitial's time-out without a value from the server,
    // and the longest one a server value may set.
    static constexpr int DefaultLaunchTimeout = 5;
    static constexpr int MaximumLaunchTimeout = 30;

    AdkInterstitial();
    // Cancels every load for good.
    virtual ~AdkInterstitial();
    AdkInterstitial(const AdkInterstitial&) = delete;
    AdkInterstitial& operator=(const AdkInterstitial&) = delete;

    std::string adUnitID() const;
    void setAdUnitID(std::string adUnitID);
    // Not owned.
    AdkInterstitialDelegate* delegate() const;
    void setDelegate(AdkInterstitialDelegate* delegate);
    AdkObjectPrivate& objectPrivate() const { return *m_private; }
    std::shared_ptr<AdkDelegateManager> delegateManager() const;

    bool hasBeenUsed() const { return m_hasBeenUsed; }
    // The last request given to a load call (also after the usage error).
    const std::shared_ptr<AdkRequest>& request() const { return m_request; }
    // The ad has arrived and may be presented (state 6).
    bool isReady() const;

    // Stores `request`; once used the delegate hears of code 6, otherwise
    // the load starts when the load logic accepts it.
    void loadRequest(std::shared_ptr<AdkRequest> request);
    // Once used: code 6 and nothing shown. A mediated ad is presented by its
    // network. A ready ad shows in a web-app screen over `controller`, its
    // impressions tracked now. Not ready: only NotReadyLog.
    void presentFromRootViewController(os::ViewController* controller);
    // The launch interstitial: covers `window` with `image` and shows the ad
    // once it arrives, or gives the window back after launchTimeout().
    // Without a time-out, ZeroTimeoutLog and nothing loads.
    void loadAndDisplayRequest(
        std::shared_ptr<AdkRequest> request, os::Window& window, std::shared_ptr<os::Image> image);
    // No load is accepted again.
    void cancel();

    // Whole seconds from the user default "applicationTimeout" (written
    // from the ad server's interstitial time-out): nullopt for 0 or less,
    // else rounded up to whole seconds and at most MaximumLaunchTimeout;
    // DefaultLaunchTimeout without the default.
    static std::optional<int> launchTimeout();

    // Logs the error's text, ends the load (state 7) and tells the delegates.
    void sendInterstitialError(const os::Error& error);
    void sendInterstitialUsageError();

private:
    void webAction(const os::Notification& notification);

    std::shared_ptr<AdkObjectPrivate> m_private;
    std::shared_ptr<AdkRequest> m_request;
    os::ObserverToken m_webActionObserver;
    bool m_hasBeenUsed = false;
};

// An interstitial whose page may send events for the application.
class PubAdInterstitial : public AdkInterstitial {
public:
    // The delegate manager's (not owned).
    AdkAppEventDelegate* appEventDelegate() const;
    void setAppEventDelegate(AdkAppEventDelegate* delegate);
};
