#include "engine/detect/lanes.h"

#include <atomic>

namespace engine {
namespace {

std::atomic<bool> wideLanesAllowed{true};

bool processorHasWideLanes()
{
#if VESPERINE_WIDE_LANES
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

} // namespace

bool wideLanesAvailable()
{
    static const bool present = processorHasWideLanes();
    return present && wideLanesAllowed.load(std::memory_order_relaxed);
}

void allowWideLanes(bool allowed)
{
    wideLanesAllowed.store(allowed, std::memory_order_relaxed);
}

} // namespace engine
