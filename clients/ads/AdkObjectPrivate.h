#pragma once

#include "clients/ads/AdkAdFetcher.h"
#include "clients/ads/AdkAdObject.h"
#include "clients/ads/AdkAdType.h"
#include "clients/ads/AdkJavaScriptController.h"
#include "clients/ads/AdkMediationGlue.h"
#include "clients/ads/AdkRequestTarget.h"

#include "os/core/NotificationCenter.h"
#include "os/core/Timer.h"
#include "os/core/pending_work.h"
#include "os/graphics/Geometry.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AdkBannerView;
class AdkBannerWebViewDelegate;
class AdkOpener;
class AdkWebView;
namespace os {
class View;
}

// The load logic of one ad object (a banner, or an interstitial without a
// banner): a request goes from the core script's ad URL through the ad
// response to the ad page shown in the ad web view, or to mediation. States:
//
//   0 idle            3 ad URL received     6 ad shown
//   1 no core script  4 fetching/mediating  7 failed
//   2 waiting for the 5 ad page loading     8 cancelled for good
//     core script
//
// A load is accepted in states 0, 1, 6 and 7 while the application is not
// in the background; others leave no trace. Every failure reaches the
// delegate manager once as an AdkRequestError. A banner reloads itself
// after the response's refresh rate (one-shot timer on the main run loop,
// paused while the application is inactive or a full-screen ad shows, and
// skipped for a hidden or detached banner). A load under way (states 2-5)
// holds os::PendingWork, so scripts and tests can wait for its end. Main
// thread; make it with std::make_shared.
class AdkObjectPrivate : public AdkAdObject,
                         public AdkJavaScriptControllerDelegate,
                         public AdkAdFetcherDelegate,
                         public AdkRequestTarget,
                         public std::enable_shared_from_this<AdkObjectPrivate> {
public:
    enum State : int {
        StateIdle = 0,
        StateScriptUnavailable = 1,
        StateWaitingForScript = 2,
        StateAdURLReceived = 3,
        StateFetching = 4,
        StateCancelled = 8,
    };
    static constexpr std::string_view MissingRootViewControllerLog =
        "Must set the rootViewController property of AdkBannerView before calling loadRequest:";

    // Makes the glue of mediation responses. Without one a mediation
    // response fails with code 8 (no adapter).
    using MediationGlueFactory = std::function<std::unique_ptr<AdkMediationGlue>(AdkObjectPrivate&)>;
    static void setMediationGlueFactory(MediationGlueFactory factory);
    // The glue made when this object was made; null without a factory.
    AdkMediationGlue* mediationGlue() const { return m_adMediationGlue.get(); }

    // An ad object whose web view has `frame` (interstitials).
    explicit AdkObjectPrivate(os::Rect frame);
    // The load logic of `view`, whose web view it puts into the banner; the
    // banner's background becomes clear.
    explicit AdkObjectPrivate(AdkBannerView& view)
        : AdkObjectPrivate(view, BannerBackground::Clear)
    {
    }
    ~AdkObjectPrivate() override;
    AdkObjectPrivate(const AdkObjectPrivate&) = delete;
    AdkObjectPrivate& operator=(const AdkObjectPrivate&) = delete;

    // Null loads an empty request. Nothing when the load is refused.
    void loadRequest(const std::shared_ptr<AdkRequest>& request);
    void loadPrivateRequest(const std::shared_ptr<AdkRequest>& request, bool autoRefresh);
    // Back to state 0: no timer, no fetch, no mediation.
    void cancelPendingActions();
    // As cancelPendingActions, then state 8: no load is accepted again.
    void cancelPendingAndFutureActions();

    void setAdType(const AdkAdType& type) { setAdType(type, true); }
    // A new type hides the old ad unless a size was announced. While
    // mediating, a type the mediated network takes ends it there (its ad
    // stays); else its view goes, and with `reload` a load in progress is
    // cancelled and the request loaded again.
    void setAdType(const AdkAdType& type, bool reload);
    // Shows `view` in the banner in place of everything else there.
    void setViewForAdUsingView(const std::shared_ptr<os::View>& view);
    // The application counts as active unless it is in the background once
    // its launch has finished (a launch in the background still counts).
    // The launch is heard of from the first ad object's making on.
    static bool isAppActive();
    bool isMakingRequest() const;

    void setAdUnitID(std::string adUnitID) { m_adUnitID = std::move(adUnitID); }
    void setRootViewController(os::ViewController* controller) { m_rootViewController = controller; }
    bool hasAutoRefreshed() const { return m_hasAutoRefreshed; }
    double reloadSeconds() const { return m_reloadSeconds; }
    bool isReloadTimerScheduled() const { return m_reloadTimer != nullptr; }
    AdkBannerView* adView() const { return m_adView; }
    // The ad web view; null once an interstitial handed it to its screen.
    const std::shared_ptr<AdkWebView>& sharedWebView() const { return m_webView; }
    // Null lets go of the web view: no ad shows again (a later ad page
    // fails with code 2).
    void setWebView(std::shared_ptr<AdkWebView> webView) { m_webView = std::move(webView); }
    // Only while mediating an interstitial: the mediated network presents
    // its ad over `controller`.
    void presentMediatedInterstitialFromRootViewController(os::ViewController* controller);
    void setIsMRAID(bool mraid) override { m_isMRAID = mraid; }
    // While mediating, the banner's first subview (the mediated network's
    // view once it delivered one); null otherwise, and without a banner or
    // a subview.
    std::shared_ptr<os::View> mediatedAdView() const;
    // The core script's location.
    virtual std::optional<os::Url> jsBuildAdURL() const { return AdkJavaScriptController::coreScriptURL(); }

    // AdkAdObject
    int state() const override { return m_currentState; }
    void changeState(int state) override;
    double timeLastLoaded() const override { return m_timeLastLoaded; }
    bool isMRAID() const override { return m_isMRAID; }
    bool isInterstitial() const override { return m_adType.isInterstitial(); }
    os::ViewController* rootViewController() const override { return m_rootViewController; }
    std::shared_ptr<AdkDelegateManager> delegateManager() const override { return m_delegateManager; }
    int supportedOrientations() const override { return m_supportedOrientations; }
    AdkWebView* webView() const override { return m_webView.get(); }
    std::vector<AdkClickTrackerCollection::Item> pendingTrackingURLs() const override;
    std::vector<AdkClickTrackerCollection::Item> pendingClickURLs() const override;
    const AdkRequest* request() const override { return m_privateRequest.get(); }

    // AdkJavaScriptControllerDelegate
    void setRequestId(const std::string& requestId) override { m_requestId = requestId; }
    std::optional<os::Dictionary> requestParameters() override;
    void loadAdURL(const os::Dictionary& reply) override;
    void invalidJavaScriptRequest() override;
    void failedJavaScriptFile() override;
    void javaScriptDidNotAnswer() override;

    // AdkAdFetcherDelegate
    void addTrackingURLs(const std::vector<os::Url>& urls) override;
    void addClickTrackingURLs(const std::vector<os::Url>& urls) override;
    void setRequestedOrientation(int orientation) override;
    void setRefreshRate(double seconds) override { m_reloadSeconds = seconds; }
    void setIsMediating(bool mediating) override { m_isMediating = mediating; }
    bool isMediating() const override { return m_isMediating; }
    void setAdDebugDialog(const std::optional<std::string>& text) override { m_adDebugDialog = text; }
    void setNewAdSize(AdkCGSize size) override;
    void handleResponse(const std::optional<std::string>& body, const os::Url& baseURL) override;
    void didFailToReceiveAdWithError(const os::Error& error) override;

    // AdkRequestTarget
    std::string adUnitID() const override { return m_adUnitID; }
    AdkAdType adType() const override { return m_adType; }
    std::optional<std::vector<AdkAdSize>> validAdSizes() const override;
    os::Rect adFrame() const override;
    os::Rect adBounds() const override;
    std::optional<std::string> requestId() const override;

protected:
    enum class BannerBackground { Clear, Keep };
    AdkObjectPrivate(AdkBannerView& view, BannerBackground background);

private:
    void observeApplication();
    void fail(int64_t code, const AdkRequest* request);
    void loadHTMLFromURL(const os::Url& url);
    void resetResponseState();
    void showAd(const std::string& html, const os::Url& baseURL);
    void processMediationResponse(const std::optional<std::string>& body);
    void scheduleReloadTimer(double seconds);
    void activateReloadTimer() { scheduleReloadTimer(m_reloadSeconds); }
    void deactivateReloadTimer();
    void reloadCurrentRequest();

    std::shared_ptr<AdkWebView> m_webView;
    std::unique_ptr<AdkBannerWebViewDelegate> m_webViewDelegate;
    std::unique_ptr<AdkAdFetcher> m_adFetcher;
    double m_reloadSeconds = 0;
    std::shared_ptr<os::Timer> m_reloadTimer;
    std::string m_requestId;
    std::vector<os::Url> m_pendingClickURLs;
    std::vector<os::Url> m_pendingTrackingURLs;
    std::shared_ptr<AdkRequest> m_privateRequest;
    int m_currentState = StateIdle;
    AdkCGSize m_newAdSize{};
    std::unique_ptr<AdkMediationGlue> m_adMediationGlue;
    std::string m_adUnitID;
    std::shared_ptr<AdkDelegateManager> m_delegateManager;
    os::ViewController* m_rootViewController = nullptr;
    AdkAdType m_adType;
    AdkBannerView* m_adView = nullptr;
    double m_timeLastLoaded = 0;
    bool m_hasAutoRefreshed = false;
    int m_supportedOrientations = 1;
    bool m_isMediating = false;
    bool m_isMRAID = false;
    std::optional<std::string> m_adDebugDialog;
    std::vector<os::ObserverToken> m_observers;
    std::shared_ptr<os::PendingWork> m_loadWork;
};
