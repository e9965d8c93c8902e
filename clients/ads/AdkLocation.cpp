/*
 * Makes locations and turns them into their encoded text. Each factory stamps the current time and
 * fills in either coordinates or a description, and the other methods branch on which of the two
 * is there. A position goes through preciseClearText, padding, encryption under the key and
 * Base64, with the IV in front; a description is put into a clear text and Base64 encoded without
 * a key. Failures along the way come back as nullopt.
 */
#include "clients/ads/AdkLocation.h"

#include "clients/ads/Adk_HtkStringEncoding.h"

#include "os/core/Clock.h"
#include "os/core/percent_escape.h"
#include "os/core/string_format.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// Both the least distance from 0 of a precise coordinate and the tolerance of operator==.
constexpr double Epsilon = 1.1920928955078125e-7; // 2^-23
// Ends right after the timestamp label, so both clear texts must append the digits first.
constexpr std::string_view ClearTextPrefix =
    "role: 6 producer: 24 historical_role: 1 historical_producer: 12 timestamp: ";

// Truncated toward zero into the 32-bit range (NaN gives 0).
int32_t clampedInt32(double value)
{
    // NaN has to go first: it fails both comparisons below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    // Limits are checked before the cast because converting an out-of-range double is undefined.
    // 4e9 gives 2147483647.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(value));
}

std::string websafeUnpadded(std::span<const uint8_t> bytes)
{
    Adk_HtkStringEncoding encoding = Adk_HtkStringEncoding::rfc4648Base64WebsafeStringEncoding();
    encoding.setDoPad(false);
    return encoding.encode(bytes);
}

// `padded` must be a multiple of 16 bytes long; with OpenSSL's own padding off, the final step
// fails on any other length and the result is nullopt.
std::optional<std::vector<uint8_t>> encrypt(
    const AdkLocation::Key& key, const std::array<uint8_t, 16>& iv, const std::string& padded)
{
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1)
        return std::nullopt;
    // The caller has already padded; left on, this would add a further block of 16 bytes.
    EVP_CIPHER_CTX_set_padding(context.get(), 0);
    std::vector<uint8_t> cipher(padded.size() + 16);
    int written = 0, finalWritten = 0;
    if (EVP_EncryptUpdate(context.get(), cipher.data(), &written, reinterpret_cast<const uint8_t*>(padded.data()),
            static_cast<int>(padded.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), cipher.data() + written, &finalWritten) != 1)
        return std::nullopt;
    cipher.resize(static_cast<size_t>(written + finalWritten));
    return cipher;
}

}

std::optional<AdkLocation> AdkLocation::withLatitude(float latitude, float longitude, float accuracy)
{
    AdkLocation location;
    location.m_latitude = latitude;
    location.m_longitude = longitude;
    location.m_accuracy = accuracy;
    location.m_timestamp = os::now().unixTime();
    // Checked after the fields are set, since the test reads them. Latitude 0 with longitude 10
    // gives nullopt.
    if (!location.isPreciseLocation())
        return std::nullopt;
    return location;
}

std::optional<AdkLocation> AdkLocation::withDescription(std::string description)
{
    if (description.empty())
        return std::nullopt;
    AdkLocation location;
    location.m_description = std::move(description);
    location.m_timestamp = os::now().unixTime();
    return location;
}

bool AdkLocation::isPreciseLocation() const
{
    // A described location keeps both coordinates at 0 and so is never precise. NaN fails the <=
    // tests.
    double latitude = std::fabs(m_latitude), longitude = std::fabs(m_longitude);
    return latitude <= 90 && longitude <= 180 && latitude > Epsilon && longitude > Epsilon;
}

std::string AdkLocation::description() const
{
    if (m_description)
        return *m_description;
    if (isPreciseLocation())
        return os::formatString("%f,%f", static_cast<double>(m_latitude), static_cast<double>(m_longitude));
    return {};
}

bool AdkLocation::operator==(const AdkLocation& other) const
{
    if (isPreciseLocation() != other.isPreciseLocation())
        return false;
    if (!isPreciseLocation())
        return m_description == other.m_description;
    // The timestamp is not compared. For two values of 1 or more, neighbouring floats lie at least
    // 2^-23 apart, so only equal ones pass.
    auto close = [](float a, float b) { return std::fabs(static_cast<double>(a) - b) < Epsilon; };
    return close(m_latitude, other.m_latitude) && close(m_longitude, other.m_longitude) &&
        close(m_accuracy, other.m_accuracy);
}

std::optional<AdkLocation::Key> AdkLocation::configuredKey()
{
    std::string text = os::serviceSettingString(KeySetting);
    if (text.size() != 32)
        return std::nullopt;
    Key key{};
    for (size_t i = 0; i < key.size(); ++i) {
        int high = os::hexValue(text[2 * i]), low = os::hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Two digits make one byte, the high one first: "1f" gives 1 * 16 + 15 = 31.
        key[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return key;
}

std::string AdkLocation::preciseClearText() const
{
    // Time is written in whole microseconds, degrees times 10^7 and accuracy times 1000: latitude
    // 37.5 becomes 375000000, accuracy 12.5 becomes 12500. Widening to double before multiplying
    // avoids rounding the product to a float. Longitude 180 gives 1800000000, which still fits 32
    // bits.
    return std::string(ClearTextPrefix) +
        os::formatString("%.0f latlng <latitude_e7: %ld longitude_e7: %ld> radius: %ld", m_timestamp * 1000000,
            static_cast<long>(clampedInt32(static_cast<double>(m_latitude) * 10000000)),
            static_cast<long>(clampedInt32(static_cast<double>(m_longitude) * 10000000)),
            static_cast<long>(clampedInt32(static_cast<double>(m_accuracy) * 1000)));
}

std::optional<std::string> AdkLocation::oolongRepresentation() const
{
    return oolongRepresentation(configuredKey());
}

std::optional<std::string> AdkLocation::oolongRepresentation(const std::optional<Key>& key) const
{
    // Infinity or NaN would be printed as a word where the clear text needs digits.
    if (!std::isfinite(m_timestamp))
        return std::nullopt;
    if (m_description) {
        // Works on a copy. A double quote inside would end the quoted loc value early, so it
        // becomes a single one.
        std::string described = *m_description;
        for (char& c : described) {
            if (c == '"')
                c = '\'';
        }
        std::string clear = std::string(ClearTextPrefix) + os::formatString("%.0f", m_timestamp * 1000000) +
            " loc: \"" + described + "\"";
        return "a+" + websafeUnpadded(std::span(reinterpret_cast<const uint8_t*>(clear.data()), clear.size()));
    }
    if (!key || !isPreciseLocation())
        return std::nullopt;

    std::string padded = preciseClearText();
    // Between 1 and 16 bytes, each holding the count: 100 bytes get 12 bytes of value 12, and 96
    // bytes get a full block of 16.
    size_t padding = 16 - padded.size() % 16;
    padded.append(padding, static_cast<char>(padding));

    std::array<uint8_t, 16> iv{};
    // Four 32-bit words, the timestamp times 1 to 4, low byte first. Timestamp 1000 gives E8 03 00
    // 00 in bytes 0 to 3 and, from 2000, D0 07 00 00 in bytes 4 to 7. Products beyond the 32-bit
    // range are held at its limit.
    for (int k = 1; k <= 4; ++k) {
        auto word = static_cast<uint32_t>(clampedInt32(m_timestamp * k));
        for (int byte = 0; byte < 4; ++byte)
            iv[static_cast<size_t>((k - 1) * 4 + byte)] = static_cast<uint8_t>(word >> (8 * byte));
    }
    std::optional<std::vector<uint8_t>> cipher = encrypt(*key, iv, padded);
    if (!cipher)
        return std::nullopt;
    // Sized once: growing a vector made from the IV trips a false
    // out-of-bounds warning of g++ 12.
    std::vector<uint8_t> joined(iv.size() + cipher->size());
    std::copy(iv.begin(), iv.end(), joined.begin());
    std::copy(cipher->begin(), cipher->end(), joined.begin() + static_cast<std::ptrdiff_t>(iv.size()));
    // CBC decryption needs the IV, so its 16 bytes travel ahead of the cipher text.
    return "e1+" + websafeUnpadded(joined);
}
