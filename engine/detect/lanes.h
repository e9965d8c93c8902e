#pragma once

#include <cstdint>
#include <cstring>

// Four-lane vectors for the engine's hot loops, on the compiler's vector
// extensions: SSE2 on x86-64, NEON on ARM, plain code elsewhere. Each lane
// does exactly the scalar operation (no fused multiply-add, no reordering),
// so a loop rewritten over lanes gives the same bits as the scalar loop.
//
// On x86-64 the hottest loops also have wider forms, eight lanes for
// processors with AVX2 and sixteen for AVX-512, compiled for those alone and
// chosen at run time; they give the same bits as the four-lane form. The
// engine is built without contracting a multiply and an add into one
// rounding, so no form can fuse them.
#if defined(__x86_64__) && defined(__GNUC__)
#define VESPERINE_WIDE_LANES 1
// A function built twice, for AVX2 and for any x86-64, the loader choosing
// one; eight-float and four-double vectors then fill whole registers.
#define VESPERINE_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
// The code between a BEGIN and VESPERINE_TARGET_END is built for AVX2 or
// AVX-512 alone, named as each compiler reads it.
#if defined(__clang__)
#define VESPERINE_TARGET_AVX2_BEGIN                                                                                    \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define VESPERINE_TARGET_AVX512_BEGIN                                                                                  \
    _Pragma(                                                                                                           \
        "clang attribute push(__attribute__((target(\"avx512f,avx512dq,avx512bw,avx512vl\"))), apply_to = function)")
#define VESPERINE_TARGET_END _Pragma("clang attribute pop")
#else
#define VESPERINE_TARGET_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define VESPERINE_TARGET_AVX512_BEGIN                                                                                  \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512dq,avx512bw,avx512vl\")")
#define VESPERINE_TARGET_END _Pragma("GCC pop_options")
#endif
#else
#define VESPERINE_WIDE_LANES 0
#define VESPERINE_AVX2_CLONES
#endif

namespace engine {

// The widest lanes the forms chosen at run time use: 16 where the processor
// has AVX-512, 8 where it has AVX2, else 4; never more than limitLaneWidth's.
int32_t laneWidth();

// The widest lanes laneWidth may give (16 unless limited), so that tests
// check each of those forms on one machine.
void limitLaneWidth(int32_t widest);

using Floats4 = float __attribute__((vector_size(16)));
using Ints4 = int32_t __attribute__((vector_size(16)));
constexpr int32_t kLaneCount = 4;

inline Floats4 loadFloats4(const float* p)
{
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Ints4 loadInts4(const int32_t* p)
{
    Ints4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void storeFloats4(float* p, Floats4 v)
{
    std::memcpy(p, &v, sizeof v);
}

inline void storeInts4(int32_t* p, Ints4 v)
{
    std::memcpy(p, &v, sizeof v);
}

inline Floats4 splat4(float v)
{
    return Floats4{v, v, v, v};
}

inline Ints4 splatInts4(int32_t v)
{
    return Ints4{v, v, v, v};
}

// Truncation toward zero of values that fit an int32.
inline Ints4 truncToInts4(Floats4 v)
{
    return __builtin_convertvector(v, Ints4);
}

inline Floats4 toFloats4(Ints4 v)
{
    return __builtin_convertvector(v, Floats4);
}

// std::clamp in every lane: lo below lo, hi above hi, else v (NaN stays).
inline Floats4 clamp4(Floats4 v, float lo, float hi)
{
    return v < lo ? splat4(lo) : (hi < v ? splat4(hi) : v);
}

inline Ints4 clampInts4(Ints4 v, int32_t lo, int32_t hi)
{
    return v < lo ? splatInts4(lo) : (hi < v ? splatInts4(hi) : v);
}

// trunc(v) limited to 0..last: NaN and values not above 0 give 0, values at
// or above last give last.
inline Ints4 truncClamped4(Floats4 v, float last)
{
    const Floats4 low = v > 0.0f ? v : splat4(0.0f);
    return truncToInts4(low < last ? low : splat4(last));
}

} // namespace engine
