/*
 * Tests SHA-1, HMAC-SHA1 and the line-breaking Base64 encoder against published values and against
 * OpenSSL. The digest tests run inside withBothImplementations, which switches the process-wide
 * choice between SHA instructions and portable code and puts it back afterwards. Small helpers
 * turn each result into text, so a failed comparison shows readable digests. The random tests use
 * fixed seeds, and a failing input number can therefore be reproduced.
 */
#include "clients/social/base64.h"
#include "clients/social/sha1.h"
#include "tests/support/bytes_of.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using test_support::bytesOf;

std::string hex(const uint8_t* bytes, size_t length)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// Feeds `message` in pieces of the given sizes (the rest in one piece).
std::string sha1Hex(const Bytes& message, const std::vector<size_t>& pieces = {})
{
    oauth::Sha1Context context;
    oauth::sha1_init(context);
    size_t offset = 0;
    for (size_t piece : pieces) {
        // Cutting each piece to what is left keeps the offset inside the message: a 10-byte
        // message with pieces of 40 and 5 is fed as 10, 0 and 0 bytes.
        piece = std::min(piece, message.size() - offset);
        oauth::sha1_update(context, message.data() + offset, piece);
        offset += piece;
    }
    // This last call may well have length zero, which must leave the digest unchanged.
    oauth::sha1_update(context, message.data() + offset, message.size() - offset);
    uint8_t digest[oauth::Sha1DigestLength];
    oauth::sha1_final(context, digest);
    return hex(digest, sizeof digest);
}

std::string opensslSha1Hex(const Bytes& message)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(message.data(), message.size(), digest, &length, EVP_sha1(), nullptr);
    return hex(digest, length);
}

std::string hmacHex(const Bytes& message, const Bytes& key)
{
    uint8_t digest[oauth::Sha1DigestLength];
    oauth::compute_hmac_sha1(message.data(), message.size(), key.data(), key.size(), digest);
    return hex(digest, sizeof digest);
}

std::string opensslHmacHex(const Bytes& message, const Bytes& key)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), message.data(), message.size(), digest, &length);
    return hex(digest, length);
}

std::string base64Lines(const Bytes& input)
{
    std::string text(oauth::base64_encoded_length(input.size()), '?');
    // The length goes in as the size of the buffer and comes back as the number of characters
    // written; the two must agree here, so the predicted length has to be exact.
    size_t length = text.size();
    EXPECT_TRUE(oauth::base64_encode_lines(input.data(), input.size(), text.data(), &length));
    EXPECT_EQ(length, text.size());
    return text;
}

Bytes randomBytes(std::mt19937& random, size_t length)
{
    Bytes bytes(length);
    for (auto& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

// Runs `body` once with the processor's SHA instructions (where it has them)
// and once with the portable code.
template<typename Body>
void withBothImplementations(Body body)
{
    // On a processor without the SHA instructions this call keeps the portable code, and both
    // passes then test the same path.
    bool previous = oauth::sha1_use_processor_instructions(true);
    body("processor");
    oauth::sha1_use_processor_instructions(false);
    body("portable");
    // Reached even after a failed ASSERT in the body, since that returns from the lambda and not
    // from this function.
    oauth::sha1_use_processor_instructions(previous);
}

TEST(Sha1, KnownDigests)
{
    withBothImplementations([](const char* implementation) {
        SCOPED_TRACE(implementation);
        EXPECT_EQ(sha1Hex(bytesOf("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
        EXPECT_EQ(sha1Hex(bytesOf("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
        // The pieces walk through the buffering cases: 1 and 63 bytes complete a block together,
        // 64 go straight through, 65 leave one byte over, and 4096 start on top of that byte.
        EXPECT_EQ(sha1Hex(Bytes(1000000, 'a'), {1, 63, 64, 65, 4096}), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
        // These 56 bytes leave no room for the length in their own block, so the padding spills
        // into a second one.
        EXPECT_EQ(sha1Hex(bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    });
}

TEST(Sha1, HmacRfc2202Cases)
{
    struct Case {
        Bytes key;
        Bytes message;
        std::string digest;
    };
    // The 80-byte key is longer than a block and takes the path that hashes the key first.
    const Case cases[] = {
        {Bytes(20, 0x0b), bytesOf("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {bytesOf("Jefe"), bytesOf("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Bytes(80, 0xaa), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
            "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    };
    withBothImplementations([&](const char* implementation) {
        SCOPED_TRACE(implementation);
        for (const Case& c : cases)
            EXPECT_EQ(hmacHex(c.message, c.key), c.digest);
    });
}

TEST(Sha1, EqualsOpenSslOnRandomInputs)
{
    withBothImplementations([](const char* implementation) {
        SCOPED_TRACE(implementation);
        // Seeded inside the lambda, so that both implementations get the same inputs.
        std::mt19937 random(2024);
        for (int i = 0; i < 1000; ++i) {
            // Messages of up to 299 bytes span several blocks, and keys of up to 149 fall on both
            // sides of the 64-byte limit.
            Bytes message = randomBytes(random, random() % 300);
            Bytes key = randomBytes(random, random() % 150);
            // Two pieces of at most 69 bytes each put the cuts before, on and after a block
            // boundary.
            std::vector<size_t> pieces = {random() % 70, random() % 70};
            ASSERT_EQ(sha1Hex(message, pieces), opensslSha1Hex(message)) << "input " << i;
            ASSERT_EQ(hmacHex(message, key), opensslHmacHex(message, key)) << "input " << i;
        }
    });
}

TEST(Base64, LinesOf72Characters)
{
    // 54 bytes encode to exactly one line of 72 characters; the 55th starts a second line.
    Bytes bytes;
    for (int i = 0; i < 55; ++i)
        bytes.push_back(static_cast<uint8_t>(i));

    std::string text54 = base64Lines(Bytes(bytes.begin(), bytes.begin() + 54));
    // A full line is followed by its CRLF even when nothing comes after it, which makes 72 + 2
    // characters.
    ASSERT_EQ(text54.size(), 74u);
    EXPECT_EQ(text54.substr(72), "\r\n");
    EXPECT_EQ(text54.substr(0, 72).find_first_of("\r\n="), std::string::npos);

    std::string text55 = base64Lines(bytes);
    // The first line with its break takes 74 characters and the single byte left over takes 4, two
    // of them padding. A short last line gets no break.
    ASSERT_EQ(text55.size(), 78u);
    EXPECT_EQ(text55.substr(0, 74), text54);
    EXPECT_EQ(text55.substr(74), "Ng==");

    EXPECT_EQ(base64Lines({}), "");
    EXPECT_EQ(base64Lines(bytesOf("f")), "Zg==");
    EXPECT_EQ(base64Lines(bytesOf("fo")), "Zm8=");
    EXPECT_EQ(base64Lines(bytesOf("foo")), "Zm9v");
}

TEST(Base64, TooSmallBufferIsLeftUntouched)
{
    Bytes input(20, 0x5a);
    std::string buffer(32, '#');
    // One less than the 28 characters that 20 bytes need. The refusal must change neither the
    // length nor the buffer.
    size_t length = 27;
    EXPECT_FALSE(oauth::base64_encode_lines(input.data(), input.size(), buffer.data(), &length));
    EXPECT_EQ(length, 27u);
    EXPECT_EQ(buffer, std::string(32, '#'));

    // A 20-byte digest in a 32-byte buffer: 28 characters, no line break.
    length = buffer.size();
    EXPECT_TRUE(oauth::base64_encode_lines(input.data(), input.size(), buffer.data(), &length));
    EXPECT_EQ(length, 28u);
    EXPECT_EQ(buffer.substr(0, 28), "WlpaWlpaWlpaWlpaWlpaWlpaWlo=");
    // Nothing is written past the reported length, not even a terminating zero.
    EXPECT_EQ(buffer.substr(28), "####");
}

TEST(Base64, EqualsOpenSslOnRandomInputs)
{
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
        Bytes input = randomBytes(random, random() % 400);
        std::string lines = base64Lines(input);
        // One character more than the encoding needs, for the zero EVP_EncodeBlock appends.
        std::string expected(4 * ((input.size() + 2) / 3) + 1, '\0');
        expected.resize(static_cast<size_t>(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(expected.data()), input.data(), static_cast<int>(input.size()))));
        // Our text is OpenSSL's unbroken text cut into lines of 72 with CRLF.
        std::string joined;
        // Each step passes over 72 characters and their two-character break. A shorter piece can
        // occur only at the end, so just the full ones are checked for a CRLF.
        for (size_t start = 0; start < lines.size(); start += 74) {
            std::string line = lines.substr(start, 72);
            joined += line;
            if (line.size() == 72) {
                ASSERT_EQ(lines.substr(start + 72, 2), "\r\n") << "input " << i;
            }
        }
        ASSERT_EQ(joined, expected) << "input " << i;
    }
}

}
