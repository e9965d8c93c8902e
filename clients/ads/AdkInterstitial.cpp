/*
 * Takes one full-screen ad from loading to its single showing. Load calls keep the request and
 * pass it to the load logic; presenting moves the loaded web view into a screen of its own and
 * marks the ad as used, after which loads and presents end in the usage error. The launch path
 * puts a cover over the window first, and that cover presents this same object when the ad
 * arrives. Actions reported by the page can cancel work the load logic still has pending.
 */
#include "clients/ads/AdkInterstitial.h"

#include "clients/ads/AdkClickTrackerCollection.h"
#include "clients/ads/AdkInterstitialAppController.h"
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkNotificationCenter.h"
#include "clients/ads/AdkObjectPrivate.h"
#include "clients/ads/AdkRequestError.h"
#include "clients/ads/AdkWebAppViewController.h"
#include "clients/ads/AdkWebView.h"

#include "os/data/UserDefaults.h"
#include "os/ui/Window.h"

#include <cmath>

AdkInterstitial::AdkInterstitial()
    : m_private(std::make_shared<AdkObjectPrivate>(os::screenBounds()))
{
    // The page's actions are posted with its web view as an identity.
    const void* page = static_cast<const os::WebView*>(m_private->webView());
    m_webActionObserver = AdkNotificationCenter::defaultCenter().addObserver(
        "didReceiveWebAction", page, [this](const os::Notification& notification) { webAction(notification); });
}

AdkInterstitial::~AdkInterstitial()
{
    // The observer's callback captures a bare this, so it goes first, before the rest is taken
    // down.
    m_webActionObserver.reset();
    m_private->cancelPendingAndFutureActions();
    // A screen may still show the ad: its messages no longer name this object.
    if (m_private->delegateManager()->interstitial() == this)
        m_private->delegateManager()->setInterstitial(nullptr);
}

std::string AdkInterstitial::adUnitID() const
{
    return m_private->adUnitID();
}

void AdkInterstitial::setAdUnitID(std::string adUnitID)
{
    m_private->setAdUnitID(std::move(adUnitID));
}

AdkInterstitialDelegate* AdkInterstitial::delegate() const
{
    return m_private->delegateManager()->interstitialDelegate();
}

void AdkInterstitial::setDelegate(AdkInterstitialDelegate* delegate)
{
    AdkDelegateManager& manager = *m_private->delegateManager();
    manager.setInterstitialDelegate(delegate);
    // Names this object as the interstitial in the manager's messages; the destructor clears the
    // name again if it is still this one.
    manager.setInterstitial(this);
}

std::shared_ptr<AdkDelegateManager> AdkInterstitial::delegateManager() const
{
    return m_private->delegateManager();
}

bool AdkInterstitial::isReady() const
{
    return m_private->state() == AdkAdObject::StateAdShown;
}

void AdkInterstitial::loadRequest(std::shared_ptr<AdkRequest> request)
{
    // Stored before the check, so that the usage error carries the request that was refused.
    m_request = std::move(request);
    if (m_hasBeenUsed) {
        sendInterstitialUsageError();
        return;
    }
    m_private->loadRequest(m_request);
}

void AdkInterstitial::presentFromRootViewController(os::ViewController* controller)
{
    if (m_hasBeenUsed) {
        sendInterstitialUsageError();
        return;
    }
    // Asked before isReady(), since a mediated ad is shown by its network and does not depend on
    // the web view here.
    if (m_private->isMediating()) {
        m_private->presentMediatedInterstitialFromRootViewController(controller);
        m_hasBeenUsed = true;
        return;
    }
    // Leaves the ad unused, so presenting can be tried again once it has arrived.
    if (!isReady()) {
        AdkMacros::pubLog(NotReadyLog);
        return;
    }
    // This shared pointer keeps the web view alive while it changes hands: its delegate is
    // cleared, the new screen takes it, and only then does the load logic let go of it.
    std::shared_ptr<AdkWebView> page = m_private->sharedWebView();
    page->setDelegate(nullptr);
    auto screen = std::make_shared<AdkWebAppViewController>(page);
    screen->setDelegateManager(m_private->delegateManager());
    screen->setSupportedOrientations(m_private->supportedOrientations());
    screen->setAdController(m_private);
    m_private->setWebView(nullptr);
    // An interstitial counts its impression when it shows, not when it loads.
    AdkClickTrackerCollection::sharedInstance().trackURLs(m_private->pendingTrackingURLs());
    screen->presentFromViewController(controller);
    m_hasBeenUsed = true;
}

void AdkInterstitial::loadAndDisplayRequest(
    std::shared_ptr<AdkRequest> request, os::Window& window, std::shared_ptr<os::Image> image)
{
    m_request = std::move(request);
    if (m_hasBeenUsed) {
        sendInterstitialUsageError();
        return;
    }
    // Settled before the cover is made, so with a zero time-out the window keeps its views.
    std::optional<int> seconds = launchTimeout();
    if (!seconds) {
        AdkMacros::pubLog(ZeroTimeoutLog);
        return;
    }
    auto cover = AdkInterstitialAppController::initWithWindow(window, std::move(image), *seconds, shared_from_this());
    // The cover has to be listening before the load starts, or an early answer would miss it. A
    // bare pointer is enough here because the cover holds itself until it gives the window back.
    m_private->delegateManager()->setSdkInterstitialDelegate(cover.get());
    m_private->loadRequest(m_request);
}

void AdkInterstitial::cancel()
{
    m_private->cancelPendingAndFutureActions();
}

std::optional<int> AdkInterstitial::launchTimeout()
{
    // Looking for the object first tells a missing value, which means the default of 5, from a
    // stored 0, which means no launch ad.
    std::optional<os::Value> stored = os::UserDefaults::standard().object("applicationTimeout");
    if (!stored)
        return DefaultLaunchTimeout;
    double seconds = os::UserDefaults::standard().real("applicationTimeout");
    // Written as a negation so that NaN is turned away as well.
    if (!(seconds > 0))
        return std::nullopt;
    // Capped before rounding, which keeps the conversion to int in range: 2.1 gives 3 and 45 gives
    // 30.
    return static_cast<int>(std::ceil(std::min(seconds, static_cast<double>(MaximumLaunchTimeout))));
}

// The delegates are told last, so one that looks at this object from its callback finds the load
// already ended and the state failed.
void AdkInterstitial::sendInterstitialError(const os::Error& error)
{
    AdkMacros::pubLog(error.localizedDescription());
    m_private->cancelPendingActions();
    m_private->changeState(AdkAdObject::StateFailed);
    m_private->delegateManager()->didFailToReceiveAdWithError(error);
}

void AdkInterstitial::sendInterstitialUsageError()
{
    sendInterstitialError(AdkRequestError::errorWithCode(AdkRequestError::InterstitialAlreadyUsed, m_request.get()));
}

// Opening something from the page (or any action that is no message) ends
// what the load logic still had pending. While the ad page is loading, its
// navigations are its own document and frames loading: acting on them would
// cancel every interstitial before it is ready.
void AdkInterstitial::webAction(const os::Notification& notification)
{
    if (m_private->state() == AdkAdObject::StateAdHtmlLoading)
        return;
    const os::Value* action =
        notification.userInfo.isDictionary() ? notification.userInfo.asDictionary().get("a") : nullptr;
    // A missing "a" or the string "open" goes on to the cancel below. Any other value, including
    // one that is not a string, leaves the pending work alone.
    if (action && !(action->isString() && action->asString() == "open"))
        return;
    m_private->cancelPendingActions();
}

AdkAppEventDelegate* PubAdInterstitial::appEventDelegate() const
{
    return delegateManager()->appEventDelegate();
}

// Kept in the delegate manager, which presenting also hands to the ad's screen, so both work with
// the same delegate.
void PubAdInterstitial::setAppEventDelegate(AdkAppEventDelegate* delegate)
{
    delegateManager()->setAppEventDelegate(delegate);
}
