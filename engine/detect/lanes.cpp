/*
 * Picks the lane width for the hot loops: the processor is probed once, and laneWidth returns the
 * smaller of that result and an adjustable limit.
 */
#include "engine/detect/lanes.h"

#include <algorithm>
#include <atomic>

namespace engine {
namespace {

std::atomic<int32_t> laneLimit{16};

int32_t processorLaneWidth()
{
#if VESPERINE_WIDE_LANES
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl"))
        return 16;
    if (__builtin_cpu_supports("avx2"))
        return 8;
#endif
    return kLaneCount;
}

} // namespace

int32_t laneWidth()
{
    // Probed on the first call and kept; the limit is read afresh, so a later limitLaneWidth still
    // takes effect.
    static const int32_t widest = processorLaneWidth();
    return std::min(widest, laneLimit.load(std::memory_order_relaxed));
}

void limitLaneWidth(int32_t widest)
{
    laneLimit.store(widest, std::memory_order_relaxed);
}

} // namespace engine
