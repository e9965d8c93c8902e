#pragma once

#include <cstdint>

// Per-pixel helpers shared by the engine image library.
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

// Per byte lane (a + b + c + d) >> 2 of four packed 32-bit pixels. Two lanes
// are added at a time in 16-bit fields, so no channel carries into another.
inline uint32_t averageOf4(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    constexpr uint32_t kEvenLanes = 0x00FF00FF;
    const uint32_t even = (a & kEvenLanes) + (b & kEvenLanes) + (c & kEvenLanes) + (d & kEvenLanes);
    const uint32_t odd =
        ((a >> 8) & kEvenLanes) + ((b >> 8) & kEvenLanes) + ((c >> 8) & kEvenLanes) + ((d >> 8) & kEvenLanes);
    return ((even >> 2) & kEvenLanes) | (((odd >> 2) & kEvenLanes) << 8);
}

} // namespace engine
