/*
 * Pins down the exact text of both conversions with tables of known results.
 */
#include "clients/ads/AdkNumberUtilities.h"

#include <gtest/gtest.h>

namespace {

TEST(AdkNumberUtilities, FloatsWithoutTrailingZeros)
{
    struct Case {
        float value;
        const char* text;
    };
    // 0.1f widens to about 0.100000001, which six decimals round to "0.100000" before the zeros
    // go.
    const Case cases[] = {
        {2.0f, "2"},
        {1.5f, "1.5"},
        {0.0f, "0"},
        {-0.25f, "-0.25"},
        {1.0000001f, "1"},
        {100.0f, "100"},
        {0.1f, "0.1"},
        {3.0e9f, "3000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdkNumberUtilities::stringWithFloat(c.value), c.text) << c.value;
}

TEST(AdkNumberUtilities, Md5OfTextUpToItsFirstZeroByte)
{
    EXPECT_EQ(AdkNumberUtilities::md5OfString(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(AdkNumberUtilities::md5OfString("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The explicit length of 7 keeps the zero byte and "def" in the string; built from the literal
    // alone, it would end at "abc" and test nothing new.
    EXPECT_EQ(AdkNumberUtilities::md5OfString(std::string("abc\0def", 7)), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(AdkNumberUtilities::md5OfString("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
}

}
