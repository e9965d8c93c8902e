/*
 * Creates and owns one network's adapter and answers its questions from two sources: the network
 * config, fixed at construction, and the delegate, which is set later and may be cleared again.
 * While no delegate is set, its questions get neutral answers such as null, 0 or an empty list.
 * Location passes a further gate, the sharing permission read from the credentials.
 */
#include "clients/ads/mediation/AdkMAdNetworkConnectorImpl.h"

#include "clients/ads/mediation/AdkMDelegate.h"

namespace {

constexpr std::string_view ShareLocationKey = "gwhirl_share_location";

}

AdkMAdNetworkConnectorImpl::AdkMAdNetworkConnectorImpl(
    std::shared_ptr<const AdkMConfig> config, std::shared_ptr<const AdkMAdNetworkConfig> networkConfig)
    : m_adkmConfig(std::move(config))
    , m_networkConfig(std::move(networkConfig))
{
    // Done in the body because m_shareLocation is declared after m_strippedCredentials: in the
    // initializer list its default of false would overwrite the result. It also has to precede the
    // adapter, which may ask for credentials while being created.
    m_strippedCredentials = stripCredentials(m_networkConfig->credentials(), m_shareLocation);
    // No delegate is set yet and the derived class is not yet constructed, so a callback made
    // during creation ends in this class's empty versions.
    if (const auto& adapterClass = m_networkConfig->adapterClass())
        m_adapter = adapterClass->create(*this);
}

AdkMAdNetworkConnectorImpl::~AdkMAdNetworkConnectorImpl()
{
    // Detaching first gives neutral answers to anything the adapter asks while it stops. The
    // adapter is destroyed before the config and credentials it reads, as it is declared after
    // them.
    detach();
    askAdapterToStopBeingDelegate();
}

os::Dictionary AdkMAdNetworkConnectorImpl::stripCredentials(
    const std::optional<os::Dictionary>& credentials, bool& shareLocation)
{
    shareLocation = false;
    if (!credentials)
        return {};
    os::Dictionary stripped = *credentials;
    // Only the string "1" allows sharing; a number 1 or the string "true" does not. The value is
    // read before the entry is removed from the same dictionary.
    if (const os::Value* share = stripped.get(ShareLocationKey))
        shareLocation = share->isString() && share->asString() == "1";
    stripped.remove(ShareLocationKey);
    return stripped;
}

void AdkMAdNetworkConnectorImpl::getAdFromAdapterWithType(const AdkAdType& type)
{
    if (!m_adapter)
        return;
    if (type.isInterstitial()) {
        m_adapter->getInterstitial();
        return;
    }
    if (adSizeIsValid(type.adSize()))
        m_adapter->getBannerWithSize(type.adSize());
}

void AdkMAdNetworkConnectorImpl::askAdapterToStopBeingDelegate()
{
    if (m_adapter)
        m_adapter->stopBeingDelegate();
}

bool AdkMAdNetworkConnectorImpl::askAdapterIsBannerAnimationOK(int32_t animationType)
{
    return m_adapter && m_adapter->isBannerAnimationOK(animationType);
}

std::optional<std::string> AdkMAdNetworkConnectorImpl::publisherId() const
{
    return m_networkConfig->pubId();
}

bool AdkMAdNetworkConnectorImpl::testMode() const
{
    return m_adkmDelegate && m_adkmDelegate->adkmTestMode();
}

std::shared_ptr<AdkNetworkExtras> AdkMAdNetworkConnectorImpl::networkExtras() const
{
    const auto& adapterClass = m_networkConfig->adapterClass();
    if (!m_adkmDelegate || !adapterClass || !adapterClass->networkExtrasClass)
        return nullptr;
    return m_adkmDelegate->networkExtrasFor(*adapterClass->networkExtrasClass);
}

os::ViewController* AdkMAdNetworkConnectorImpl::viewControllerForPresentingModalView() const
{
    return m_adkmDelegate ? m_adkmDelegate->viewControllerForPresentingModalView() : nullptr;
}

int32_t AdkMAdNetworkConnectorImpl::userGender() const
{
    return m_adkmDelegate ? m_adkmDelegate->userGender() : 0;
}

std::optional<os::Date> AdkMAdNetworkConnectorImpl::userBirthday() const
{
    return m_adkmDelegate ? m_adkmDelegate->userBirthday() : std::nullopt;
}

std::vector<std::string> AdkMAdNetworkConnectorImpl::userKeywords() const
{
    return m_adkmDelegate ? m_adkmDelegate->userKeywords() : std::vector<std::string>();
}

// Gives the presence, latitude, longitude and accuracy answers one common rule. Each call asks the
// delegate again, so two coordinates may come from different readings. A coordinate of 0 can be
// real or mean nothing is shared; userHasLocation tells which.
std::optional<AdkLocation> AdkMAdNetworkConnectorImpl::sharedPreciseLocation() const
{
    if (!m_shareLocation || !m_adkmDelegate)
        return std::nullopt;
    std::optional<AdkLocation> location = m_adkmDelegate->userLocation();
    if (!location || !location->isPreciseLocation())
        return std::nullopt;
    return location;
}

bool AdkMAdNetworkConnectorImpl::userHasLocation() const
{
    return sharedPreciseLocation().has_value();
}

float AdkMAdNetworkConnectorImpl::userLatitude() const
{
    std::optional<AdkLocation> location = sharedPreciseLocation();
    return location ? location->latitude() : 0;
}

float AdkMAdNetworkConnectorImpl::userLongitude() const
{
    std::optional<AdkLocation> location = sharedPreciseLocation();
    return location ? location->longitude() : 0;
}

float AdkMAdNetworkConnectorImpl::userLocationAccuracyInMeters() const
{
    std::optional<AdkLocation> location = sharedPreciseLocation();
    return location ? location->accuracy() : 0;
}

std::optional<std::string> AdkMAdNetworkConnectorImpl::userLocationDescription() const
{
    if (!m_shareLocation || !m_adkmDelegate)
        return std::nullopt;
    // Precision is not required here, so a text may be returned while userHasLocation is false.
    std::optional<AdkLocation> location = m_adkmDelegate->userLocation();
    if (!location)
        return std::nullopt;
    return location->description();
}
