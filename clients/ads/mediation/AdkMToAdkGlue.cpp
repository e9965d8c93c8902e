/*
 * Joins an ad object to the mediation manager in both directions. requestAd parses the server's
 * configuration, checks the ad type and starts a run; the manager answers through the delegate
 * methods, where a result changes the ad object's state before the app's delegate hears of it.
 * Those callbacks hold a shared pointer to the ad object, as the app may let it go while being
 * told. The targeting methods read the ad object's request and fall back to neutral values when
 * there is none.
 */
#include "clients/ads/mediation/AdkMToAdkGlue.h"

#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkObjectPrivate.h"
#include "clients/ads/AdkRequest.h"
#include "clients/ads/AdkRequestError.h"
#include "clients/ads/AdkViewController.h"
#include "clients/ads/mediation/AdkMAdapterAdHubAds.h"
#include "clients/ads/mediation/AdkMAdapterCustomEvents.h"
#include "clients/ads/mediation/AdkMAdapterRegistry.h"

#include "os/core/NotificationCenter.h"

namespace {

void postFullScreenNotification(std::string_view name)
{
    os::NotificationCenter::defaultCenter().post(std::string(name));
}

}

// Has to run before a configuration naming these adapters is parsed, as a network whose adapter is
// not registered by then stays without an adapter class. The factory builds a separate glue, with
// its own manager, on each call.
void AdkMToAdkGlue::install()
{
    AdkMAdapterRegistry::sharedRegistry().registerAdapter(AdkMAdapterAdHubAds::adapterClass());
    AdkMAdapterRegistry::sharedRegistry().registerAdapter(AdkMAdapterCustomEvents::adapterClass());
    AdkObjectPrivate::setMediationGlueFactory(
        [](AdkObjectPrivate& adkObject) { return std::make_unique<AdkMToAdkGlue>(adkObject); });
}

AdkMToAdkGlue::AdkMToAdkGlue(AdkObjectPrivate& adkObject)
    : m_adkObject(adkObject)
{
    m_mediationManager.setDelegate(this);
}

AdkMToAdkGlue::~AdkMToAdkGlue()
{
    // The delegate goes first, so that nothing the cancelling sets off is reported to an object
    // being destroyed.
    m_mediationManager.setDelegate(nullptr);
    m_mediationManager.cancelPendingActions();
}

AdkMediationGlue::Start AdkMToAdkGlue::requestAd(
    const AdkAdType& type, const std::string& adUnitID, const os::Dictionary& config)
{
    os::Error error;
    std::shared_ptr<AdkMConfig> parsed = AdkMConfig::withAppKey(adUnitID, config, &error);
    // A configuration that can't be parsed is returned as an error and starts no run. A mismatch
    // of ad types is found later and reported to the ad object by failAdType; the return value
    // then still carries no error.
    if (!parsed)
        return {error, 0};
    // Read before the move below, which leaves `parsed` empty.
    double refreshInterval = parsed->refreshInterval();
    requestAdWithType(type, std::move(parsed));
    return {std::nullopt, refreshInterval};
}

void AdkMToAdkGlue::requestAdWithType(const AdkAdType& type, std::shared_ptr<const AdkMConfig> config)
{
    // A null configuration also replaces the one kept, and the method then returns without a
    // report.
    if (config != m_adkmConfig)
        m_adkmConfig = std::move(config);
    if (!m_adkmConfig || !checkConfiguredAdType(type, m_adkmConfig->adType()))
        return;
    // A cancelled run left the manager without a delegate; this run's
    // results are to reach the ad object again.
    m_mediationManager.setDelegate(this);
    m_mediationManager.mediateForAdType(type, m_adkmConfig);
}

// Interstitial against banner fails the request, while two different standard banner sizes only
// log a warning and the run goes on. A configuration without "ad_type" counts as a banner of the
// invalid size, so an interstitial request fails against it.
bool AdkMToAdkGlue::checkConfiguredAdType(const AdkAdType& requested, const AdkAdType& configured)
{
    if (requested.isInterstitial() && !configured.isInterstitial()) {
        failAdType("Unable to request an interstitial when server configuration was for " +
            adSizeDescription(configured.adSize()) + ".");
        return false;
    }
    if (!requested.isInterstitial() && configured.isInterstitial()) {
        failAdType("Unable to request " + adSizeDescription(requested.adSize()) +
            " when server configuration was for an interstitial.");
        return false;
    }
    // Both sides are interstitials here, as the mixed pairs have returned above, and there is no
    // banner size to check.
    if (requested.isInterstitial())
        return true;
    if (!adSizeIsValid(requested.adSize())) {
        failAdType("Unable to request invalid ad type: " + adSizeDescription(requested.adSize()) + ".");
        return false;
    }
    if (adSizeIsStandard(requested.adSize()) && adSizeIsStandard(configured.adSize()) &&
        !adSizesEqual(requested.adSize(), configured.adSize())) {
        AdkMacros::pubLog("Warning (banner size mismatch): Attempting to request " +
            adSizeDescription(requested.adSize()) + " but server configuration was for " +
            adSizeDescription(configured.adSize()) + ".");
    }
    return true;
}

void AdkMToAdkGlue::failAdType(std::string message)
{
    auto keep = keepAdObject();
    m_adkObject.didFailToReceiveAdWithError(
        AdkRequestError::errorWithCode(AdkRequestError::MediationInvalidAdSize, std::move(message)));
}

bool AdkMToAdkGlue::changeAdTypeTo(const AdkAdType& type)
{
    // Only a change from one banner size to another is passed on; the answer is false if either
    // the current or the new type is an interstitial.
    if (m_adkObject.adType().isInterstitial() || type.isInterstitial())
        return false;
    return m_mediationManager.changeAdTypeTo(type);
}

void AdkMToAdkGlue::presentInterstitialFromRootViewController(os::ViewController* controller)
{
    if (m_adkObject.adType().isInterstitial())
        m_mediationManager.presentInterstitialFromRootViewController(controller);
}

void AdkMToAdkGlue::cancel()
{
    // Results of the cancelled run can't reach the ad object from here on. requestAdWithType sets
    // the delegate again.
    m_mediationManager.setDelegate(nullptr);
    m_mediationManager.cancel();
}

std::shared_ptr<AdkObjectPrivate> AdkMToAdkGlue::keepAdObject() const
{
    // Gives null instead of throwing, as shared_from_this would, when no shared pointer owns the
    // ad object any more, for instance during its destruction.
    return m_adkObject.weak_from_this().lock();
}

// What mediation tells the ad object.

os::ViewController* AdkMToAdkGlue::viewControllerForPresentingModalView()
{
    return m_adkObject.rootViewController();
}

void AdkMToAdkGlue::adkmDidReceiveAd(const std::shared_ptr<os::View>& view)
{
    auto keep = keepAdObject();
    m_adkObject.setViewForAdUsingView(view);
    m_adkObject.changeState(AdkAdObject::StateAdShown);
    m_adkObject.delegateManager()->didReceiveAd();
}

void AdkMToAdkGlue::adkmDidReceiveInterstitial(const AdkMInterstitialObject& interstitial)
{
    auto keep = keepAdObject();
    // Stored first, so that it is already the new interstitial while the app's delegate runs.
    m_mediatedInterstitial = interstitial;
    m_adkObject.changeState(AdkAdObject::StateAdShown);
    m_adkObject.delegateManager()->didReceiveAd();
}

void AdkMToAdkGlue::adkmDidFailToReceiveAdWithError(const os::Error& error)
{
    auto keep = keepAdObject();
    // A copy: the error may belong to an adapter that goes meanwhile.
    const os::Error failure = error;
    m_adkObject.changeState(AdkAdObject::StateFailed);
    m_adkObject.delegateManager()->didFailToReceiveAdWithError(failure);
}

void AdkMToAdkGlue::adkmWillPresentFullScreenModal()
{
    auto keep = keepAdObject();
    // Observers of the notification hear of the screen before the ad's own delegate does; the same
    // order holds when it has been dismissed.
    postFullScreenNotification(AdkViewController::WillPresentFullScreenNotification);
    m_adkObject.delegateManager()->willPresentScreen();
}

void AdkMToAdkGlue::adkmWillDismissFullScreenModal()
{
    auto keep = keepAdObject();
    // No notification is posted at this stage, only when the screen is about to appear and once it
    // is gone.
    m_adkObject.delegateManager()->willDismissScreen();
}

void AdkMToAdkGlue::adkmDidDismissFullScreenModal()
{
    auto keep = keepAdObject();
    postFullScreenNotification(AdkViewController::DidDismissFullScreenNotification);
    m_adkObject.delegateManager()->didDismissScreen();
}

void AdkMToAdkGlue::adkmWillPresentInterstitial()
{
    // Interstitials share the path of other full-screen content, so the app's delegate gets the
    // same calls for both.
    adkmWillPresentFullScreenModal();
}

void AdkMToAdkGlue::adkmWillDismissInterstitial()
{
    adkmWillDismissFullScreenModal();
}

void AdkMToAdkGlue::adkmDidDismissInterstitial()
{
    adkmDidDismissFullScreenModal();
}

void AdkMToAdkGlue::adkmWillLeaveApplication()
{
    auto keep = keepAdObject();
    m_adkObject.delegateManager()->willLeaveApplication();
}

// Targeting, from the ad object's request.

bool AdkMToAdkGlue::adkmTestMode()
{
    // Fetched anew on every call and not kept, so adapters see the request the ad object holds at
    // that moment.
    const AdkRequest* request = m_adkObject.request();
    return request && request->testing();
}

std::shared_ptr<AdkNetworkExtras> AdkMToAdkGlue::networkExtrasFor(std::string_view className)
{
    const AdkRequest* request = m_adkObject.request();
    return request ? request->adNetworkExtrasFor(className) : nullptr;
}

int32_t AdkMToAdkGlue::userGender()
{
    const AdkRequest* request = m_adkObject.request();
    return request ? request->gender() : AdkRequest::GenderUnknown;
}

std::optional<os::Date> AdkMToAdkGlue::userBirthday()
{
    const AdkRequest* request = m_adkObject.request();
    return request ? request->birthday() : std::nullopt;
}

std::optional<AdkLocation> AdkMToAdkGlue::userLocation()
{
    const AdkRequest* request = m_adkObject.request();
    return request ? request->location() : std::nullopt;
}

std::vector<std::string> AdkMToAdkGlue::userKeywords()
{
    const AdkRequest* request = m_adkObject.request();
    // Without a request the adapter gets an empty list, so it needs no separate check for a
    // missing one.
    return request ? request->keywords() : std::vector<std::string>();
}
