/*
 * Runs an inner banner or interstitial on behalf of a mediation connector. A get call builds a
 * request from the connector's targeting, detaches earlier ad objects, then creates and loads a
 * new one with the adapter as its delegate. The inner object's messages come back to the delegate
 * methods, which hand them to the connector. Since ad objects know the adapter by plain pointer,
 * they must be detached before it goes.
 */
#include "clients/ads/mediation/AdkMAdapterAdHubAds.h"

#include "clients/ads/AdkNetworkExtras.h"
#include "clients/ads/AdkRequest.h"
#include "clients/ads/AdkRequestError.h"
#include "clients/ads/mediation/AdkMAdNetworkConnector.h"

namespace {

constexpr std::string_view MadHacKey = "mad_hac";

}

AdkMAdapterClass AdkMAdapterAdHubAds::adapterClass()
{
    // The factory ties an adapter to the connector that asks for it. The adapter keeps only a
    // reference, so the connector must stay alive as long as the adapter is used.
    return {std::string(Name), AdkRequest::sdkVersion(), std::string(AdkAdHubExtras::ClassName),
        [](AdkMAdNetworkConnector& connector) { return std::make_unique<AdkMAdapterAdHubAds>(connector); }};
}

AdkMAdapterAdHubAds::AdkMAdapterAdHubAds(AdkMAdNetworkConnector& connector)
    : m_connector(connector)
{
}

AdkMAdapterAdHubAds::~AdkMAdapterAdHubAds()
{
    // The inner objects are shared and may outlive the adapter, for example in the hands of
    // whoever received the ad; without this they would call a destroyed delegate.
    stopBeingDelegate();
}

std::shared_ptr<AdkRequest> AdkMAdapterAdHubAds::setupRequest() const
{
    auto request = AdkRequest::request();
    request->setTesting(m_connector.testMode());
    request->setGender(m_connector.userGender());
    request->setBirthday(m_connector.userBirthday());
    // Coordinates win over a description; the description is asked for only when the connector
    // reports no precise location.
    if (m_connector.userHasLocation()) {
        request->setLocationWithLatitude(
            m_connector.userLatitude(), m_connector.userLongitude(), m_connector.userLocationAccuracyInMeters());
    } else if (std::optional<std::string> description = m_connector.userLocationDescription()) {
        request->setLocationWithDescription(std::move(*description));
    }
    request->setKeywords(m_connector.userKeywords());

    os::Dictionary parameters;
    // The cast gives null for missing extras or those of another class, and the parameters then
    // start empty.
    if (auto extras = std::dynamic_pointer_cast<AdkAdHubExtras>(m_connector.networkExtras()))
        parameters = extras->additionalParameters();
    if (const os::Value* madHac = m_connector.credentials().get(MadHacKey))
        parameters.set(std::string(MadHacKey), *madHac);
    // Set last so that it wins over the application's value: extras k=v and gw=0 with the
    // credential h1 become k=v, mad_hac=h1 and gw=1.
    parameters.set("gw", "1");
    request->registerAdNetworkExtras(std::make_shared<AdkAdHubExtras>(std::move(parameters)));
    return request;
}

void AdkMAdapterAdHubAds::getBannerWithSize(const AdkAdSize& size)
{
    std::shared_ptr<AdkRequest> request = setupRequest();
    // Messages still due from an earlier ad must not be reported as the result of this request.
    stopBeingDelegate();
    m_banner = AdkBannerView::withAdSize(size);
    // No banner for this size means no load that could fail later, so the connector gets its
    // failure here, before the method returns.
    if (!m_banner) {
        m_connector.adapterDidFailAd(this, AdkRequestError::errorWithCode(AdkRequestError::InvalidRequest));
        return;
    }
    m_banner->setAdUnitID(m_connector.publisherId().value_or(""));
    // Delegate and root controller are in place before the load starts, so a result reported from
    // within it is not lost.
    m_banner->setDelegate(this);
    m_banner->setRootViewController(m_connector.viewControllerForPresentingModalView());
    m_banner->loadRequest(request);
}

void AdkMAdapterAdHubAds::getInterstitial()
{
    std::shared_ptr<AdkRequest> request = setupRequest();
    stopBeingDelegate();
    m_interstitial = std::make_shared<AdkInterstitial>();
    m_interstitial->setAdUnitID(m_connector.publisherId().value_or(""));
    m_interstitial->setDelegate(this);
    m_interstitial->loadRequest(request);
}

void AdkMAdapterAdHubAds::stopBeingDelegate()
{
    // Only the callbacks end: the ad objects stay held and can still be read, and calling this
    // again does no harm.
    if (m_banner)
        m_banner->setDelegate(nullptr);
    if (m_interstitial)
        m_interstitial->setDelegate(nullptr);
}

void AdkMAdapterAdHubAds::presentInterstitialFromRootViewController(os::ViewController* controller)
{
    if (m_interstitial)
        m_interstitial->presentFromRootViewController(controller);
}

bool AdkMAdapterAdHubAds::changeAdSizeTo(const AdkAdSize& size)
{
    // Without a banner there is nothing to resize, and the answer is still true.
    if (m_banner)
        m_banner->setAdSize(size);
    return true;
}

// The inner banner's messages, passed on with the adapter as reporter.

void AdkMAdapterAdHubAds::adViewDidReceiveAd(AdkBannerView&)
{
    // The held pointer is passed instead of the reference from the callback, because the connector
    // takes shared ownership of the view.
    m_connector.adapterDidReceiveAdView(this, m_banner);
}

void AdkMAdapterAdHubAds::adViewDidFailToReceiveAdWithError(AdkBannerView&, const os::Error& error)
{
    m_connector.adapterDidFailAd(this, error);
}

void AdkMAdapterAdHubAds::adViewWillPresentScreen(AdkBannerView&)
{
    // Opening the ad's screen counts as a click, reported before the modal message.
    m_connector.adapterClickDidOccurInBanner(this, m_banner);
    m_connector.adapterWillPresentFullScreenModal(this);
}

void AdkMAdapterAdHubAds::adViewWillDismissScreen(AdkBannerView&)
{
    m_connector.adapterWillDismissFullScreenModal(this);
}

void AdkMAdapterAdHubAds::adViewDidDismissScreen(AdkBannerView&)
{
    m_connector.adapterDidDismissFullScreenModal(this);
}

void AdkMAdapterAdHubAds::adViewWillLeaveApplication(AdkBannerView&)
{
    // Leaving the application counts as a click too, so an ad that first opens a screen and then
    // leaves reports two.
    m_connector.adapterClickDidOccurInBanner(this, m_banner);
    m_connector.adapterWillLeaveApplication(this);
}

// The inner interstitial's messages, passed on with the adapter as reporter.

void AdkMAdapterAdHubAds::interstitialDidReceiveAd(AdkInterstitial*)
{
    m_connector.adapterDidReceiveInterstitial(this, m_interstitial);
}

void AdkMAdapterAdHubAds::interstitialDidFailToReceiveAdWithError(AdkInterstitial*, const os::Error& error)
{
    m_connector.adapterDidFailInterstitial(this, error);
}

void AdkMAdapterAdHubAds::interstitialWillPresentScreen(AdkInterstitial*)
{
    // Unlike the banner, the interstitial reports no click of its own, neither here nor on leaving
    // the application.
    m_connector.adapterWillPresentInterstitial(this);
}

void AdkMAdapterAdHubAds::interstitialWillDismissScreen(AdkInterstitial*)
{
    m_connector.adapterWillDismissInterstitial(this);
}

void AdkMAdapterAdHubAds::interstitialDidDismissScreen(AdkInterstitial*)
{
    m_connector.adapterDidDismissInterstitial(this);
}

void AdkMAdapterAdHubAds::interstitialWillLeaveApplication(AdkInterstitial*)
{
    m_connector.adapterWillLeaveApplication(this);
}
