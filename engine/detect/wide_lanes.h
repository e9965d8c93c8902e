#pragma once

// Eight- and sixteen-lane vectors for the loops that have forms for AVX2 and
// AVX-512 (lanes.h), with the gathers and loads those forms share. Every
// function here is built for its instruction set alone: call it only from
// code built for the same set, chosen at run time by laneWidth().

#include "engine/detect/lanes.h"

#if VESPERINE_WIDE_LANES
#include <immintrin.h>

#include <array>
#include <bit>
#include <cstring>

namespace engine {

VESPERINE_TARGET_AVX2_BEGIN
namespace wide8 {

using LaneFloats = float __attribute__((vector_size(32)));
using LaneInts = int32_t __attribute__((vector_size(32)));
constexpr int32_t kLanes = 8;

// The 32-bit little-endian word at base + offset (bytes) in every lane.
inline LaneInts gatherWords(const uint8_t* base, LaneInts offsets)
{
    return reinterpret_cast<LaneInts>(
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), reinterpret_cast<__m256i>(offsets), 1));
}

// kLanes (x, y) pairs from p as their x and their y lanes.
inline void loadPairs(const float* p, LaneFloats& x, LaneFloats& y)
{
    LaneFloats a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + kLanes, sizeof b);
    x = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
    y = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
}

// x and y as kLanes (x, y) pairs at p, the inverse of loadPairs.
inline void storePairs(float* p, LaneFloats x, LaneFloats y)
{
    const LaneFloats a = __builtin_shufflevector(x, y, 0, 8, 1, 9, 2, 10, 3, 11);
    const LaneFloats b = __builtin_shufflevector(x, y, 4, 12, 5, 13, 6, 14, 7, 15);
    std::memcpy(p, &a, sizeof a);
    std::memcpy(p + kLanes, &b, sizeof b);
}

// table[index] in every lane; index 0 to kLanes - 1.
inline LaneFloats permuteLanes(LaneFloats table, LaneInts index)
{
    return reinterpret_cast<LaneFloats>(
        _mm256_permutevar8x32_ps(reinterpret_cast<__m256>(table), reinterpret_cast<__m256i>(index)));
}

// One bit per lane where a and b differ, lane 0 the lowest.
inline uint32_t differingLanes(LaneInts a, LaneInts b)
{
    return static_cast<uint32_t>(_mm256_movemask_ps(reinterpret_cast<__m256>(a != b)));
}

// a < b ? a : b and a > b ? a : b in every lane (b where either is not a
// number), one instruction each.
inline LaneFloats minLanes(LaneFloats a, LaneFloats b)
{
    return reinterpret_cast<LaneFloats>(_mm256_min_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
}

inline LaneFloats maxLanes(LaneFloats a, LaneFloats b)
{
    return reinterpret_cast<LaneFloats>(_mm256_max_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
}

// For every mask of 8 lanes, the indexes of its set lanes in order, one a
// byte from the lowest.
constexpr std::array<uint64_t, 256> kSetLaneIndexes = [] {
    std::array<uint64_t, 256> indexes{};
    for (uint32_t mask = 0; mask < 256; ++mask) {
        int32_t n = 0;
        for (uint64_t j = 0; j < 8; ++j) {
            if (mask >> j & 1)
                indexes[mask] |= j << (8 * n++);
        }
    }
    return indexes;
}();

// The lanes of v set in mask, in lane order, written from out on; writes
// kLanes values (those past the kept ones are undefined) and returns how
// many it kept.
inline int32_t appendLanes(int32_t* out, LaneInts v, uint32_t mask)
{
    const __m256i index = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(kSetLaneIndexes[mask])));
    _mm256_storeu_si256(
        reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(reinterpret_cast<__m256i>(v), index));
    return std::popcount(mask);
}

} // namespace wide8
VESPERINE_TARGET_END

VESPERINE_TARGET_AVX512_BEGIN
namespace wide16 {

using LaneFloats = float __attribute__((vector_size(64)));
using LaneInts = int32_t __attribute__((vector_size(64)));
constexpr int32_t kLanes = 16;

inline LaneInts gatherWords(const uint8_t* base, LaneInts offsets)
{
    // The form with a mask and a source leaves nothing undefined.
    return reinterpret_cast<LaneInts>(
        _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, reinterpret_cast<__m512i>(offsets), base, 1));
}

inline void loadPairs(const float* p, LaneFloats& x, LaneFloats& y)
{
    LaneFloats a, b;
    std::memcpy(&a, p, sizeof a);
    std::memcpy(&b, p + kLanes, sizeof b);
    x = __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    y = __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
}

inline void storePairs(float* p, LaneFloats x, LaneFloats y)
{
    const LaneFloats a = __builtin_shufflevector(x, y, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const LaneFloats b = __builtin_shufflevector(x, y, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    std::memcpy(p, &a, sizeof a);
    std::memcpy(p + kLanes, &b, sizeof b);
}

// The forms with a mask of permuteLanes, minLanes and maxLanes leave nothing
// undefined, as gatherWords's.
inline LaneFloats permuteLanes(LaneFloats table, LaneInts index)
{
    return reinterpret_cast<LaneFloats>(
        _mm512_maskz_permutexvar_ps(0xFFFF, reinterpret_cast<__m512i>(index), reinterpret_cast<__m512>(table)));
}

inline uint32_t differingLanes(LaneInts a, LaneInts b)
{
    return _mm512_cmpneq_epi32_mask(reinterpret_cast<__m512i>(a), reinterpret_cast<__m512i>(b));
}

inline LaneFloats minLanes(LaneFloats a, LaneFloats b)
{
    return reinterpret_cast<LaneFloats>(
        _mm512_maskz_min_ps(0xFFFF, reinterpret_cast<__m512>(a), reinterpret_cast<__m512>(b)));
}

inline LaneFloats maxLanes(LaneFloats a, LaneFloats b)
{
    return reinterpret_cast<LaneFloats>(
        _mm512_maskz_max_ps(0xFFFF, reinterpret_cast<__m512>(a), reinterpret_cast<__m512>(b)));
}

// The kept lanes are compressed in a register and stored whole: a
// compressing store is slow on some processors.
inline int32_t appendLanes(int32_t* out, LaneInts v, uint32_t mask)
{
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi32(static_cast<__mmask16>(mask), reinterpret_cast<__m512i>(v)));
    return std::popcount(mask);
}

} // namespace wide16
VESPERINE_TARGET_END

} // namespace engine
#endif
