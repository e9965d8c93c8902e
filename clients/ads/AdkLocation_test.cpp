/*
 * Checks how a position or a description becomes the location text of an ad request, and which
 * positions are accepted. Precise positions take the encrypted path: the test rebuilds the clear
 * text, undoes the Base64 and AES layers with OpenSSL and compares the two. Descriptions take the
 * plain path, which needs no key and is only decoded.
 */
#include "clients/ads/AdkLocation.h"

#include "clients/ads/Adk_HtkStringEncoding.h"

#include "os/core/Clock.h"

#include <cmath>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

const AdkLocation::Key TestKey = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The bytes of the text after `prefix` (web-safe Base64 without padding).
os::Bytes decodedAfter(const std::string& text, size_t prefix)
{
    return *Adk_HtkStringEncoding::rfc4648Base64WebsafeStringEncoding().decode(text.substr(prefix));
}

std::string decrypted(const os::Bytes& joined)
{
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    // The first 16 bytes of `joined` are the initialization vector and the rest is ciphertext, so
    // `joined` must hold at least 16 bytes.
    EVP_DecryptInit_ex(context, EVP_aes_128_cbc(), nullptr, TestKey.data(), joined.data());
    // EVP_DecryptUpdate may write up to one block more than its input; counting the vector's 16
    // bytes in the size leaves exactly that room.
    std::vector<uint8_t> out(joined.size());
    int written = 0, finalWritten = 0;
    EVP_DecryptUpdate(context, out.data(), &written, joined.data() + 16, static_cast<int>(joined.size() - 16));
    // Removes the padding of the held-back last block and fails when it is malformed, as after a
    // wrong key.
    bool finished = EVP_DecryptFinal_ex(context, out.data() + written, &finalWritten) == 1;
    EVP_CIPHER_CTX_free(context);
    if (!finished)
        return "<bad padding>";
    return std::string(out.begin(), out.begin() + written + finalWritten);
}

TEST(AdkLocation, PreciseOnlyAwayFromZeroAndInRange)
{
    struct Case {
        float latitude, longitude;
        bool precise;
    };
    // Zero in either coordinate, NaN and values beyond 90 or 180 degrees are refused; the bounds
    // themselves are accepted.
    const Case cases[] = {
        {0, 10, false},
        {91, 10, false},
        {10, 180.5f, false},
        {10, 0, false},
        {std::nanf(""), 10, false},
        {-33.5f, 151.2f, true},
        {90, -180, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdkLocation::withLatitude(c.latitude, c.longitude, 10).has_value(), c.precise)
            << c.latitude << "," << c.longitude;
    EXPECT_FALSE(AdkLocation::withDescription(""));
    // 151.2f is stored as about 151.19999695, hence the printed 151.199997 and, below, the
    // longitude_e7 of 1511999969.
    EXPECT_EQ(AdkLocation::withLatitude(-33.5f, 151.2f, 10)->description(), "-33.500000,151.199997");
}

TEST(AdkLocation, EncryptedPositionText)
{
    auto location = *AdkLocation::withLatitude(-33.5f, 151.2f, 10);
    location.setTimestamp(1356998400);
    const std::string clear = "role: 6 producer: 24 historical_role: 1 historical_producer: 12 timestamp: "
                              "1356998400000000 latlng <latitude_e7: -335000000 longitude_e7: 1511999969> "
                              "radius: 10000";
    EXPECT_EQ(location.preciseClearText(), clear);
    ASSERT_EQ(clear.size(), 163u);

    std::optional<std::string> text = location.oolongRepresentation(TestKey);
    ASSERT_TRUE(text);
    // The 163 characters are padded to 176 bytes; with the 16-byte vector that makes 192, which is
    // 256 Base64 characters plus the three of "e1+".
    EXPECT_EQ(text->size(), 259u);
    EXPECT_EQ(text->substr(0, 24), "e1+ACfiUP___3____9_____f");
    os::Bytes joined = decodedAfter(*text, 3);
    ASSERT_EQ(joined.size(), 16u + 176u);
    // The vector follows from the timestamp: 1356998400 is 0x50e22700, stored low byte first, then
    // 0x7fffffff three times.
    EXPECT_EQ(os::Bytes(joined.begin(), joined.begin() + 16),
        (os::Bytes{0x00, 0x27, 0xe2, 0x50, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0x7f, 0xff, 0xff, 0xff, 0x7f}));
    EXPECT_EQ(decrypted(joined), clear);

    // A precise position without a key gives no text rather than clear text; a NaN timestamp gives
    // none either.
    EXPECT_FALSE(location.oolongRepresentation(std::nullopt));
    location.setTimestamp(std::nan(""));
    EXPECT_FALSE(location.oolongRepresentation(TestKey));
}

TEST(AdkLocation, DescribedText)
{
    // Double quotes inside the description become single ones in the text, where they would end
    // the quoted loc field; description() keeps them.
    auto location = *AdkLocation::withDescription("Tokyo \"Station\"");
    location.setTimestamp(1356998400);
    std::optional<std::string> text = location.oolongRepresentation(std::nullopt);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->substr(0, 2), "a+");
    os::Bytes clear = decodedAfter(*text, 2);
    EXPECT_EQ(std::string(clear.begin(), clear.end()),
        "role: 6 producer: 24 historical_role: 1 historical_producer: 12 timestamp: 1356998400000000 "
        "loc: \"Tokyo 'Station'\"");
    EXPECT_EQ(location.description(), "Tokyo \"Station\"");
}

TEST(AdkLocation, EqualityAndKeySetting)
{
    auto a = *AdkLocation::withLatitude(-33.5f, 151.2f, 10);
    AdkLocation copy = a;
    EXPECT_TRUE(copy == a);
    EXPECT_FALSE(*AdkLocation::withLatitude(-33.5f, 151.3f, 10) == a);
    // The same description text does not make a described location equal to a precise one.
    EXPECT_FALSE(*AdkLocation::withDescription("-33.500000,151.199997") == a);
    EXPECT_TRUE(*AdkLocation::withDescription("x") == *AdkLocation::withDescription("x"));
}

}
