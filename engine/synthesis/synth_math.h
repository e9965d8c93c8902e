#pragma once

// Float-to-index conversions of the synthesis: a coordinate taken from the
// points can lie anywhere, and converting a float outside the int range is
// undefined, so every conversion saturates.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

// trunc(v) limited to the int32 range; NaN gives 0.
inline int32_t truncToInt32(float v)
{
    if (std::isnan(v))
        return 0;
    // The largest float below 2^31.
    return static_cast<int32_t>(std::clamp(v, -2147483648.0f, 2147483520.0f));
}

// trunc(v) limited to 0 .. n - 1; NaN gives 0.
inline int32_t truncToIndex(float v, int32_t n)
{
    return std::clamp(truncToInt32(v), 0, n - 1);
}

} // namespace engine
