/*
 * Reads the connector's targeting values once, at construction, so that a custom event can use
 * them later without going back to the connector.
 */
#include "clients/ads/mediation/AdkCustomEventRequest.h"

#include "clients/ads/mediation/AdkCustomEventExtras.h"
#include "clients/ads/mediation/AdkMAdNetworkConnector.h"

std::optional<std::string> AdkCustomEventRequest::credential(
    const AdkMAdNetworkConnector& connector, std::string_view key)
{
    const os::Value* value = connector.credentials().get(key);
    // A credential of another type, such as the number 5, counts as missing and is not turned into
    // text.
    if (!value || !value->isString())
        return std::nullopt;
    return value->asString();
}

AdkCustomEventRequest::AdkCustomEventRequest(const AdkMAdNetworkConnector& connector)
    : m_userGender(connector.userGender())
    , m_userBirthday(connector.userBirthday())
    , m_userHasLocation(connector.userHasLocation())
    , m_userLongitude(connector.userLongitude())
    , m_userLatitude(connector.userLatitude())
    , m_userLocationAccuracyInMeters(connector.userLocationAccuracyInMeters())
    , m_userLocationDescription(connector.userLocationDescription())
    , m_userKeywords(connector.userKeywords())
    , m_isTesting(connector.testMode())
{
    // The cast gives null both for no extras and for extras of another class; either way the
    // additional parameters stay unset.
    if (auto extras = std::dynamic_pointer_cast<AdkCustomEventExtras>(connector.networkExtras()))
        m_additionalParameters = extras->extrasForLabel(credential(connector, "label"));
}
