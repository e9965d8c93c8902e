#pragma once

// Deterministic parallel loops: work items are handed out to a few threads,
// every item draws from a random generator seeded by its own index, and
// results are collected by index, so the outcome does not depend on the
// thread count or the scheduling.

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

namespace train {

// Seed of item `index` of a job whose seed is `seed`.
inline uint32_t itemSeed(uint32_t seed, uint64_t index)
{
    std::seed_seq seq{seed, static_cast<uint32_t>(index), static_cast<uint32_t>(index >> 32), 0x5eedu};
    uint32_t out;
    seq.generate(&out, &out + 1);
    return out;
}

// Runs fn(i) for i in [0, count) on `threads` threads.
template<typename Fn>
void parallelFor(size_t count, int32_t threads, Fn&& fn)
{
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t i = next++; i < count; i = next++)
            fn(i);
    };
    const int32_t n = std::max<int32_t>(1, std::min<int32_t>(threads, static_cast<int32_t>(count)));
    std::vector<std::thread> pool;
    for (int32_t t = 1; t < n; ++t)
        pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool)
        t.join();
}

} // namespace train
