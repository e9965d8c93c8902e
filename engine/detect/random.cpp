#include "engine/detect/random.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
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
    // The next n draws into out. The words are laid out in a line, oldest
    // (x[k - 31]) first, and the line is extended a run at a time; the
    // three newest words stay in registers, so each draw is one of three
    // independent sums instead of waiting for a word stored three draws
    // before.
    void fill(int32_t* out, size_t n)
    {
        static_assert(kSeparation == 3, "three sums at a time");
        constexpr size_t kRun = 512;
        uint32_t line[kDegree + kRun];
        for (int32_t i = 0; i < kDegree; ++i)
            line[i] = words[(rear + kSeparation + i) % kDegree];
        while (n > 0) {
            const size_t count = std::min(n, kRun);
            uint32_t a = line[kDegree - 3], b = line[kDegree - 2], c = line[kDegree - 1];
            size_t k = 0;
            for (; k + 3 <= count; k += 3) {
                a += line[k];
                b += line[k + 1];
                c += line[k + 2];
                line[kDegree + k] = a;
                line[kDegree + k + 1] = b;
                line[kDegree + k + 2] = c;
                out[k] = static_cast<int32_t>(a >> 1);
                out[k + 1] = static_cast<int32_t>(b >> 1);
                out[k + 2] = static_cast<int32_t>(c >> 1);
            }
            for (; k < count; ++k) {
                const uint32_t word = line[k] + line[kDegree + k - kSeparation];
                line[kDegree + k] = word;
                out[k] = static_cast<int32_t>(word >> 1);
            }
            out += count;
            n -= count;
            std::memmove(line, line + count, sizeof words);
        }
        // The front word, x[k - 31], is now words[0].
        std::memcpy(words, line, sizeof words);
        rear = kDegree - kSeparation;
    }
};

Sequence& sequence()
{
    static Sequence s;
    return s;
}

Sequence& animationSequence()
{
    static Sequence s;
    return s;
}

int32_t draw(Sequence& s)
{
    const std::lock_guard guard(s.lock);
    return s.next();
}

void seedSequence(Sequence& s, uint32_t seed)
{
    const std::lock_guard guard(s.lock);
    s.seed(seed);
}

float unitOf(int32_t value)
{
    return static_cast<float>(value & kLow16) / kLow16Max;
}

float signedOf(int32_t value)
{
    return (unitOf(value) - 0.5f) * 2.0f;
}

} // namespace

int32_t engineRand()
{
    return draw(sequence());
}

void engineRandFill(int32_t* out, size_t n)
{
    Sequence& s = sequence();
    const std::lock_guard guard(s.lock);
    s.fill(out, n);
}

void engineSeed(uint32_t seed)
{
    seedSequence(sequence(), seed);
}

void engineSeedFromClock(double unixTime)
{
    uint64_t fixed = g_fixedClockSeed.load(std::memory_order_relaxed);
    if (fixed & kClockSeedFixed) {
        engineSeed(static_cast<uint32_t>(fixed));
        return;
    }
    engineSeed(static_cast<uint32_t>(static_cast<int64_t>(std::floor(unixTime))));
}

void engineFixClockSeed(std::optional<uint32_t> seed)
{
    g_fixedClockSeed.store(seed ? (kClockSeedFixed | *seed) : 0, std::memory_order_relaxed);
}

float randSigned()
{
    return signedOf(engineRand());
}

float randUnit()
{
    return unitOf(engineRand());
}

int32_t randInt()
{
    return engineRand();
}

void seedRand(uint32_t seed)
{
    engineSeed(seed);
}

int32_t animationRand()
{
    return draw(animationSequence());
}

void animationSeed(uint32_t seed)
{
    seedSequence(animationSequence(), seed);
}

float animationUnit()
{
    return unitOf(animationRand());
}

float animationSigned()
{
    return signedOf(animationRand());
}

} // namespace engine
