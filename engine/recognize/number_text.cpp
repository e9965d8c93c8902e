/*
 * Turns text into floats one token at a time, working by length so that the text needs no
 * terminating zero.
 */
#include "engine/recognize/number_text.h"

#include <charconv>
#include <cmath>

namespace engine {
namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

int32_t parseNumbers(const char* text, size_t length, float* out, int32_t count)
{
    const char* p = text;
    const char* end = text + length;
    int32_t n = 0;
    while (n < count) {
        while (p < end && isSpace(*p))
            ++p;
        if (p == end)
            return n;
        const char* token = p;
        while (p < end && !isSpace(*p))
            ++p;
        const char* first = token;
        // std::from_chars rejects a leading plus; a lone one is kept and fails.
        if (*first == '+' && first + 1 < p)
            ++first;
        float value = 0.0f;
        const auto [last, error] = std::from_chars(first, p, value);
        // Trailing characters, as in 1.5x, and inf or nan fail too.
        if (error != std::errc() || last != p || !std::isfinite(value))
            return -1 - n;
        out[n++] = value;
    }
    return n;
}

} // namespace engine
