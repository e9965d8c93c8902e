#include "os/core/readable_text.h"
#include "os/core/utf16.h"

#include <gtest/gtest.h>

#include <string>

namespace os {
namespace {

TEST(ReadableText, EngineBytesBecomeValidUtf8)
{
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"plain line\n", "plain line\n"}, {"EXPR NUM = 32 at loadFaceModel\xB4n", "EXPR NUM = 32 at loadFaceModel\n"},
        {"failed to write chara data.\xC2\xA5n", "failed to write chara data.\n"},
        {"png_data length:12\x81_n", "png_data length:12\n"},
        {"eyes are \x81\x9B", "eyes are \xE2\x97\x8B"},                    // Shift-JIS circle
        {"\x90\x65\x82\xAA", "\xE8\xA6\xAA\xE3\x81\x8C"},                  // Shift-JIS kanji and kana
        {"kept: \xE2\x97\x8B \xC3\xA9", "kept: \xE2\x97\x8B \xC3\xA9"},    // UTF-8 stays
        {"lone \xFF and \x81", "lone \\xFF and \\x81"}, {"\xC2", "\\xC2"}, // a sequence cut short
        {"\xED\xA0\x80", "\xE6\x81\x9D\\x80"}, // not UTF-8 (a surrogate): read as Shift-JIS where it can be
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readableText(c.bytes), c.text) << c.bytes;
        EXPECT_TRUE(isValidUTF8(readableText(c.bytes))) << c.bytes;
    }
    EXPECT_FALSE(isValidUTF8("\xB4n"));
    EXPECT_FALSE(isValidUTF8("\xE2\x97"));
}

} // namespace
} // namespace os
