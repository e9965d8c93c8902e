/*
 * Escapes and decodes text byte by byte. Each EscapeSet selects a 256-entry table of the bytes to
 * keep, built on first use and shared by later calls. addPercentEscapes copies kept bytes and
 * writes the others in hexadecimal; removePercentEscapes turns such escapes back with the help of
 * hexValue.
 */
#include "os/core/percent_escape.h"

#include <array>

namespace os {

namespace {

using ByteSet = std::array<bool, 256>;

ByteSet makeSet(std::string_view extra, bool alphanumerics)
{
    ByteSet set{};
    if (alphanumerics) {
        for (int c = 'a'; c <= 'z'; ++c)
            set[static_cast<size_t>(c)] = set[static_cast<size_t>(c - 'a' + 'A')] = true;
        for (int c = '0'; c <= '9'; ++c)
            set[static_cast<size_t>(c)] = true;
    }
    // Goes through unsigned char because a plain char above 0x7F may be negative and would index
    // outside the table.
    for (char c : extra)
        set[static_cast<unsigned char>(c)] = true;
    return set;
}

const ByteSet& keptBytes(EscapeSet set)
{
    static const ByteSet urlLegal = makeSet("-_.!~*'();/?:@&=+$,", true);
    static const ByteSet unreserved = makeSet("-._~", true);
    static const ByteSet withoutDelimiters = makeSet("-_.!~*'()", true);
    static const ByteSet printable = [] {
        ByteSet s{};
        for (int c = 0x20; c <= 0x7E; ++c)
            s[static_cast<size_t>(c)] = c != '%';
        return s;
    }();
    switch (set) {
    case EscapeSet::UrlLegal:
        return urlLegal;
    case EscapeSet::Unreserved:
    case EscapeSet::UnreservedSpaceAsPlus:
        return unreserved;
    case EscapeSet::UrlLegalWithoutDelimiters:
        return withoutDelimiters;
    case EscapeSet::ControlAndNonAscii:
        return printable;
    }
    return unreserved;
}

}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string addPercentEscapes(std::string_view text, EscapeSet set)
{
    static const char hex[] = "0123456789ABCDEF";
    const ByteSet& kept = keptBytes(set);
    // The unreserved table holds neither space nor "+", so a space gets its own branch while a
    // literal "+" becomes "%2B", which keeps the two apart.
    bool spaceAsPlus = set == EscapeSet::UnreservedSpaceAsPlus;
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (kept[byte]) {
            out += c;
        } else if (spaceAsPlus && c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

std::string removePercentEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: in "50%2" the "%" is at 2 and 4 < 4 fails, so it
        // is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            // Skips the digits; the loop's increment passes the "%". Decoded bytes are not
            // examined again, so "%2541" gives "%41", not "A".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}
