/*
 * Checks sipHash24 against known results and processKeyedHash for a key that stays the same
 * between calls.
 */
#include "os/core/sip_hash.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The reference vectors of SipHash-2-4: key 00 01 .. 0F, the message the
// first n bytes of 00 01 02 ...
TEST(SipHash, GivesTheReferenceValues)
{
    os::SipHashKey key;
    for (size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<uint8_t>(i);
    auto message = [](size_t length) {
        std::string bytes;
        for (size_t i = 0; i < length; ++i)
            bytes += static_cast<char>(i);
        return bytes;
    };
    struct Case {
        size_t length;
        uint64_t hash;
    };
    // The lengths cover an empty message, a partial word alone, and one whole word followed by
    // seven bytes, the most the last word can hold.
    for (const Case& c :
        {Case{0, 0x726fdb47dd0e0e31ULL}, Case{1, 0x74f839c593dc67fdULL}, Case{15, 0xa129ca6149be45e5ULL}})
        EXPECT_EQ(os::sipHash24(key, message(c.length)), c.hash) << c.length << " bytes";
}

TEST(SipHash, TheProcessKeyIsTheSameForEveryCall)
{
    EXPECT_EQ(os::processKeyedHash("InstallationState"), os::processKeyedHash("InstallationState"));
    // A random key could in principle make these equal, with a chance of about 1 in 2^64.
    EXPECT_NE(os::processKeyedHash("a"), os::processKeyedHash("b"));
}

}
