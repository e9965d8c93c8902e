#pragma once

#include "engine/detect/cascade.h"

#include <cstdint>

// How a cascade reads one window of an integral image: the block sums behind
// a feature, the feature value and the look-up-table bin it falls in. The
// scanners (cascade.cpp) and the tools that train classifiers share these, so
// a trained learner sees exactly the values a scan computes.
namespace engine {

// Block size, row stride of `size` rows and 1 / block area of one scale.
struct BlockGeometry {
    int32_t size;
    int32_t rows; // size * image width
    float inverseArea;
};

inline BlockGeometry blockGeometry(const ScanScale& sc, int32_t imageWidth)
{
    return {sc.blockSize, sc.blockSize * imageWidth, static_cast<float>(1.0 / sc.blockArea)};
}

// Offset, from a window's top-left integral value, of the integral value just
// above and left of the block whose top-left pixel is the scaled point (x, y).
inline int32_t blockOffset(int32_t x, int32_t y, int32_t imageWidth)
{
    return (y - 1) * imageWidth + (x - 1);
}

// Sum of the block whose top-left pixel lies one column and one row after p.
// Integral values are summed modulo 2^32, which leaves every block sum exact
// even when the image total does not fit 32 bits.
inline int32_t blockSum(const int32_t* p, const BlockGeometry& b)
{
    const uint32_t sum = static_cast<uint32_t>(p[b.rows + b.size]) - static_cast<uint32_t>(p[b.size]) -
        static_cast<uint32_t>(p[b.rows]) + static_cast<uint32_t>(p[0]);
    return static_cast<int32_t>(sum);
}

// Feature value of two block sums: the difference of the blocks' mean gray
// levels, truncated.
inline int32_t meanDifference(int32_t difference, const BlockGeometry& b)
{
    return static_cast<int32_t>(static_cast<float>(difference) * b.inverseArea);
}

// Table bin of feature value v for a look-up-table learner of range H and
// shift: v clamped to [1 - H, H - 1], then (H + v) >> shift.
inline int32_t lookupBin(int32_t v, int32_t range, int32_t shift)
{
    const int32_t q = v <= -range ? 1 - range : (v >= range ? range - 1 : v);
    return (range + q) >> shift;
}

} // namespace engine
