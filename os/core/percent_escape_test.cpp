/*
 * Tables of inputs and expected outputs fix which bytes each EscapeSet keeps and how decoding
 * treats incomplete escapes. Two further tests run one text through several sets, to show that
 * plain text passes unchanged and that decoding undoes escaping.
 */
#include "os/core/percent_escape.h"

#include <gtest/gtest.h>

namespace os {
namespace {

TEST(PercentEscape, EachSetKeepsItsCharacters)
{
    struct Case {
        const char* text;
        EscapeSet set;
        const char* expected;
    };
    // Escapes go by byte, not by character, so "é" gives two of them. The inputs made up only of
    // kept punctuation guard the tables against losing an entry, the others against gaining one.
    const Case cases[] = {
        {"a b&c", EscapeSet::Unreserved, "a%20b%26c"},
        {"a b&c", EscapeSet::UnreservedSpaceAsPlus, "a+b%26c"},
        {"50%", EscapeSet::ControlAndNonAscii, "50%25"},
        {"é", EscapeSet::ControlAndNonAscii, "%C3%A9"},
        {"a b\t~\x7f", EscapeSet::ControlAndNonAscii, "a b%09~%7F"},
        {"1+1=2", EscapeSet::UnreservedSpaceAsPlus, "1%2B1%3D2"},
        {"-._~AZaz09", EscapeSet::Unreserved, "-._~AZaz09"},
        {"!*'();:@&=+$,/?%#[]", EscapeSet::Unreserved, "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D"},
        {"http://x.com/a b?q=é&r=1#f", EscapeSet::UrlLegal, "http://x.com/a%20b?q=%C3%A9&r=1%23f"},
        {"-_.!~*'();/?:@&=+$,", EscapeSet::UrlLegal, "-_.!~*'();/?:@&=+$,"},
        {"%\"<>{}|\\^`[]", EscapeSet::UrlLegal, "%25%22%3C%3E%7B%7D%7C%5C%5E%60%5B%5D"},
        {"a;b/c?d:e@f&g=h$i+j{k}l<m>n,o", EscapeSet::UrlLegalWithoutDelimiters,
            "a%3Bb%2Fc%3Fd%3Ae%40f%26g%3Dh%24i%2Bj%7Bk%7Dl%3Cm%3En%2Co"},
        {"-_.!~*'()", EscapeSet::UrlLegalWithoutDelimiters, "-_.!~*'()"},
        {"", EscapeSet::Unreserved, ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(addPercentEscapes(c.text, c.set), c.expected) << c.text;
}

TEST(PercentEscape, TextThatNeedsNoEscapeComesBackUnchanged)
{
    // Uses only characters that all five sets keep; a space or "/" here would fail for some of
    // them.
    const char* plain = "Plain-Text_1.0~";
    for (auto set : {EscapeSet::UrlLegal, EscapeSet::Unreserved, EscapeSet::UnreservedSpaceAsPlus,
             EscapeSet::UrlLegalWithoutDelimiters, EscapeSet::ControlAndNonAscii})
        EXPECT_EQ(addPercentEscapes(plain, set), plain);
}

TEST(PercentEscape, DecodingLeavesMalformedEscapesAlone)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // In "100%%41" the first "%" has no digit after it and is copied, while the second starts a
    // complete escape, 0x41 or "A".
    const Case cases[] = {
        {"a%20b%26c", "a b&c"},
        {"%C3%A9", "é"},
        {"%c3%a9", "é"},
        {"50%", "50%"},
        {"50%2", "50%2"},
        {"%zz%4", "%zz%4"},
        {"100%%41", "100%A"},
        {"a+b", "a+b"},
    };
    for (auto& c : cases)
        EXPECT_EQ(removePercentEscapes(c.text), c.expected) << c.text;
    // The explicit length is needed because a string built from the bare literal would end at its
    // zero byte.
    EXPECT_EQ(removePercentEscapes("%00x"), std::string("\0x", 2));
}

TEST(PercentEscape, EscapingThenDecodingGivesTheTextBack)
{
    // The "%" in the text matters: it must itself be escaped, or decoding could not tell it from
    // an escape.
    std::string text = "key=välue & more/100%\t\x01";
    // UnreservedSpaceAsPlus is left out because decoding does not turn its "+" back into a space.
    for (auto set : {EscapeSet::UrlLegal, EscapeSet::Unreserved, EscapeSet::UrlLegalWithoutDelimiters,
             EscapeSet::ControlAndNonAscii})
        EXPECT_EQ(removePercentEscapes(addPercentEscapes(text, set)), text);
}

}
}
