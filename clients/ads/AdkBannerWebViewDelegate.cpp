/*
 * Turns what an ad's web view reports into state changes of the ad object and calls to its
 * delegate manager. Every navigation goes through the base class, and one that isClick() accepts
 * and the base class lets pass goes on to the statistics and the opener. The ad object is held by
 * reference and must outlive this delegate, whose destructor still asks it for the web view. The
 * manager is fetched anew for each event and may be null.
 */
#include "clients/ads/AdkBannerWebViewDelegate.h"

#include "clients/ads/AdkAdObject.h"
#include "clients/ads/AdkClickTrackerCollection.h"
#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkRequestError.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkTiming.h"
#include "clients/ads/AdkWebView.h"

namespace {

// Sent for any failed load of the ad page; the web view's own error is not passed on.
constexpr int64_t NetworkErrorCode = 2;

}

AdkBannerWebViewDelegate::AdkBannerWebViewDelegate(AdkAdObject& objectPrivate, std::unique_ptr<AdkOpener> opener)
    : AdkWebViewDelegate(std::move(opener))
    , m_objectPrivate(objectPrivate)
{
    if (AdkWebView* webView = m_objectPrivate.webView())
        webView->setDelegate(this);
    // `this->` is needed: the parameter of the same name, already moved from, hides the accessor.
    this->opener().setAdController(&m_objectPrivate);
}

AdkBannerWebViewDelegate::~AdkBannerWebViewDelegate()
{
    AdkWebView* webView = m_objectPrivate.webView();
    // Cleared only while the view still points here, so a delegate set by someone else in the
    // meantime stays.
    if (webView && webView->delegate() == this)
        webView->setDelegate(nullptr);
}

// All conditions must hold together. With ClickDelay at 0.15, a navigation 0.10 seconds after
// timeLastLoaded() is not a click, while one after 0.20 is, provided the view was touched. Back,
// forward and reload are ruled out even after a touch.
bool AdkBannerWebViewDelegate::isClick(os::WebViewNavigationType type) const
{
    AdkWebView* webView = m_objectPrivate.webView();
    return m_objectPrivate.state() == AdkAdObject::StateAdShown &&
        AdkTiming::counter() - m_objectPrivate.timeLastLoaded() >= ClickDelay &&
        type != os::WebViewNavigationType::BackForward && type != os::WebViewNavigationType::Reload && webView &&
        webView->touched();
}

bool AdkBannerWebViewDelegate::shouldStartLoad(
    os::WebView& webView, const os::UrlRequest& request, os::WebViewNavigationType type, bool userGesture)
{
    // Taken afresh at each navigation, so a root view controller or manager set since the last one
    // is used.
    setViewController(m_objectPrivate.rootViewController());
    opener().setDelegateManager(m_objectPrivate.delegateManager());
    opener().setViewController(viewController());
    if (!isClick(type))
        return AdkWebViewDelegate::shouldStartLoad(webView, request, type, userGesture);
    // Messages, composers, other applications and in-page jumps are what
    // the page asked for, not a click.
    if (!AdkWebViewDelegate::shouldStartLoad(webView, request, type, userGesture))
        return false;
    // The ad's page is the referrer. Without a current request the referrer is cleared, so none is
    // left over from an earlier click.
    std::optional<os::UrlRequest> page = webView.request();
    opener().setReferringURL(page ? std::optional<os::Url>(page->url()) : std::nullopt);
    os::Url clickURL = AdkStatistics::sharedStatistics().urlForClick(request.url());
    // The prefix lets both http and https through; a click with another scheme opens nothing.
    if (clickURL.scheme().starts_with("http"))
        opener().openBrowserToURL(clickURL, m_objectPrivate.supportedOrientations());
    return false;
}

void AdkBannerWebViewDelegate::webViewDidFinishLoad(os::WebView& webView)
{
    AdkWebViewDelegate::webViewDidFinishLoad(webView);
    // A page can finish loading more than once. Only a finish in StateAdHtmlLoading passes, and
    // the state change below keeps later ones from telling the delegates or tracking again.
    if (m_objectPrivate.state() != AdkAdObject::StateAdHtmlLoading)
        return;
    m_objectPrivate.changeState(AdkAdObject::StateAdShown);
    webView.setHidden(false);
    if (!m_objectPrivate.isInterstitial())
        AdkClickTrackerCollection::sharedInstance().trackURLs(m_objectPrivate.pendingTrackingURLs());
    if (auto manager = m_objectPrivate.delegateManager())
        manager->didReceiveAd();
    AdkStatistics& statistics = AdkStatistics::sharedStatistics();
    statistics.endTimingNamed("prl");
    statistics.startTimingNamed("ppcl");
}

void AdkBannerWebViewDelegate::webViewDidFailLoadWithError(os::WebView& webView, const os::Error& error)
{
    AdkWebViewDelegate::webViewDidFailLoadWithError(webView, error);
    if (m_objectPrivate.state() == AdkAdObject::StateAdShown)
        return;
    // The state changes before the manager is told, so a delegate that looks at the ad during the
    // call finds it failed already.
    m_objectPrivate.changeState(AdkAdObject::StateFailed);
    if (auto manager = m_objectPrivate.delegateManager())
        manager->didFailToReceiveAdWithError(
            AdkRequestError::errorWithCode(NetworkErrorCode, m_objectPrivate.request()));
}

void AdkBannerWebViewDelegate::processAppEvent(const os::Dictionary& parameters)
{
    AdkWebViewDelegate::processAppEvent(parameters);
    const os::Value* name = parameters.get("name");
    if (!name || !name->isString())
        return;
    // The name is required, but a missing `info`, or one that is not a string, is passed on as an
    // empty string.
    const os::Value* info = parameters.get("info");
    if (auto manager = m_objectPrivate.delegateManager())
        manager->didReceiveAppEvent(name->asString(), info && info->isString() ? info->asString() : std::string());
}
