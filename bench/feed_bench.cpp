// A movie upload body read through the gather stream (a 10 MB media part
// after a small Atom part, read 4 KiB and 64 KiB at a time, as the HTTP
// client reads a request body) against memcpy of the same bytes into a
// reader's buffer of the same size, in the same run. The stream copies
// straight from the part buffers: its cost should stay near memcpy's.

#include "clients/feed/HtkMIMEDocument.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr size_t MediaSize = 10u << 20;

std::shared_ptr<const os::Bytes> media()
{
    static const auto bytes = [] {
        auto out = std::make_shared<os::Bytes>(MediaSize);
        uint32_t seed = 1;
        for (auto& byte : *out) {
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<uint8_t>(seed >> 24);
        }
        return std::shared_ptr<const os::Bytes>(std::move(out));
    }();
    return bytes;
}

void BM_FeedUploadBody_GatherStream(benchmark::State& state)
{
    const std::string atom = "<entry xmlns='http://www.w3.org/2005/Atom'><title>Movie</title></entry>";
    auto atomBytes = std::make_shared<const os::Bytes>(atom.begin(), atom.end());
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)));
    HtkMIMEDocument document;
    document.addPartWithHeaders({{"Content-Type", "application/atom+xml; charset=UTF-8"}}, atomBytes);
    document.addPartWithHeaders({{"Content-Type", "video/mov"}, {"Content-Transfer-Encoding", "binary"}}, media());
    uint64_t total = 0;
    for (auto _ : state) {
        // Only the reading is timed; choosing the boundary (a search of the
        // media) is BM_FeedUploadBody_Boundary.
        state.PauseTiming();
        std::shared_ptr<HtkGatherInputStream> stream;
        document.generateInputStream(&stream, &total, nullptr);
        stream->open();
        state.ResumeTiming();
        while (stream->read(buffer.data(), buffer.size()) > 0)
            benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
}
BENCHMARK(BM_FeedUploadBody_GatherStream)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_FeedUploadBody_Memcpy(benchmark::State& state)
{
    const auto bytes = media();
    std::vector<uint8_t> buffer(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        for (size_t offset = 0; offset < bytes->size(); offset += buffer.size()) {
            size_t count = std::min(buffer.size(), bytes->size() - offset);
            std::memcpy(buffer.data(), bytes->data() + offset, count);
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_FeedUploadBody_Memcpy)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

}

namespace {

void BM_FeedUploadBody_Boundary(benchmark::State& state)
{
    HtkMIMEDocument document;
    document.addPartWithHeaders({{"Content-Type", "video/mov"}}, media());
    for (auto _ : state)
        benchmark::DoNotOptimize(document.uniqueBoundary());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * MediaSize));
}
BENCHMARK(BM_FeedUploadBody_Boundary)->Unit(benchmark::kMillisecond);

}
