/*
 * Turns bytes of mixed encodings into UTF-8 in one pass. At each position readableText tries a
 * line-break spelling, then a UTF-8 sequence, then a two-byte Shift-JIS character, and last writes
 * one byte as a hexadecimal escape. The order decides between readings when several fit, and each
 * step consumes at least one byte, so the loop ends.
 */
#include "os/core/readable_text.h"

#include "os/core/utf16.h"

#include <iconv.h>

namespace os {
namespace {

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0.
size_t utf8Length(std::string_view bytes)
{
    size_t end = 0;
    const char32_t decoded = decodeUTF8(bytes, end);
    // A byte that does not decode reads as U+FFFD of length 1; the real
    // U+FFFD is three bytes long.
    return decoded != 0xFFFD || end == 3 ? end : 0;
}

bool isShiftJisLead(unsigned char c)
{
    // The gap between the ranges holds single-byte codes such as half-width katakana, which do not
    // start a pair.
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool isShiftJisTrail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// The two-byte Shift-JIS character as UTF-8, or empty.
std::string fromShiftJis(char lead, char trail)
{
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    char in[2] = {lead, trail};
    // Ample for one character, which takes at most four bytes in UTF-8.
    char out[8];
    char* inPointer = in;
    char* outPointer = out;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    const size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    // A pair that CP932 does not map fails here; the empty result makes readableText escape the
    // lead byte instead.
    if (converted == static_cast<size_t>(-1) || inLeft != 0)
        return {};
    return std::string(out, sizeof out - outLeft);
}

} // namespace

std::string readableText(std::string_view bytes)
{
    static constexpr std::string_view kLineBreaks[] = {"\xC2\xA5n", "\x81\x5Fn", "\xB4n"};
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const std::string_view rest = bytes.substr(i);
        bool lineBreak = false;
        // Must come before the UTF-8 step: C2 A5 is a valid "¥" and would be copied, leaving a
        // plain "n" behind it.
        for (std::string_view spelling : kLineBreaks) {
            if (rest.substr(0, spelling.size()) == spelling) {
                text += '\n';
                i += spelling.size();
                lineBreak = true;
                break;
            }
        }
        if (lineBreak)
            continue;
        if (const size_t length = utf8Length(rest)) {
            text += rest.substr(0, length);
            i += length;
            continue;
        }
        const auto lead = static_cast<unsigned char>(rest[0]);
        // For ED A0 80, a surrogate that UTF-8 forbids, ED A0 passes as a pair and 80 is then
        // escaped alone.
        if (rest.size() >= 2 && isShiftJisLead(lead) && isShiftJisTrail(static_cast<unsigned char>(rest[1]))) {
            const std::string character = fromShiftJis(rest[0], rest[1]);
            if (!character.empty()) {
                text += character;
                i += 2;
                continue;
            }
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        text += "\\x";
        text += kHex[lead >> 4];
        text += kHex[lead & 15];
        // Passes only the escaped byte, so a valid character right after a stray byte is still
        // read as itself.
        ++i;
    }
    return text;
}

} // namespace os
