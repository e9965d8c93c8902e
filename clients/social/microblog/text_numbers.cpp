/*
 * Reads a leading integer from text with one template for both widths, clamping to the type's
 * limits instead of overflowing.
 */
#include "clients/social/microblog/text_numbers.h"

#include <limits>

namespace microblog {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

template<class Integer>
Integer leadingNumber(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // Accumulated as a negative number, whose range is the larger one.
    constexpr Integer lowest = std::numeric_limits<Integer>::min();
    Integer value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        Integer digit = text[i] - '0';
        // Tests before multiplying, as signed overflow is undefined. For 32 bits at -214748364, a
        // digit 8 still fits exactly, while 9 gives the bound -214748363 and clamps.
        if (value < (lowest + digit) / 10)
            return negative ? lowest : std::numeric_limits<Integer>::max();
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The lowest value has no positive counterpart, so "2147483648" read as 32 bits gives
    // 2147483647.
    return value == lowest ? std::numeric_limits<Integer>::max() : -value;
}

}

int32_t intValue(std::string_view text)
{
    return leadingNumber<int32_t>(text);
}

int64_t longLongValue(std::string_view text)
{
    return leadingNumber<int64_t>(text);
}

}
