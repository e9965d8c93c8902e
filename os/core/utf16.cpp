/*
 * Converts between UTF-8 and UTF-16, and measures or cuts UTF-8 by UTF-16 units. The functions
 * that read UTF-8 step through it with decodeUTF8, which moves the index at least one byte, so
 * their loops end on malformed input too. A bad byte and a genuine U+FFFD decode to the same
 * value; code that must tell them apart looks at how far the index moved, one byte or three.
 */
#include "os/core/utf16.h"

#include <cstdint>

namespace os {

namespace {

constexpr char32_t Replacement = 0xFFFD;

size_t unitsOf(char32_t c)
{
    return c >= 0x10000 ? 2 : 1;
}

}

char32_t decodeUTF8(std::string_view text, size_t& i)
{
    unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    size_t length = 0;
    // Other leads keep length 0: 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only
    // begin overlong forms, and those above 0xF4 would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (length == 0 || i + length > text.size()) {
        ++i;
        return Replacement;
    }
    // Strips the length marker from the lead: for length 3 the mask is 0x0F, so 0xE2 leaves 2.
    char32_t value = lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            // Moves past the lead alone, so the byte that broke the sequence is decoded afresh: E2
            // 41 gives U+FFFD, then "A".
            ++i;
            return Replacement;
        }
        value = (value << 6) | (next & 0x3F);
    }
    // Two-byte forms need no check here, since leads start at 0xC2 and give at least 0x80.
    bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    if (overlong || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++i;
        return Replacement;
    }
    i += length;
    return value;
}

void appendUTF8(std::string& out, char32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = Replacement;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

size_t utf16Length(std::string_view utf8)
{
    size_t units = 0;
    for (size_t i = 0; i < utf8.size();)
        units += unitsOf(decodeUTF8(utf8, i));
    return units;
}

std::string utf16Substring(std::string_view utf8, size_t from, size_t count)
{
    std::string out;
    size_t unit = 0;
    // Saturates instead of wrapping, so a huge count means "to the end".
    size_t end = count > SIZE_MAX - from ? SIZE_MAX : from + count;
    for (size_t i = 0; i < utf8.size() && unit < end;) {
        size_t start = i;
        char32_t c = decodeUTF8(utf8, i);
        size_t next = unit + unitsOf(c);
        // Takes a character only if all its units lie in the range. For a pair at unit 0, a count
        // of 1 fails because next is 2, and a start at 1 fails because unit is 0.
        if (unit >= from && next <= end) {
            // An invalid byte is written as U+FFFD to keep the result valid; other characters are
            // copied as their own bytes.
            if (c == Replacement && i - start == 1 && static_cast<unsigned char>(utf8[start]) >= 0x80)
                appendUTF8(out, c);
            else
                out.append(utf8.substr(start, i - start));
        }
        unit = next;
    }
    return out;
}

std::string utf16Prefix(std::string_view utf8, size_t units)
{
    return utf16Substring(utf8, 0, units);
}

std::u16string toUTF16(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input, as no character takes more UTF-16 units than UTF-8 bytes.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c = decodeUTF8(utf8, i);
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give
            // DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string fromUTF16(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        // Joins a high surrogate only with a low one right after it; an unpaired one goes on to
        // appendUTF8, which replaces it.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        appendUTF8(out, c);
    }
    return out;
}

bool isValidUTF8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        if (decodeUTF8(text, i) == Replacement && !(i - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD"))
            return false;
    }
    return true;
}

}
