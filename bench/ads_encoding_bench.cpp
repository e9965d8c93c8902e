// Base64 of 1 MB both ways: the ad client's string encoder against
// OpenSSL's EVP_EncodeBlock / EVP_DecodeBlock in the same run. Compare the
// bytes_per_second of each pair: ours is the one that accepts every
// prepared alphabet, padding anywhere and strict leftover bits.

#include "clients/ads/Adk_HtkStringEncoding.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

namespace {

constexpr size_t MessageSize = 1u << 20;

const std::vector<uint8_t>& message()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> out(MessageSize);
        uint32_t seed = 7;
        for (auto& byte : out) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        return out;
    }();
    return bytes;
}

const std::string& encodedMessage()
{
    static const std::string text = Adk_HtkStringEncoding::rfc4648Base64StringEncoding().encode(message());
    return text;
}

void BM_Base64Encode_Adk(benchmark::State& state)
{
    Adk_HtkStringEncoding encoding = Adk_HtkStringEncoding::rfc4648Base64StringEncoding();
    for (auto _ : state)
        benchmark::DoNotOptimize(encoding.encode(message()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MessageSize));
}
BENCHMARK(BM_Base64Encode_Adk)->Unit(benchmark::kMicrosecond);

void BM_Base64Encode_OpenSSL(benchmark::State& state)
{
    std::vector<unsigned char> out(4 * ((MessageSize + 2) / 3) + 1);
    for (auto _ : state) {
        int length = EVP_EncodeBlock(out.data(), message().data(), static_cast<int>(MessageSize));
        // The same result as ours: a text of its own.
        benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(length)));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MessageSize));
}
BENCHMARK(BM_Base64Encode_OpenSSL)->Unit(benchmark::kMicrosecond);

void BM_Base64Decode_Adk(benchmark::State& state)
{
    Adk_HtkStringEncoding encoding = Adk_HtkStringEncoding::rfc4648Base64StringEncoding();
    const std::string& text = encodedMessage();
    for (auto _ : state)
        benchmark::DoNotOptimize(encoding.decode(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MessageSize));
}
BENCHMARK(BM_Base64Decode_Adk)->Unit(benchmark::kMicrosecond);

void BM_Base64Decode_OpenSSL(benchmark::State& state)
{
    const std::string& text = encodedMessage();
    for (auto _ : state) {
        std::vector<uint8_t> out(text.size() / 4 * 3);
        int length = EVP_DecodeBlock(
            out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        // EVP_DecodeBlock keeps the zero bytes the padding stands for.
        out.resize(static_cast<size_t>(length) - (text.size() - text.find_last_not_of('=') - 1));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MessageSize));
}
BENCHMARK(BM_Base64Decode_OpenSSL)->Unit(benchmark::kMicrosecond);

}
