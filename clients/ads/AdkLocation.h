#pragma once

#include "os/services/settings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A user location an ad request may carry: a precise position (latitude,
// longitude, accuracy as 32-bit floats) or a free-text description. Its
// encoded text (`oolongRepresentation`, the request's "uule"): for a
// position, "e1+" and the web-safe unpadded Base64 of an initialisation
// vector and the AES-128-CBC cipher text of a clear text of the position;
// for a description, "a+" and the Base64 of the clear text. The AES key is
// configuration of the ad service (the setting "adLocationKey", 32
// hexadecimal digits); without one a position has no encoded text.
class AdkLocation {
public:
    static constexpr os::ServiceSetting KeySetting{"adLocationKey", "VESPERINE_AD_LOCATION_KEY"};
    using Key = std::array<uint8_t, 16>;

    // Nullopt unless the position is precise (see isPreciseLocation).
    static std::optional<AdkLocation> withLatitude(float latitude, float longitude, float accuracy);
    // Nullopt for an empty description.
    static std::optional<AdkLocation> withDescription(std::string description);

    float latitude() const { return m_latitude; }
    float longitude() const { return m_longitude; }
    float accuracy() const { return m_accuracy; }
    // Seconds since 1970; the time the location was made unless set.
    double timestamp() const { return m_timestamp; }
    void setTimestamp(double timestamp) { m_timestamp = timestamp; }

    // |latitude| <= 90, |longitude| <= 180, and neither closer to 0 than
    // 2^-23 (so not on the equator or the prime meridian, and not NaN).
    bool isPreciseLocation() const;
    // The description, else "%f,%f" of a precise position, else "".
    std::string description() const;
    // Same kind; equal descriptions, or coordinates and accuracy each less
    // than 2^-23 apart.
    bool operator==(const AdkLocation& other) const;

    // The encoded text with the configured key; nullopt without a key, for a
    // timestamp that is not a number, or when encryption fails.
    std::optional<std::string> oolongRepresentation() const;
    std::optional<std::string> oolongRepresentation(const std::optional<Key>& key) const;
    // The key of the setting; nullopt when it is missing or not 32
    // hexadecimal digits.
    static std::optional<Key> configuredKey();

    // The clear text of a precise position, before padding.
    std::string preciseClearText() const;

private:
    AdkLocation() = default;

    float m_latitude = 0;
    float m_longitude = 0;
    float m_accuracy = 0;
    std::optional<std::string> m_description;
    double m_timestamp = 0;
};
