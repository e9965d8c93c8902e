/*
 * Scans and formats text without regard to the process locale. The scanners step over white space
 * by decoding whole UTF-8 characters, find the end of the number by looking at ASCII digits, and
 * move the caller's position only once a number has been found, so a caller can try another
 * reading at the same place. The leading functions wrap those scanners with a position of their
 * own and turn failures into 0 or nullopt. The functions work on views and keep no state apart
 * from one cached C locale.
 */
#include "clients/feed/feed_text.h"

#include "os/core/Decimal.h"
#include "os/core/utf16.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace feed_text {

// Takes a decoded code point, not a byte: 0xA0 is a no-break space here, but as a byte it can also
// be the tail of another character, such as "à", which is C3 A0 in UTF-8.
bool isWhitespaceOrNewline(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
        (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

size_t skipWhitespace(std::string_view text, size_t pos)
{
    while (pos < text.size()) {
        // Decoding advances `next`, and `pos` follows only when the character was white space, so
        // the returned position is the start of the first other character and not somewhere past
        // it.
        size_t next = pos;
        if (!isWhitespaceOrNewline(os::decodeUTF8(text, next)))
            break;
        pos = next;
    }
    return pos;
}

std::string_view trimWhitespaceAndNewlines(std::string_view text)
{
    size_t start = skipWhitespace(text, 0);
    size_t end = start;
    // Goes forward because UTF-8 is decoded from the first byte of a character. `end` moves past
    // each character that is not white space, so inner spaces stay and a trailing run is dropped:
    // for "  a b  " start is 2, end becomes 3 and then 5, and the result is "a b". Text of white
    // space alone leaves end equal to start and gives an empty view. The result points into
    // `text`, whose storage must outlive it.
    for (size_t at = start; at < text.size();) {
        if (!isWhitespaceOrNewline(os::decodeUTF8(text, at)))
            end = at;
    }
    return text.substr(start, end - start);
}

bool isBlank(std::string_view text)
{
    return trimWhitespaceAndNewlines(text).empty();
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns `pos` itself when no digit is there; the callers compare the two to tell an empty run of
// digits from a real one.
size_t digitsFrom(std::string_view text, size_t pos)
{
    while (pos < text.size() && isDigit(text[pos]))
        ++pos;
    return pos;
}

locale_t cLocale()
{
    // Created on first use and kept for the life of the process, so that a conversion does not
    // build a locale each time.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

}

Scan scanInteger(std::string_view text, size_t& pos, int64_t& value)
{
    size_t at = skipWhitespace(text, pos);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    size_t end = digitsFrom(text, at);
    // A sign without digits is no number. Since `pos` has not been written yet, the skipped white
    // space and the sign remain for the caller.
    if (end == at)
        return Scan::None;
    uint64_t magnitude = 0;
    bool overflow = false;
    for (size_t k = at; k < end; ++k) {
        unsigned digit = static_cast<unsigned>(text[k] - '0');
        // The test comes before the multiplication, so the unsigned value never wraps. With
        // 1844674407370955161 gathered so far, a next digit 5 still fits, as (max - 5) / 10 is
        // that same number; a next digit 6 makes the bound one lower and sets the flag. Once set,
        // the flag stays set whatever digits follow.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    // The negative side reaches one further than the positive: "-9223372036854775808" is a value,
    // while the same digits without the sign are an overflow.
    uint64_t limit =
        negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1 : uint64_t(std::numeric_limits<int64_t>::max());
    // Set before the overflow check, so that a caller can go on after digits that do not fit.
    // `value` is left as it was in that case.
    pos = end;
    if (overflow || magnitude > limit)
        return Scan::Overflow;
    // The negation is done on the unsigned number, where it is defined for the whole range.
    // Negating a signed value would not work for a magnitude of 2^63, which has no positive
    // int64_t.
    value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return Scan::Value;
}

std::optional<double> scanDouble(std::string_view text, size_t& pos)
{
    size_t start = skipWhitespace(text, pos);
    size_t at = start;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    size_t integerEnd = digitsFrom(text, at);
    size_t end = integerEnd;
    if (end < text.size() && text[end] == '.')
        end = digitsFrom(text, end + 1);
    // Refuses text with no digit on either side of the point. For "." integerEnd is 0 and end is
    // 1, which gives nullopt; for ".5" end is 2 and the scan goes on. A lone sign stops here too,
    // as end and integerEnd are then equal.
    if (integerEnd == at && end <= integerEnd + 1)
        return std::nullopt;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        size_t exponentEnd = digitsFrom(text, exponent);
        // An "e" counts as an exponent only when digits follow it. "12em" is read as 12 and leaves
        // the position at the "e", so a unit or word after the number is still there for the
        // caller.
        if (exponentEnd > exponent)
            end = exponentEnd;
    }
    // The copy gives strtod_l the closing zero byte that a view lacks, and holds it to the
    // characters accepted above. For "0x10" only "0" is copied, so the text is not read as a
    // hexadecimal number.
    std::string number(text.substr(start, end - start));
    pos = end;
    // The C locale fixes the decimal point as "."; under a process locale that uses a comma, plain
    // strtod would stop at the point and read "12.5" as 12.
    return strtod_l(number.c_str(), nullptr, cLocale());
}

std::optional<int64_t> leadingInteger(std::string_view text)
{
    size_t pos = 0;
    int64_t value = 0;
    Scan scan = scanInteger(text, pos, value);
    if (scan == Scan::Overflow)
        return std::nullopt;
    return scan == Scan::Value ? value : 0;
}

std::optional<int32_t> leadingInteger32(std::string_view text)
{
    auto value = leadingInteger(text);
    // The range is checked while the number is still 64 bits wide, so the cast below cannot change
    // it: "2147483647" passes and "2147483648" gives nullopt.
    if (!value || *value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(*value);
}

double leadingDouble(std::string_view text)
{
    size_t pos = 0;
    return scanDouble(text, pos).value_or(0.0);
}

std::string numberText(double value)
{
    // NaN and the infinities are answered first, so only finite numbers go to the decimal
    // conversion, whose result is dereferenced directly.
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    return os::Decimal::fromDouble(value)->toString();
}

std::string numberText(int64_t value)
{
    return std::to_string(value);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        // Only the ASCII letters are folded, by adding 32 ('A' is 65, 'a' is 97). Bytes of other
        // characters are compared as they are, so "É" and "é" count as different, and the locale
        // has no say.
        char x = a[k] >= 'A' && a[k] <= 'Z' ? char(a[k] + 32) : a[k];
        char y = b[k] >= 'A' && b[k] <= 'Z' ? char(b[k] + 32) : b[k];
        if (x != y)
            return false;
    }
    return true;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    // substr cuts the length to what the text has, so a text shorter than the prefix compares
    // unequal and is not read past its end. An empty prefix matches any text.
    return text.substr(0, prefix.size()) == prefix;
}

}
