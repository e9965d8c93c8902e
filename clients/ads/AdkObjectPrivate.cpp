/*
 * Drives one ad from its request to the shown page. A load waits for the core script, which
 * answers with an ad URL; the fetcher then hands over the response's details through the setters
 * and its body through handleResponse. The body becomes either a page in the web view or the
 * configuration of the mediation glue. The steps are recorded through changeState, and the state
 * decides whether another load may start. Application and full-screen notifications stop and
 * restart the reload timer, which leads back to the same load path.
 */
#include "clients/ads/AdkObjectPrivate.h"

#include "clients/ads/AdkBannerView.h"
#include "clients/ads/AdkBannerWebViewDelegate.h"
#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkMSharedContext.h"
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkNetworkChecker.h"
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkOpener.h"
#include "clients/ads/AdkRequestError.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkTiming.h"
#include "clients/ads/AdkViewController.h"
#include "clients/ads/AdkWebView.h"

#include "os/core/application_notifications.h"
#include "os/ui/Application.h"

namespace {

AdkObjectPrivate::MediationGlueFactory& mediationGlueFactory()
{
    static AdkObjectPrivate::MediationGlueFactory factory;
    return factory;
}

// Text of blanks alone becomes empty, which showAd reports as no fill.
std::string trimmed(const std::string& text)
{
    constexpr std::string_view blanks = " \t\n\r\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool isZero(AdkCGSize size)
{
    return size.width == 0 && size.height == 0;
}

// Set by the application's first launch-finished notification after the
// first ad object was made. Main thread.
bool& launchFinished()
{
    static bool finished = false;
    return finished;
}

// Observes the launch once for the process; the first notification sets the
// flag and ends the observation.
void hearOfTheLaunch()
{
    // Never destroyed (it would outlive the notification centre at exit).
    static auto* observer = new os::ObserverToken();
    // The initialiser of a local static runs on the first call only, so later ad objects add no
    // further observer.
    static const bool observing = [] {
        *observer = os::NotificationCenter::defaultCenter().addObserver(
            std::string(os::ApplicationDidFinishLaunchingNotification), nullptr, [](const os::Notification&) {
                launchFinished() = true;
                observer->reset();
            });
        return true;
    }();
    (void)observing;
}

}

// Affects only ad objects made afterwards, because the constructor asks the factory once. An empty
// factory leaves later objects without glue.
void AdkObjectPrivate::setMediationGlueFactory(MediationGlueFactory factory)
{
    mediationGlueFactory() = std::move(factory);
}

AdkObjectPrivate::AdkObjectPrivate(os::Rect frame)
    : m_webView(std::make_shared<AdkWebView>(frame))
    , m_adFetcher(std::make_unique<AdkAdFetcher>(this))
    , m_delegateManager(std::make_shared<AdkDelegateManager>())
    , m_adType(AdkAdType::interstitialAdType())
{
    hearOfTheLaunch();
    m_webView->setHidden(true);
    m_webViewDelegate = std::make_unique<AdkBannerWebViewDelegate>(*this, std::make_unique<AdkOpener>());
    observeApplication();
    // The factory receives an object still under construction: even for a banner the type is
    // interstitial and the banner pointer null at this point, and weak_from_this() is still empty.
    if (mediationGlueFactory())
        m_adMediationGlue = mediationGlueFactory()(*this);
}

// The frame constructor runs first and sets the interstitial type, which is then replaced by the
// banner's own.
AdkObjectPrivate::AdkObjectPrivate(AdkBannerView& view, BannerBackground background)
    : AdkObjectPrivate(view.bounds())
{
    m_adView = &view;
    m_adType = view.adType();
    if (background == BannerBackground::Clear)
        view.setBackgroundColor(os::Paint::clear());
    view.setClipsToBounds(true);
    view.addSubview(m_webView);
}

// Cuts off whoever could still call back before the members go. The observers and the timer hold a
// plain `this`, and so does the fetcher as its delegate; it is detached before the cancel, so that
// cancelling can report nothing here.
AdkObjectPrivate::~AdkObjectPrivate()
{
    m_adView = nullptr;
    m_observers.clear();
    if (m_reloadTimer)
        m_reloadTimer->invalidate();
    if (m_adMediationGlue)
        m_adMediationGlue->cancel();
    m_adFetcher->setDelegate(nullptr);
    m_adFetcher->cancel();
    // The web view is shared and may outlive this object, so it must forget its delegate before
    // that is destroyed.
    if (m_webView)
        m_webView->setDelegate(nullptr);
    m_webViewDelegate.reset();
}

void AdkObjectPrivate::observeApplication()
{
    auto& center = os::NotificationCenter::defaultCenter();
    auto inactive = [this](const os::Notification&) { deactivateReloadTimer(); };
    // Restarting begins the whole interval anew: with 60 seconds and a pause after 50, the next
    // reload comes 60 seconds after the resume. Returning to the foreground and becoming active
    // may both call this; the second call replaces the first one's timer.
    auto active = [this](const os::Notification&) { activateReloadTimer(); };
    m_observers.push_back(
        center.addObserver(std::string(os::ApplicationWillResignActiveNotification), nullptr, inactive));
    m_observers.push_back(center.addObserver(std::string(os::ApplicationDidBecomeActiveNotification), nullptr, active));
    m_observers.push_back(
        center.addObserver(std::string(os::ApplicationDidEnterBackgroundNotification), nullptr, inactive));
    m_observers.push_back(
        center.addObserver(std::string(os::ApplicationWillEnterForegroundNotification), nullptr, active));
    // Any full-screen ad pauses the reloads of every ad object.
    m_observers.push_back(
        center.addObserver(std::string(AdkViewController::WillPresentFullScreenNotification), nullptr, inactive));
    m_observers.push_back(
        center.addObserver(std::string(AdkViewController::DidDismissFullScreenNotification), nullptr, active));
}

// The road of a load.

void AdkObjectPrivate::loadRequest(const std::shared_ptr<AdkRequest>& request)
{
    loadPrivateRequest(request ? request : AdkRequest::request(), false);
}

bool AdkObjectPrivate::isMakingRequest() const
{
    // Lists the states a load may start from; whatever is not named here counts as busy, the
    // cancelled state included.
    return m_currentState != StateIdle && m_currentState != StateScriptUnavailable && m_currentState != StateAdShown &&
        m_currentState != StateFailed;
}

bool AdkObjectPrivate::isAppActive()
{
    os::Application* application = os::Application::current();
    // A process without an application object counts as active.
    return !application || !application->isInBackground() || !launchFinished();
}

std::shared_ptr<os::View> AdkObjectPrivate::mediatedAdView() const
{
    if (!m_isMediating || !m_adView || m_adView->subviews().empty())
        return nullptr;
    return m_adView->subviews().front();
}

void AdkObjectPrivate::loadPrivateRequest(const std::shared_ptr<AdkRequest>& request, bool autoRefresh)
{
    // Refuses before any field is touched, so the load under way keeps its request and its
    // auto-refresh flag.
    if (m_currentState == StateCancelled || isMakingRequest() || !isAppActive())
        return;
    m_hasAutoRefreshed = autoRefresh;
    // A caller's request is copied, so that later changes to it do not reach this load. A reload
    // passes m_privateRequest itself, which is used again as it is and only gets a new counter
    // below.
    if (!request || request != m_privateRequest)
        m_privateRequest = request ? request->copy() : AdkRequest::request();

    AdkStatistics& statistics = AdkStatistics::sharedStatistics();
    // A timing already running keeps its earlier start.
    if (!statistics.timingNamed("ptime"))
        statistics.startTimingNamed("ptime");
    // Being offline is only counted; the load goes on and fails, if at all, further along.
    if (AdkNetworkChecker::sharedChecker().networkType() == AdkNetworkChecker::NotReachable)
        statistics.incrementOfflineAdRequestCount();
    m_privateRequest->setCounter(statistics.incrementAdRequestCount());

    // Set before the controller is called, so that an answer given during that call would not be
    // overwritten. The controller gets a weak pointer, which is empty unless a shared_ptr owns
    // this object.
    changeState(StateWaitingForScript);
    AdkJavaScriptController::sharedInstance().executeJavaScriptFileFromURL(jsBuildAdURL(), weak_from_this());
}

std::optional<os::Dictionary> AdkObjectPrivate::requestParameters()
{
    if (!m_privateRequest)
        return std::nullopt;
    // The "::" is needed, as the member of the same name would hide the free function.
    return ::requestParameters(*m_privateRequest, *this);
}

void AdkObjectPrivate::failedJavaScriptFile()
{
    // Ends in state 1 instead of 7, and the error carries no request. Both states accept the next
    // load.
    changeState(StateScriptUnavailable);
    m_delegateManager->didFailToReceiveAdWithError(AdkRequestError::errorWithCode(AdkRequestError::NetworkError));
}

void AdkObjectPrivate::invalidJavaScriptRequest()
{
    fail(AdkRequestError::InvalidRequest, m_privateRequest.get());
}

// The script gave no answer in time: the load ends as one that lost its
// network, and the next load is accepted.
void AdkObjectPrivate::javaScriptDidNotAnswer()
{
    fail(AdkRequestError::NetworkError, m_privateRequest.get());
}

void AdkObjectPrivate::loadAdURL(const os::Dictionary& reply)
{
    changeState(StateAdURLReceived);
    // The mere presence of "errors" ends the load, whatever its value.
    if (reply.get("errors")) {
        fail(AdkRequestError::InvalidRequest, m_privateRequest.get());
        return;
    }
    changeState(StateFetching);
    const os::Value* text = reply.get("url");
    // A missing, non-string or unparsable url all end up as nullopt and are reported together
    // further down.
    std::optional<os::Url> url = text && text->isString() ? os::Url::parse(text->asString()) : std::nullopt;
    const os::Value* type = reply.get("type");
    // The shared sequence number advances only for a usable URL of this type, so other replies use
    // none up.
    if (url && type && type->isString() && type->asString() == "gwhirl") {
        url = AdkNetworkUtilities::appendQueryParameters(
            os::Dictionary{{"seq_num", AdkMSharedContext::sharedInstance().getSeqNumAndIncrement()}}, url);
    }
    AdkStatistics& statistics = AdkStatistics::sharedStatistics();
    statistics.startTimingNamed("prl");
    statistics.startTimingNamed("prnl");
    if (!url) {
        // A reply without a usable ad URL cannot be fetched.
        fail(AdkRequestError::InvalidRequest, m_privateRequest.get());
        return;
    }
    loadHTMLFromURL(*url);
}

void AdkObjectPrivate::loadHTMLFromURL(const os::Url& url)
{
    resetResponseState();
    m_adFetcher->fetchFrom(url, m_privateRequest.get());
}

// The two URL lists are appended to, so without this the previous ad's entries would stay pending
// beside the new ones. It has to run before the fetch, whose results fill these fields again.
void AdkObjectPrivate::resetResponseState()
{
    m_pendingClickURLs.clear();
    m_pendingTrackingURLs.clear();
    m_adDebugDialog.reset();
    m_isMRAID = false;
}

void AdkObjectPrivate::handleResponse(const std::optional<std::string>& body, const os::Url& baseURL)
{
    // Relies on setIsMediating having been called before the body arrives.
    if (m_isMediating) {
        processMediationResponse(body);
        return;
    }
    showAd(body.value_or(""), baseURL);
}

void AdkObjectPrivate::showAd(const std::string& body, const os::Url& baseURL)
{
    std::string html = trimmed(body);
    // Comes before the checks, so a banner with a refresh rate tries again even after an empty
    // response.
    activateReloadTimer();
    if (html.empty()) {
        fail(AdkRequestError::NoFill, m_privateRequest.get());
        return;
    }
    if (!m_webView) {
        fail(AdkRequestError::NetworkError, m_privateRequest.get());
        return;
    }
    m_webView->setAdDebugDialog(m_adDebugDialog);
    changeState(StateAdHtmlLoading);
    m_webView->loadHTMLString(html, baseURL);
    setViewForAdUsingView(m_webView);
}

void AdkObjectPrivate::processMediationResponse(const std::optional<std::string>& body)
{
    changeState(StateFetching);
    if (!m_adMediationGlue) {
        fail(AdkRequestError::MediationNoAdapter, m_privateRequest.get());
        return;
    }
    // A body that is no readable JSON dictionary becomes an empty configuration, and judging it is
    // left to the glue.
    os::Dictionary config = AdkMacros::readJsonIntoDictionary(body).value_or(os::Dictionary());
    AdkAdType type = m_adType;
    // An announced size, say 320 by 50, decides the type for this one request; m_adType stays as
    // it was.
    if (!m_adType.isInterstitial() && !isZero(m_newAdSize))
        type = AdkAdType::bannerAdTypeForSize(adSizeFromCGSize(m_newAdSize.width, m_newAdSize.height));
    // The glue may report at once, and the application may let the ad go
    // when it hears of it.
    auto keepAlive = weak_from_this().lock();
    AdkMediationGlue::Start start = m_adMediationGlue->requestAd(type, m_adUnitID, config);
    // The application may have cancelled for good during the call; then no error is reported and
    // no timer started.
    if (m_currentState == StateCancelled)
        return;
    if (start.error) {
        changeState(StateFailed);
        m_delegateManager->didFailToReceiveAdWithError(*start.error);
        return;
    }
    // The glue's interval replaces the response's refresh rate; zero or less turns reloading off.
    if (!m_adType.isInterstitial())
        scheduleReloadTimer(start.refreshInterval);
}

// Unlike fail(), this also starts the reload timer, so a banner whose fetch failed tries again
// after its refresh rate.
void AdkObjectPrivate::didFailToReceiveAdWithError(const os::Error& error)
{
    changeState(StateFailed);
    activateReloadTimer();
    m_delegateManager->didFailToReceiveAdWithError(error);
}

void AdkObjectPrivate::fail(int64_t code, const AdkRequest* request)
{
    // The state changes before the delegate hears of the failure, so a load started from inside
    // that callback is accepted.
    changeState(StateFailed);
    m_delegateManager->didFailToReceiveAdWithError(AdkRequestError::errorWithCode(code, request));
}

// The response's headers.

void AdkObjectPrivate::addTrackingURLs(const std::vector<os::Url>& urls)
{
    m_pendingTrackingURLs.insert(m_pendingTrackingURLs.end(), urls.begin(), urls.end());
}

void AdkObjectPrivate::addClickTrackingURLs(const std::vector<os::Url>& urls)
{
    m_pendingClickURLs.insert(m_pendingClickURLs.end(), urls.begin(), urls.end());
}

void AdkObjectPrivate::setRequestedOrientation(int orientation)
{
    // Zero means that no orientation was asked for and keeps the earlier one.
    if (orientation != 0)
        m_supportedOrientations = orientation;
}

void AdkObjectPrivate::setNewAdSize(AdkCGSize size)
{
    // A zero size stands for "none announced", so an interstitial never has one.
    m_newAdSize = m_adType.isInterstitial() ? AdkCGSize{} : size;
}

std::vector<AdkClickTrackerCollection::Item> AdkObjectPrivate::pendingTrackingURLs() const
{
    return {m_pendingTrackingURLs.begin(), m_pendingTrackingURLs.end()};
}

std::vector<AdkClickTrackerCollection::Item> AdkObjectPrivate::pendingClickURLs() const
{
    return {m_pendingClickURLs.begin(), m_pendingClickURLs.end()};
}

// States and what shows.

void AdkObjectPrivate::changeState(int state)
{
    // Entering the current state again has no effect: a second "ad shown" does not move
    // m_timeLastLoaded.
    if (state == m_currentState)
        return;
    m_currentState = state;
    // A load under way is work whoever drives the application can wait for.
    const bool loading = state >= StateWaitingForScript && state <= StateAdHtmlLoading;
    // Relies on the numeric order of the states, 2 to 5 being one load. The pending work is
    // created at the first of them, kept through the others and released on leaving the range.
    if (!loading)
        m_loadWork.reset();
    else if (!m_loadWork)
        m_loadWork = os::beginPendingWork();
    if (state == StateAdShown) {
        if (m_webView)
            m_webView->setTouched(false);
        m_timeLastLoaded = AdkTiming::counter();
        // A mediated ad never passes through the page-loading state, which would end this timing,
        // so it is dropped instead.
        if (m_isMediating)
            AdkStatistics::sharedStatistics().removeTimingNamed("prnl");
    } else if (state == StateAdHtmlLoading) {
        AdkStatistics::sharedStatistics().endTimingNamed("prnl");
    }
}

void AdkObjectPrivate::setViewForAdUsingView(const std::shared_ptr<os::View>& view)
{
    if (!isZero(m_newAdSize) && m_adView)
        m_adView->adResponseAnnouncedSize(adSizeFromCGSize(m_newAdSize.width, m_newAdSize.height));
    // An announced size serves one ad only; the next response has to announce its own.
    m_newAdSize = {};
    if (!m_adView || !view)
        return;
    // Works on a copied list, since removing a subview changes the banner's own. A view already in
    // place is neither removed nor added again.
    auto subviews = m_adView->subviews();
    for (const auto& subview : subviews) {
        if (subview != view)
            subview->removeFromSuperview();
    }
    if (view->superview() != m_adView)
        m_adView->addSubview(view);
}

void AdkObjectPrivate::presentMediatedInterstitialFromRootViewController(os::ViewController* controller)
{
    if (!m_isMediating || !m_adType.isInterstitial() || !m_adMediationGlue)
        return;
    m_adMediationGlue->presentInterstitialFromRootViewController(controller);
}

void AdkObjectPrivate::setAdType(const AdkAdType& type, bool reload)
{
    if (type == m_adType)
        return;
    m_adType = type;
    if (isZero(m_newAdSize) && m_webView)
        m_webView->setHidden(true);
    if (m_isMediating) {
        // When the glue accepts the new type, the reload is skipped as well.
        if (m_adMediationGlue && m_adMediationGlue->changeAdTypeTo(type))
            return;
        if (std::shared_ptr<os::View> mediated = mediatedAdView())
            mediated->removeFromSuperview();
    }
    if (!reload)
        return;
    // The running load must be cancelled first, or the guard in loadPrivateRequest would refuse
    // the new one.
    if (isMakingRequest())
        cancelPendingActions();
    if (m_privateRequest)
        loadPrivateRequest(m_privateRequest, false);
}

void AdkObjectPrivate::cancelPendingActions()
{
    deactivateReloadTimer();
    m_adFetcher->cancel();
    if (m_adMediationGlue)
        m_adMediationGlue->cancel();
    changeState(StateIdle);
}

// Cancelling leaves state 0, so the final state has to be set after it. With the banner pointer
// gone, a late reload or view change finds nothing to act on.
void AdkObjectPrivate::cancelPendingAndFutureActions()
{
    cancelPendingActions();
    m_adView = nullptr;
    changeState(StateCancelled);
}

std::optional<std::vector<AdkAdSize>> AdkObjectPrivate::validAdSizes() const
{
    return m_adView ? m_adView->validAdSizes() : std::nullopt;
}

// The banner's place in its superview, else the web view's.
os::Rect AdkObjectPrivate::adFrame() const
{
    if (m_adView)
        return m_adView->frame();
    return m_webView ? m_webView->frame() : os::Rect{};
}

os::Rect AdkObjectPrivate::adBounds() const
{
    if (m_adView)
        return m_adView->bounds();
    return m_webView ? m_webView->bounds() : os::Rect{};
}

std::optional<std::string> AdkObjectPrivate::requestId() const
{
    // An empty ID counts as none.
    if (m_requestId.empty())
        return std::nullopt;
    return m_requestId;
}

// The reload timer.

void AdkObjectPrivate::scheduleReloadTimer(double seconds)
{
    deactivateReloadTimer();
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(seconds > 0)) {
        m_reloadSeconds = 0;
        return;
    }
    m_reloadSeconds = seconds;
    m_reloadTimer = os::Timer::scheduled(seconds, false, [this](os::Timer&) {
        // The fired timer is let go before the reload, so it no longer counts as scheduled while
        // the load starts.
        m_reloadTimer.reset();
        reloadCurrentRequest();
    });
}

void AdkObjectPrivate::deactivateReloadTimer()
{
    if (!m_reloadTimer)
        return;
    m_reloadTimer->invalidate();
    m_reloadTimer.reset();
}

void AdkObjectPrivate::reloadCurrentRequest()
{
    // A skipped reload sets no new timer here; the next one starts with a later response or when
    // the application becomes active again.
    if (m_adType.isInterstitial() || !m_adView || m_adView->isHidden() || !m_adView->superview())
        return;
    loadPrivateRequest(m_privateRequest, true);
}
