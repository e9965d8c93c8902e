/*
 * Checks the Base64 functions against tables of known pairs and then by a round trip. The encode
 * and decode helpers wrap the byte-based functions so that the tables can be written as plain
 * strings.
 */
#include "clients/social/microblog/base64_data.h"

#include <gtest/gtest.h>

namespace {

std::string encode(std::string_view text, unsigned lineLength)
{
    return microblog::base64EncodingWithLineLength(
        std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), lineLength);
}

std::string decode(std::optional<std::string_view> text)
{
    os::Bytes bytes = microblog::dataWithBase64EncodedString(text);
    return std::string(bytes.begin(), bytes.end());
}

TEST(MicroblogBase64, Encoding)
{
    struct Case {
        std::string data;
        unsigned lineLength;
        std::string text;
    };
    // The padding cases cover each remainder of a division by three: "abc" needs none, "ab" one
    // "=" and "a" two.
    const Case cases[] = {
        {"", 0, ""},
        {"abc", 0, "YWJj"},
        {"ab", 0, "YWI="},
        {"a", 0, "YQ=="},
        {"abcdef", 4, "YWJj\nZGVm\n"},
        {"abcdefg", 6, "YWJjZGVm\nZw=="}, // lines grow to the next multiple of 4
        {"abcdefg", 64, "YWJjZGVmZw=="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode(c.data, c.lineLength), c.text) << c.data << " / " << c.lineLength;
    // 3000 bytes give 4000 characters, long enough to show that a length of 0 really means no
    // breaks at all.
    EXPECT_EQ(encode(std::string(3000, 'x'), 0).find('\n'), std::string::npos);
}

TEST(MicroblogBase64, Decoding)
{
    struct Case {
        std::optional<std::string> text;
        std::string data;
    };
    const Case cases[] = {
        {std::nullopt, ""}, {"", ""}, {"YWJj", "abc"}, {"YW\nI", "ab"}, // an unpadded tail of three characters
        {"YWJjZA", "abcd"},                                             // ... and of two
        {"YWJjZ", "abc"},                                               // a single character holds no whole byte
        {"YWI=", "ab"},                                                 // padded
        {"YQ==", "a"},                                                  // padded
        {"YWJj=ZGVm", "abc"},                                           // the first "=" ends the text
        {" Y W J j \r\n", "abc"},                                       // white space is skipped
        {"YW\xC3\xA9Jj", "abc"},                                        // so is anything outside the alphabet
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(c.text), c.data) << c.text.value_or("(none)");

    // Every byte value occurs once, including zero and those above 127. 256 is 85 groups of three
    // and one byte over, so the padded tail is exercised too.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    // At 4 a break follows each group, at 76 only some, and decoding has to skip them all to get
    // the same bytes back.
    for (unsigned lineLength : {0u, 4u, 76u})
        EXPECT_EQ(decode(encode(all, lineLength)), all) << lineLength;
}

}
