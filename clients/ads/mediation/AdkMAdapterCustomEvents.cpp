/*
 * Answers a mediation request with one of the application's custom events and relays what that
 * event reports to the connector. A request takes the class name from the credentials, has the
 * registry make the object and checks its protocol by a cast; after that it replaces the event
 * held so far, sets the delegate and asks for the ad. m_customEvent owns the object, while at most
 * one of the two raw pointers looks into it, the one for the kind of ad last asked for. Failures
 * found on the way go to the connector before the request returns.
 */
#include "clients/ads/mediation/AdkMAdapterCustomEvents.h"

#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkRequest.h"
#include "clients/ads/mediation/AdkCustomEventExtras.h"
#include "clients/ads/mediation/AdkCustomEventRegistry.h"
#include "clients/ads/mediation/AdkCustomEventRequest.h"
#include "clients/ads/mediation/AdkMAdNetworkConnector.h"

AdkMAdapterClass AdkMAdapterCustomEvents::adapterClass()
{
    return {std::string(Name), AdkRequest::sdkVersion(), std::string(AdkCustomEventExtras::ClassName),
        [](AdkMAdNetworkConnector& connector) { return std::make_unique<AdkMAdapterCustomEvents>(connector); }};
}

// The connector is held by reference, so it has to outlive the adapter's last request and last
// callback.
AdkMAdapterCustomEvents::AdkMAdapterCustomEvents(AdkMAdNetworkConnector& connector)
    : m_connector(connector)
{
}

AdkMAdapterCustomEvents::~AdkMAdapterCustomEvents()
{
    // Done before the members are destroyed, so an event that calls back while it is being
    // destroyed finds no delegate instead of a half-destroyed adapter.
    stopBeingDelegate();
}

std::unique_ptr<AdkCustomEvent> AdkMAdapterCustomEvents::customEventWithCredentials(bool isInterstitial)
{
    std::optional<std::string> className = AdkCustomEventRequest::credential(m_connector, "class_name");
    if (!className) {
        // Reported but not logged, unlike the two failures that can name a class. A class_name
        // that is not text ends here too, as the number 7 does in the test.
        callBackToConnectorWithError("No class name for the Custom Event.", isInterstitial);
        return nullptr;
    }
    std::unique_ptr<AdkCustomEvent> event = AdkCustomEventRegistry::sharedRegistry().create(*className);
    if (!event) {
        std::string message = "Cannot find Custom Event class named " + *className + ".";
        AdkMacros::pubLog(message);
        // There is no return here: event is null and falls through to the return below, which
        // tells the caller that the failure is already reported.
        callBackToConnectorWithError(message, isInterstitial);
    }
    return event;
}

void AdkMAdapterCustomEvents::callBackToConnectorWithError(const std::string& message, bool isInterstitial)
{
    const os::Error error = os::Error::withMessage(std::string(ErrorDomain), 1, message);
    // The connector has a separate failure call for each kind of ad, so the flag must match the
    // request that failed.
    if (isInterstitial)
        m_connector.adapterDidFailInterstitial(this, error);
    else
        m_connector.adapterDidFailAd(this, error);
}

void AdkMAdapterCustomEvents::failConformance(bool isInterstitial)
{
    std::string message = "Custom Event class " +
        AdkCustomEventRequest::credential(m_connector, "class_name").value_or("") + " does not conform to the " +
        (isInterstitial ? "AdkCustomEventInterstitial" : "AdkCustomEventBanner") + " protocol.";
    AdkMacros::pubLog(message);
    callBackToConnectorWithError(message, isInterstitial);
}

void AdkMAdapterCustomEvents::getBannerWithSize(const AdkAdSize& size)
{
    std::unique_ptr<AdkCustomEvent> event = customEventWithCredentials(false);
    // A failure here or at the cast below leaves the event held before, and its delegate, as they
    // were.
    if (!event)
        return;
    AdkCustomEventRequest request(m_connector);
    // The pointer stays good after the move below, since moving a unique_ptr hands over the object
    // without relocating it. On a failed cast, event destroys the object on return.
    auto* banner = dynamic_cast<AdkCustomEventBanner*>(event.get());
    if (!banner) {
        failConformance(false);
        return;
    }
    // The old event must lose its delegate while it still exists, because the next line destroys
    // it. From then on the old raw pointers dangle, so both are overwritten before anything else
    // is called.
    stopBeingDelegate();
    m_customEvent = std::move(event);
    m_customEventBanner = banner;
    m_customEventInterstitial = nullptr;
    // Set before the request, because an event may answer inside the call.
    banner->setDelegate(this);
    banner->requestBannerAd(size, AdkCustomEventRequest::credential(m_connector, "parameter"),
        AdkCustomEventRequest::credential(m_connector, "label"), request);
}

void AdkMAdapterCustomEvents::getInterstitial()
{
    std::unique_ptr<AdkCustomEvent> event = customEventWithCredentials(true);
    if (!event)
        return;
    AdkCustomEventRequest request(m_connector);
    // A class with both protocols passes here and in getBannerWithSize; the kind of ad asked for
    // decides which side is used.
    auto* interstitial = dynamic_cast<AdkCustomEventInterstitial*>(event.get());
    if (!interstitial) {
        failConformance(true);
        return;
    }
    stopBeingDelegate();
    m_customEvent = std::move(event);
    m_customEventBanner = nullptr;
    m_customEventInterstitial = interstitial;
    // Only the interstitial side gets a delegate: in a class with both protocols each base keeps
    // its own.
    interstitial->setDelegate(this);
    interstitial->requestInterstitialAdWithParameter(AdkCustomEventRequest::credential(m_connector, "parameter"),
        AdkCustomEventRequest::credential(m_connector, "label"), request);
}

// Silences the event without letting it go: the pointers stay, so an interstitial can still be
// presented afterwards, and calling this twice does no harm.
void AdkMAdapterCustomEvents::stopBeingDelegate()
{
    if (m_customEventBanner)
        m_customEventBanner->setDelegate(nullptr);
    if (m_customEventInterstitial)
        m_customEventInterstitial->setDelegate(nullptr);
}

void AdkMAdapterCustomEvents::presentInterstitialFromRootViewController(os::ViewController* controller)
{
    // After a banner request, or before any request, there is nothing to present and the call is
    // ignored.
    if (m_customEventInterstitial)
        m_customEventInterstitial->presentFromRootViewController(controller);
}

// The custom event's answers, passed on with the adapter as reporter.

void AdkMAdapterCustomEvents::customEventBannerDidReceiveAd(
    AdkCustomEventBanner&, const std::shared_ptr<os::View>& view)
{
    m_connector.adapterDidReceiveAdView(this, view);
}

void AdkMAdapterCustomEvents::customEventBannerDidFailAd(AdkCustomEventBanner&, const os::Error& error)
{
    // The event's own domain and code pass through unchanged; "ad_mediation" is used just for
    // failures found by the adapter itself.
    m_connector.adapterDidFailAd(this, error);
}

void AdkMAdapterCustomEvents::customEventBannerClickDidOccurInAd(
    AdkCustomEventBanner&, const std::shared_ptr<os::View>& view)
{
    m_connector.adapterClickDidOccurInBanner(this, view);
}

void AdkMAdapterCustomEvents::customEventBannerWillPresentModal(AdkCustomEventBanner&)
{
    m_connector.adapterWillPresentFullScreenModal(this);
}

void AdkMAdapterCustomEvents::customEventBannerWillDismissModal(AdkCustomEventBanner&)
{
    m_connector.adapterWillDismissFullScreenModal(this);
}

void AdkMAdapterCustomEvents::customEventBannerDidDismissModal(AdkCustomEventBanner&)
{
    m_connector.adapterDidDismissFullScreenModal(this);
}

void AdkMAdapterCustomEvents::customEventBannerWillLeaveApplication(AdkCustomEventBanner&)
{
    m_connector.adapterWillLeaveApplication(this);
}

// Runs the other way from the callbacks around it: the event asks and the connector supplies the
// answer.
os::ViewController* AdkMAdapterCustomEvents::viewControllerForPresentingModalView() const
{
    return m_connector.viewControllerForPresentingModalView();
}

void AdkMAdapterCustomEvents::customEventInterstitialDidReceiveAd(
    AdkCustomEventInterstitial&, const AdkMInterstitialObject& ad)
{
    m_connector.adapterDidReceiveInterstitial(this, ad);
}

void AdkMAdapterCustomEvents::customEventInterstitialDidFailAd(AdkCustomEventInterstitial&, const os::Error& error)
{
    m_connector.adapterDidFailInterstitial(this, error);
}

void AdkMAdapterCustomEvents::customEventInterstitialWillPresent(AdkCustomEventInterstitial&)
{
    m_connector.adapterWillPresentInterstitial(this);
}

void AdkMAdapterCustomEvents::customEventInterstitialWillDismiss(AdkCustomEventInterstitial&)
{
    m_connector.adapterWillDismissInterstitial(this);
}

void AdkMAdapterCustomEvents::customEventInterstitialDidDismiss(AdkCustomEventInterstitial&)
{
    m_connector.adapterDidDismissInterstitial(this);
}

void AdkMAdapterCustomEvents::customEventInterstitialWillLeaveApplication(AdkCustomEventInterstitial&)
{
    // Shares its connector call with the banner version, so the connector is not told which kind
    // of ad caused it.
    m_connector.adapterWillLeaveApplication(this);
}
