#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text scanning shared by the feed classes. It reads numbers the way the
// feed formats write them: always with "." as the decimal point, whatever
// the process's locale, after skipping white space and line breaks (any
// Unicode White_Space character, as the scanners of the protocol do).

namespace feed_text {

bool isWhitespaceOrNewline(char32_t c);

// `text` without white space and line breaks at either end.
std::string_view trimWhitespaceAndNewlines(std::string_view text);
bool isBlank(std::string_view text);

// The position of the first character at or after `pos` that is not white
// space or a line break.
size_t skipWhitespace(std::string_view text, size_t pos);

enum class Scan {
    None,     // no number there; `pos` is unchanged
    Value,    // `value` holds the number; `pos` is past it
    Overflow, // digits were there but do not fit 64 bits; `pos` is past them
};

// An optional sign and decimal digits, after white space.
Scan scanInteger(std::string_view text, size_t& pos, int64_t& value);

// A decimal number after white space: [+-]digits[.digits][(e|E)[+-]digits],
// either side of the point may be empty (not both). Magnitudes beyond the
// double range give infinity, as the C library's conversion does. nullopt
// (and `pos` unchanged) when no number is there.
std::optional<double> scanDouble(std::string_view text, size_t& pos);

// The integer at the start of `text` (after white space; text after it is
// ignored), as number objects read it: 0 when there are no digits; nullopt
// when the digits do not fit 64 bits, so that hostile counts read as absent.
std::optional<int64_t> leadingInteger(std::string_view text);
// The same limited to 32 bits: nullopt beyond its range.
std::optional<int32_t> leadingInteger32(std::string_view text);
// The number at the start of `text`, or 0 when there is none.
double leadingDouble(std::string_view text);

// The fewest digits that read back as the same double, in plain notation
// without a fraction for integral values ("12", "12.5", "-0.001"); "inf",
// "-inf" and "nan" for the special values.
std::string numberText(double value);
std::string numberText(int64_t value);

bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWith(std::string_view text, std::string_view prefix);

}
