#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// An exact decimal number: the value of a number's text kept without
// rounding ("0.1" stays one tenth, "12345678901234567890123" keeps every
// digit). Numbers read from JSON are decimals.
//
// Held as sign, significant digits and a power of ten. At most MaxDigits
// significant digits and a magnitude below 10^MaxExponent are accepted, so
// hostile input cannot make the text form explode.
class Decimal {
public:
    static constexpr int MaxDigits = 400;
    static constexpr int MaxExponent = 400;

    Decimal() = default; // zero

    // Accepts [+-]digits[.digits][(e|E)[+-]digits] (either side of the point
    // may be empty, not both), always with "." as the decimal point.
    // Returns nullopt for anything else or a number out of range.
    static std::optional<Decimal> parse(std::string_view text);
    static Decimal fromInteger(int64_t value);
    // The shortest decimal that reads back as `value`; nullopt for NaN and
    // infinities.
    static std::optional<Decimal> fromDouble(double value);

    // Plain notation without exponent and without trailing zeros:
    // "12.5", "-0.001", "1000", "0".
    std::string toString() const;
    // Nearest double.
    double toDouble() const;
    // Truncated toward zero, clamped to the int64 range.
    int64_t toInteger() const;

    bool isZero() const { return m_digits.empty(); }
    bool isNegative() const { return m_negative; }
    bool isInteger() const { return m_exponent >= 0; }

    bool operator==(const Decimal&) const = default;
    std::strong_ordering operator<=>(const Decimal& other) const;

private:
    bool m_negative = false;
    std::string m_digits; // no leading or trailing zeros; empty for zero
    int m_exponent = 0;   // value = digits x 10^exponent
};

}
