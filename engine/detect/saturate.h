#pragma once

#include <cstdint>

namespace engine {

// trunc(v) limited to 0..255, the engine's float-to-byte conversion; NaN
// gives 0, so a non-finite value never reaches a byte.
inline uint8_t truncToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<uint8_t>(v);
}

} // namespace engine
