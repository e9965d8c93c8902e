#include "engine/detect/random.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <mutex>

namespace engine {

namespace {

// Low 32 bits: the seed; bit 32: a fixed clock seed is set.
constexpr uint64_t kClockSeedFixed = uint64_t{1} << 32;
constexpr uint32_t kLow16 = 0xFFFF;
constexpr float kLow16Max = 65535.0f;

std::atomic<uint64_t> g_fixedClockSeed{0};

// The sequence: the C library's additive feedback generator with 128
// bytes of state (the one behind rand()), run here so that a run of draws
// is a tight loop instead of a library call per value. Its 31 words obey
// x[k] = x[k - 31] + x[k - 3] (modulo 2^32), and each draw is the new word
// without its lowest bit.
struct Sequence {
    static constexpr int32_t kDegree = 31;
    static constexpr int32_t kSeparation = 3;
    static constexpr int32_t kDiscarded = 10 * kDegree;

    std::mutex lock;
    uint32_t words[kDegree] = {};
    int32_t rear = 0; // the word x[k - 31]; x[k - 3] is kSeparation further

    Sequence() { seed(1); }
    void seed(uint32_t value)
    {
        // The words from the seed (0 counts as 1, taken as a signed 32-bit
        // word) by the minimal standard generator, 16807 x modulo 2^31 - 1
        // in Schrage's form; then ten rounds of draws discarded, as srand()
        // does.
        words[0] = value == 0 ? 1 : value;
        auto word = static_cast<int32_t>(words[0]);
        for (int32_t i = 1; i < kDegree; ++i) {
            const int32_t hi = word / 127773;
            const int32_t lo = word % 127773;
            word = static_cast<int32_t>(int64_t{16807} * lo - int64_t{2836} * hi);
            if (word < 0)
                word += 2147483647;
            words[i] = static_cast<uint32_t>(word);
        }
        rear = 0;
        int32_t discarded[kDiscarded];
        fill(discarded, kDiscarded);
    }
    int32_t next()
    {
        int32_t front = rear + kSeparation;
        if (front >= kDegree)
            front -= kDegree;
        const uint32_t value = words[front] += words[rear];
        if (++rear == kDegree)
            rear = 0;
        return static_cast<int32_t>(value >> 1);
    }
    // The next n draws into out: rear goes once round the words at a time,
    // the front word kSeparation ahead of it, wrapping to the start.
    void fill(int32_t* out, size_t n)
    {
        // Local copies, which the draws written to out cannot alias.
        uint32_t w[kDegree];
        std::memcpy(w, words, sizeof w);
        int32_t r = rear;
        while (n > 0) {
            const auto stop = static_cast<int32_t>(std::min<size_t>(kDegree, static_cast<size_t>(r) + n));
            const int32_t unwrapped = std::min(stop, kDegree - kSeparation);
            n -= static_cast<size_t>(stop - r);
            for (; r < unwrapped; ++r)
                *out++ = static_cast<int32_t>((w[r + kSeparation] += w[r]) >> 1);
            for (; r < stop; ++r)
                *out++ = static_cast<int32_t>((w[r + kSeparation - kDegree] += w[r]) >> 1);
            if (r == kDegree)
                r = 0;
        }
        std::memcpy(words, w, sizeof w);
        rear = r;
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
    s.fill(out, n);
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
