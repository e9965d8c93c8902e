#include "engine/detect/random.h"

#include <atomic>
#include <cstdlib>
#include <ctime>

namespace engine {

namespace {

// Low 32 bits: the seed; bit 32: a fixed clock seed is set.
constexpr uint64_t kClockSeedFixed = uint64_t{1} << 32;
constexpr uint32_t kLow16 = 0xFFFF;
constexpr float kLow16Max = 65535.0f;

std::atomic<uint64_t> g_fixedClockSeed{0};

} // namespace

int32_t engineRand()
{
    return std::rand();
}

void engineSeed(uint32_t seed)
{
    std::srand(seed);
}

void engineSeedFromClock()
{
    uint64_t fixed = g_fixedClockSeed.load(std::memory_order_relaxed);
    if (fixed & kClockSeedFixed) {
        engineSeed(static_cast<uint32_t>(fixed));
        return;
    }
    engineSeed(static_cast<uint32_t>(std::time(nullptr)));
}

void engineFixClockSeed(std::optional<uint32_t> seed)
{
    g_fixedClockSeed.store(seed ? (kClockSeedFixed | *seed) : 0, std::memory_order_relaxed);
}

float randSigned()
{
    return (static_cast<float>(engineRand() & kLow16) / kLow16Max - 0.5f) * 2.0f;
}

float randUnit()
{
    return static_cast<float>(engineRand() & kLow16) / kLow16Max;
}

int32_t randInt()
{
    return engineRand();
}

void seedRand(uint32_t seed)
{
    engineSeed(seed);
}

} // namespace engine
