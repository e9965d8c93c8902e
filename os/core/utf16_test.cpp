#include "os/core/utf16.h"

#include <gtest/gtest.h>

namespace os {
namespace {

// "a", "é" (2 bytes), "日" (3 bytes), "𝄞" U+1D11E (4 bytes, a surrogate pair).
const std::string Mixed = "a\u00e9\u65e5\U0001D11E!";

TEST(Utf16, CountsUnits)
{
    EXPECT_EQ(utf16Length(""), 0u);
    EXPECT_EQ(utf16Length("abc"), 3u);
    EXPECT_EQ(utf16Length(Mixed), 6u);
    EXPECT_EQ(utf16Length("\xff\xfe"), 2u); // invalid bytes: one unit each
    EXPECT_EQ(utf16Length(std::string(300, 'x') + "\U0001D11E"), 302u);
    // the edge of the pairs: U+FFFF is one unit, U+10000 the first of two
    EXPECT_EQ(utf16Length("\uFFFF"), 1u);
    EXPECT_EQ(utf16Length("\U00010000"), 2u);
}

TEST(Utf16, CutsNeverSplitACharacter)
{
    struct Case {
        size_t units;
        std::string expected;
    };
    const Case cases[] = {
        {0, ""},
        {1, "a"},
        {3, "a\u00e9\u65e5"},
        {4, "a\u00e9\u65e5"}, // the cut falls inside the pair: leave it out
        {5, "a\u00e9\u65e5\U0001D11E"},
        {6, Mixed},
        {100, Mixed},
    };
    for (auto& c : cases)
        EXPECT_EQ(utf16Prefix(Mixed, c.units), c.expected) << c.units;
    EXPECT_EQ(utf16Substring(Mixed, 1, 2), "\u00e9\u65e5");
    EXPECT_EQ(utf16Substring(Mixed, 4, 2), "!"); // starts in the middle of the pair
    EXPECT_EQ(utf16Substring(Mixed, 9, 2), "");
    EXPECT_EQ(utf16Prefix("a\xff", 2), "a\uFFFD");
}

TEST(Utf16, ConvertsBothWays)
{
    std::u16string units = toUTF16(Mixed);
    ASSERT_EQ(units.size(), 6u);
    EXPECT_EQ(units[3], 0xD834);
    EXPECT_EQ(units[4], 0xDD1E);
    EXPECT_EQ(fromUTF16(units), Mixed);
    EXPECT_EQ(toUTF16("\U00010000"), u"\xD800\xDC00");
    EXPECT_EQ(fromUTF16(u"\xD800\xDC00"), "\U00010000");
    EXPECT_EQ(fromUTF16(u"x\xDD1Ey"), "x\uFFFDy");
    std::string out;
    appendUTF8(out, 0x1D11E);
    appendUTF8(out, 0xD800);
    EXPECT_EQ(out, "\U0001D11E\uFFFD");
}

TEST(Utf16, RecognisesValidUtf8)
{
    EXPECT_TRUE(isValidUTF8(Mixed));
    EXPECT_TRUE(isValidUTF8("\uFFFD"));
    for (const char* bad : {"\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf5\x80\x80\x80", "\xe0\x80\x80", "a\x80"})
        EXPECT_FALSE(isValidUTF8(bad)) << bad;
}

}
}
