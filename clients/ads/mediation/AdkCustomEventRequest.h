#pragma once

#include "os/core/Date.h"
#include "os/core/Value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AdkMAdNetworkConnector;

// What a custom event is told of the request: a snapshot of the
// connector's targeting (the location only where the network may receive
// it), the application's extras for the event's label, and test mode.
class AdkCustomEventRequest {
public:
    // The extras are those the connector's AdkCustomEventExtras hold for
    // the credential "label"; none without label or extras.
    explicit AdkCustomEventRequest(const AdkMAdNetworkConnector& connector);

    // The network's credential `key` when it is a string.
    static std::optional<std::string> credential(const AdkMAdNetworkConnector& connector, std::string_view key);

    int32_t userGender() const { return m_userGender; }
    const std::optional<os::Date>& userBirthday() const { return m_userBirthday; }
    bool userHasLocation() const { return m_userHasLocation; }
    float userLongitude() const { return m_userLongitude; }
    float userLatitude() const { return m_userLatitude; }
    float userLocationAccuracyInMeters() const { return m_userLocationAccuracyInMeters; }
    const std::optional<std::string>& userLocationDescription() const { return m_userLocationDescription; }
    const std::vector<std::string>& userKeywords() const { return m_userKeywords; }
    const std::optional<os::Dictionary>& additionalParameters() const { return m_additionalParameters; }
    bool isTesting() const { return m_isTesting; }

private:
    int32_t m_userGender = 0;
    std::optional<os::Date> m_userBirthday;
    bool m_userHasLocation = false;
    float m_userLongitude = 0;
    float m_userLatitude = 0;
    float m_userLocationAccuracyInMeters = 0;
    std::optional<std::string> m_userLocationDescription;
    std::vector<std::string> m_userKeywords;
    std::optional<os::Dictionary> m_additionalParameters;
    bool m_isTesting = false;
};
