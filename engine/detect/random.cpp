#include "engine/detect/random.h"

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace engine {

namespace {

// Low 32 bits: the seed; bit 32: a fixed clock seed is set.
constexpr uint64_t kClockSeedFixed = uint64_t{1} << 32;
constexpr uint32_t kLow16 = 0xFFFF;
constexpr float kLow16Max = 65535.0f;

std::atomic<uint64_t> g_fixedClockSeed{0};

// The sequence's state: 128 bytes make the C library's generator the one
// behind rand().
struct Sequence {
    std::mutex lock;
    char state[128] = {};
    random_data data = {};

    Sequence() { seed(1); }
    void seed(uint32_t value)
    {
        data = {};
        initstate_r(value, state, sizeof state, &data);
    }
    int32_t next()
    {
        int32_t value = 0;
        random_r(&data, &value);
        return value;
    }
};

Sequence& sequence()
{
    static Sequence s;
    return s;
}

} // namespace

int32_t engineRand()
{
    Sequence& s = sequence();
    const std::lock_guard guard(s.lock);
    return s.next();
}

void engineRandFill(int32_t* out, size_t n)
{
    Sequence& s = sequence();
    const std::lock_guard guard(s.lock);
    for (size_t i = 0; i < n; ++i)
        out[i] = s.next();
}

void engineSeed(uint32_t seed)
{
    Sequence& s = sequence();
    const std::lock_guard guard(s.lock);
    s.seed(seed);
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
    return unitOfDraw(engineRand());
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
