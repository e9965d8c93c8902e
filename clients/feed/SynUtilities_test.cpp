/*
 * Checks the SynUtilities functions against literal inputs and results, mostly in tables with one
 * case per row. The tests share no state and can run in any order. The table loops print the input
 * on failure, which shows the row that broke.
 */
#include "clients/feed/SynUtilities.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(SynUtilities, VersionAndEscaping)
{
    // Tied to MajorVersion and MinorVersion: a change of either must be made here as well.
    EXPECT_EQ(libraryVersionString(), "1.12");
    struct Case {
        const char* text;
        const char* percentEncoded;
    };
    // Spaces stay in this form, unlike in the URL forms checked below. The third row is one
    // character of two bytes, so it gives two escapes.
    const Case cases[] = {
        {"a b", "a b"},
        {"50%", "50%25"},
        {"\xC3\xA9", "%C3%A9"},
        {"\t", "%09"},
        {"rs_movie.mov", "rs_movie.mov"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SynUtilities::stringByPercentEncodingUTF8ForString(c.text), c.percentEncoded) << c.text;
    EXPECT_EQ(SynUtilities::stringByURLEncodingStringParameter("a b&c"), "a+b%26c");
    EXPECT_EQ(SynUtilities::stringByURLEncodingForURI("a b&c"), "a%20b%26c");
    // In form text "+" stands for a space, so a literal plus must be escaped or "1+1" would be
    // read back as "1 1".
    EXPECT_EQ(SynUtilities::stringByURLEncodingForURI("1+1"), "1%2B1");
    EXPECT_EQ(SynUtilities::stringByURLEncodingString("a b#c"), "a%20b%23c");
    EXPECT_EQ(SynUtilities::MIMETypeForFileAtPath("/tmp/x.mp4", "video/mov"), "video/mov");
}

TEST(SynUtilities, FormAnswers)
{
    os::Dictionary three = SynUtilities::dictionaryWithResponseString("a=1\nb=2\nc=3");
    EXPECT_EQ(three, (os::Dictionary{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    struct Case {
        const char* text;
        os::Dictionary expected;
    };
    // The first three rows lack a key or a value and add nothing. Rows ending in a line feed also
    // cover the empty last line.
    const Case cases[] = {
        {"=x", {}},
        {"key=", {}},
        {"key=  ", {}},
        {" key=value", {{"key", "value"}}},
        {"key= value", {{"key", "value"}}},
        {"Auth=T\r\n", {{"Auth", "T"}}},
        {"SID=a\r\nLSID=b\r\nAuth=c\r\n", {{"SID", "a"}, {"LSID", "b"}, {"Auth", "c"}}},
        {"k=1\nk=2", {{"k", "2"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"no equals", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SynUtilities::dictionaryWithResponseString(c.text), c.expected) << c.text;
    // The byte 0xFF cannot occur in UTF-8, so the whole answer is refused although its key and "="
    // are well formed.
    os::Bytes notText{'a', '=', 0xFF};
    EXPECT_FALSE(SynUtilities::dictionaryWithResponseData(notText));
    os::Bytes text{'a', '=', '1'};
    EXPECT_EQ(SynUtilities::dictionaryWithResponseData(text), (os::Dictionary{{"a", "1"}}));
}

TEST(SynUtilities, CompareVersion)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Components compare as numbers, so 12 ranks above 2. The fifth component is not read, which
    // makes the two five-part versions the same, and the last row exceeds int64_t.
    const Case cases[] = {
        {"1.12", "1.2", 1},
        {"2", "2.0.0.0", 0},
        {"", "0", 0},
        {"1.x", "1.0", 0},
        {"1.2", "1.12", -1},
        {"2.0", "1.99.99", 1},
        {"1.2.3.4.5", "1.2.3.4.6", 0},
        {"99999999999999999999999", "1", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SynUtilities::compareVersion(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(SynUtilities, NumbersWithInfinities)
{
    EXPECT_EQ(SynUtilities::doubleNumberOrInfForString("inf"), INFINITY);
    EXPECT_EQ(SynUtilities::doubleNumberOrInfForString("-Inf"), -INFINITY);
    EXPECT_EQ(SynUtilities::doubleNumberOrInfForString("0.0"), 0.0);
    EXPECT_EQ(SynUtilities::doubleNumberOrInfForString(""), std::nullopt);
    EXPECT_EQ(SynUtilities::doubleNumberOrInfForString(" 12.5abc"), 12.5);
    EXPECT_EQ(SynUtilities::doubleNumberOrInfForString("abc"), 0.0);
    // A NaN result would fail here, since NaN equals nothing.
    EXPECT_EQ(SynUtilities::doubleNumberOrInfForString("nan"), 0.0);
    // The value is beyond the range of double, so the number scan itself yields infinity and the
    // word check is not reached.
    EXPECT_EQ(SynUtilities::doubleNumberOrInfForString("1e999"), INFINITY);
}

TEST(SynUtilities, ControlFilter)
{
    // The literal is split before "e" because a hex escape takes every hex digit that follows:
    // "\x85e" would be one escape.
    std::string kept = "a\tb\nc\rd \xC2\x85"
                       "e";
    EXPECT_EQ(SynUtilities::stringWithControlsFilteredForString(kept), kept);
    // The length 2 is needed to keep the zero byte; without it the string would end after "x".
    std::string removed =
        std::string("x\0", 2) + "\x0B\x0C\x1B" + "\xEF\xBB\xBF" + "\xC2\xAD" + "\xE2\x80\x8B" + "\x7F" + "y";
    EXPECT_EQ(SynUtilities::stringWithControlsFilteredForString(removed), "xy");
    // Bytes that are not UTF-8 stay as they are.
    EXPECT_EQ(SynUtilities::stringWithControlsFilteredForString("a\xFF\x01z"), "a\xFFz");
    // U+1F600 takes four bytes and lies between the filtered ranges ending at 0x1D17A and starting
    // at 0xE0001.
    EXPECT_EQ(SynUtilities::stringWithControlsFilteredForString("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

}
