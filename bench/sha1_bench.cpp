// SHA-1 of 64 MB: our routines (with the processor's SHA instructions where
// it has them, and the portable code) against OpenSSL's in the same run.

#include "clients/social/sha1.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace {

// Three registered benchmarks hash one shared pseudo-random buffer. The two for our routines go
// through runOurs and differ only in the switch it sets before hashing, while the third hands the
// same bytes to EVP_Digest. Each sets the bytes processed, so the results compare as throughput.
constexpr size_t MessageSize = 64u << 20;

const std::vector<uint8_t>& message()
{
    // Filled on the first call and kept for the rest of the process. The benchmarks call message()
    // before their loops, so the filling is not timed.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out(MessageSize);
        uint32_t seed = 1;
        for (auto& byte : out) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        return out;
    }();
    return bytes;
}

void runOurs(benchmark::State& state, bool processorInstructions)
{
    // The earlier setting is kept and put back after the loop, so this choice does not carry over
    // into benchmarks that run later.
    bool previous = oauth::sha1_use_processor_instructions(processorInstructions);
    const auto& bytes = message();
    uint8_t digest[oauth::Sha1DigestLength];
    for (auto _ : state) {
        // A new context for each pass, since init, update and final together hash one whole
        // message.
        oauth::Sha1Context context;
        oauth::sha1_init(context);
        oauth::sha1_update(context, bytes.data(), bytes.size());
        oauth::sha1_final(context, digest);
        benchmark::DoNotOptimize(digest);
    }
    oauth::sha1_use_processor_instructions(previous);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MessageSize));
}

void BM_Sha1_64MB_Ours(benchmark::State& state)
{
    runOurs(state, true);
}
BENCHMARK(BM_Sha1_64MB_Ours)->Unit(benchmark::kMillisecond);

void BM_Sha1_64MB_OursPortable(benchmark::State& state)
{
    runOurs(state, false);
}
BENCHMARK(BM_Sha1_64MB_OursPortable)->Unit(benchmark::kMillisecond);

void BM_Sha1_64MB_OpenSSL(benchmark::State& state)
{
    const auto& bytes = message();
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    for (auto _ : state) {
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha1(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MessageSize));
}
BENCHMARK(BM_Sha1_64MB_OpenSSL)->Unit(benchmark::kMillisecond);

}
