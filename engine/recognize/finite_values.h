#pragma once

#include <cmath>
#include <cstdint>

namespace engine {

// Whether values[0 .. n) are all finite: the stages check the points they
// are given before dividing by distances between them.
inline bool allFinite(const float* values, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

} // namespace engine
