/*
 * Converts decimal numbers to and from text, doubles and integers, and orders them, without
 * rounding the stored value. Text, integers and doubles all enter through parse(), which brings
 * each value to one form: digits without outer zeros, times a power of ten. The defaulted
 * equality, toString() and the ordering depend on that form, because the same number then has just
 * one representation.
 */
#include "os/core/Decimal.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace os {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}

// Collects the digits as if there were no point, then corrects the exponent. "12.50e1" gives
// digits 1250 with exponent 1 - 2 = -1; dropping the trailing zero leaves 125 with exponent 0.
// Signs and digits must fill the whole text, so spaces or trailing characters give nullopt.
std::optional<Decimal> Decimal::parse(std::string_view text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    std::string digits;
    size_t integerStart = i;
    while (i < text.size() && isDigit(text[i]))
        digits.push_back(text[i++]);
    size_t integerDigits = i - integerStart;
    size_t fractionDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            digits.push_back(text[i++]);
            ++fractionDigits;
        }
    }
    if (integerDigits + fractionDigits == 0)
        return std::nullopt;

    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (i == text.size() || !isDigit(text[i]))
            return std::nullopt;
        while (i < text.size() && isDigit(text[i])) {
            // Digits beyond this bound are consumed but not added, so a long exponent cannot
            // overflow the integer.
            if (exponent < 1000000)
                exponent = exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;

    exponent -= static_cast<int64_t>(fractionDigits);
    size_t first = digits.find_first_not_of('0');
    // Zero loses its sign and exponent, so "-0" and "0e9" equal "0".
    if (first == std::string::npos)
        return Decimal{};
    digits.erase(0, first);
    size_t last = digits.find_last_not_of('0');
    exponent += static_cast<int64_t>(digits.size() - last - 1);
    digits.erase(last + 1);

    // The magnitude is the position of the decimal point counted from the first digit: 125 with
    // exponent -1 is 12.5 and has magnitude 2. Limits are checked after the zeros are dropped, so
    // a 1 followed by 399 zeros passes with a single digit, while one more zero gives magnitude
    // 401 and fails.
    int64_t magnitude = exponent + static_cast<int64_t>(digits.size());
    if (digits.size() > static_cast<size_t>(MaxDigits) || magnitude > MaxExponent || magnitude < -MaxExponent)
        return std::nullopt;

    Decimal result;
    result.m_negative = negative;
    result.m_digits = std::move(digits);
    result.m_exponent = static_cast<int>(exponent);
    return result;
}

Decimal Decimal::fromInteger(int64_t value)
{
    // An int64 has at most 19 digits, well within the limits, so the optional holds a value.
    return *parse(std::to_string(value));
}

std::optional<Decimal> Decimal::fromDouble(double value)
{
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return std::nullopt;
    // Infinities and NaN are written as words without leading digits, which parse() rejects; that
    // is how they become nullopt.
    return parse(std::string_view(buffer, static_cast<size_t>(end - buffer)));
}

std::string Decimal::toString() const
{
    if (isZero())
        return "0";
    std::string text = m_negative ? "-" : "";
    int length = static_cast<int>(m_digits.size());
    // Three layouts, shown for digits 125: exponent 1 appends a zero ("1250"), exponent -1 puts
    // the point inside the digits ("12.5"), and exponent -4 needs 4 - 3 = 1 zero after the point
    // ("0.0125").
    if (m_exponent >= 0) {
        text += m_digits;
        text.append(static_cast<size_t>(m_exponent), '0');
    } else if (-m_exponent < length) {
        text.append(m_digits, 0, static_cast<size_t>(length + m_exponent));
        text += '.';
        text.append(m_digits, static_cast<size_t>(length + m_exponent));
    } else {
        text += "0.";
        text.append(static_cast<size_t>(-m_exponent - length), '0');
        text += m_digits;
    }
    return text;
}

double Decimal::toDouble() const
{
    if (isZero())
        return m_negative ? -0.0 : 0.0;
    // Reads the value back from a form such as "125e-1", so the rounding to a double happens once,
    // in from_chars, and does not depend on the locale.
    std::string text = (m_negative ? "-" : "") + m_digits + "e" + std::to_string(m_exponent);
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone on overflow and underflow.
        bool overflow = m_exponent > 0;
        value = overflow ? std::numeric_limits<double>::infinity() : 0.0;
        if (m_negative)
            value = -value;
    }
    return value;
}

int64_t Decimal::toInteger() const
{
    // The limit is 2^63, one more than the largest int64 and exactly the size of the smallest, so
    // both signs can share it.
    constexpr __int128 limit = static_cast<__int128>(std::numeric_limits<int64_t>::max()) + 1;
    // The number of stored digits left of the point: 125 with exponent -1 keeps 2 and gives 12. It
    // is zero or negative for values below one in size, and then the loop does not run and the
    // result is 0.
    int kept = static_cast<int>(m_digits.size()) + (m_exponent < 0 ? m_exponent : 0);
    __int128 magnitude = 0;
    bool saturated = false;
    for (int i = 0; i < kept + (m_exponent > 0 ? m_exponent : 0); ++i) {
        int digit = i < static_cast<int>(m_digits.size()) ? m_digits[static_cast<size_t>(i)] - '0' : 0;
        magnitude = magnitude * 10 + digit;
        // Stopping at the first excess keeps the 128-bit value from overflowing on numbers with
        // hundreds of digits.
        if (magnitude > limit) {
            saturated = true;
            break;
        }
    }
    if (m_negative)
        return saturated || magnitude >= limit ? std::numeric_limits<int64_t>::min() : static_cast<int64_t>(-magnitude);
    return saturated || magnitude >= limit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(magnitude);
}

std::strong_ordering Decimal::operator<=>(const Decimal& other) const
{
    int sign = isZero() ? 0 : (m_negative ? -1 : 1);
    int otherSign = other.isZero() ? 0 : (other.m_negative ? -1 : 1);
    if (sign != otherSign)
        return sign <=> otherSign;
    if (sign == 0)
        return std::strong_ordering::equal;

    // Same sign: compare magnitudes, then flip for negatives.
    std::strong_ordering magnitude = std::strong_ordering::equal;
    // With no leading zeros, the number with more places before the point is larger: 12.5 has
    // order 2 and beats 9 with order 1. On equal orders the digits line up from the left, and
    // missing ones count as 0, so 12 against 12.5 is decided by 0 against 5.
    int order = static_cast<int>(m_digits.size()) + m_exponent;
    int otherOrder = static_cast<int>(other.m_digits.size()) + other.m_exponent;
    if (order != otherOrder) {
        magnitude = order <=> otherOrder;
    } else {
        size_t length = std::max(m_digits.size(), other.m_digits.size());
        for (size_t i = 0; i < length && magnitude == std::strong_ordering::equal; ++i) {
            char a = i < m_digits.size() ? m_digits[i] : '0';
            char b = i < other.m_digits.size() ? other.m_digits[i] : '0';
            magnitude = a <=> b;
        }
    }
    // Comparing 0 with the ordering reverses it: 5 is greater than 3, so -5 is less than -3.
    if (sign < 0)
        return 0 <=> magnitude;
    return magnitude;
}

}
