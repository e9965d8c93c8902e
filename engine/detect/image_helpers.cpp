/*
 * Inserts into ranked lists held in parallel arrays, evaluates a sine easing curve and fills or
 * copies buffers, with a count of zero or less doing nothing throughout.
 */
#include "engine/detect/image_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfTurnDegrees = 180.0f;
constexpr float kQuarterTurnDegrees = 90.0f;

} // namespace

void insertTopScore(int32_t n, float* scores, float score, int32_t* identifiers, int32_t identifier)
{
    int32_t at = 0;
    // Negating < instead of writing >= sends a NaN score past every entry, so it is never
    // inserted.
    while (at < n && !(scores[at] < score))
        ++at;
    if (at >= n)
        return;
    // Runs from the back so that each entry is read before it is overwritten.
    for (int32_t i = n - 1; i > at; --i) {
        scores[i] = scores[i - 1];
        identifiers[i] = identifiers[i - 1];
    }
    scores[at] = score;
    identifiers[at] = identifier;
}

float sineEase(float x)
{
    x = std::clamp(x, 0.0f, 1.0f);
    return 0.5f + 0.5f * std::sin((x * kHalfTurnDegrees - kQuarterTurnDegrees) * kPi / kHalfTurnDegrees);
}

void fillInts(int32_t value, int32_t* destination, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        destination[i] = value;
}

void copyBytes(const void* source, void* destination, int32_t n)
{
    // A negative n would turn into a huge size_t in the cast.
    if (n > 0)
        std::memmove(destination, source, static_cast<size_t>(n));
}

void copyBytes2(const void* source, void* destination, int32_t n)
{
    copyBytes(source, destination, n);
}

void fillBytes(uint8_t value, void* destination, int32_t n)
{
    if (n > 0)
        std::memset(destination, value, static_cast<size_t>(n));
}

void setBytes(void* destination, uint8_t value, int32_t n)
{
    fillBytes(value, destination, n);
}

} // namespace engine
