// The resumable upload fetcher over loopback: 20 MB in chunks of 1 MiB,
// with the body in memory and in a file, beside one `curl -T` PUT of the
// same file to the same server (curl sends "Expect:" empty, as os/net
// does, so that it does not wait a second for "100 Continue"). Each
// iteration runs the three in turn; the counters are milliseconds per
// upload, the ratios (fetcher / curl) and the peak memory: for the fetcher
// the growth of this process's resident set during the upload (the
// loopback server's buffers of the chunk in flight included, about 2 MiB),
// for curl the high-water mark of its resident set (VmHWM, read while it
// runs: a child's ru_maxrss would count the pages of this process it
// started from).
//
// The loopback server takes one request of 20 MB much more slowly than
// twenty of 1 MiB (the fetcher sending the whole body in one PUT took
// 780-950 ms against 40-130 ms in chunks, curl 1.2-1.5 s), so the ratio
// says how the protocol fares on this server, not a limit of curl.

#include "bench/tool_memory.h"
#include "clients/fetch/HtkHTTPUploadFetcher.h"
#include "os/core/RunLoop.h"
#include "os/data/FileHandle.h"
#include "tests/support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr size_t UploadLength = 20 * 1000 * 1000;
constexpr uint64_t ChunkSize = 1024 * 1024;

// Answers the protocol without keeping the bytes: 308 up to the chunk's
// end while bytes remain, 201 after the last; a plain PUT gets 200.
test_support::LoopbackServer& server()
{
    static auto* loopback = [] {
        auto* s = new test_support::LoopbackServer;
        s->on("POST", "/upload", [s](const test_support::RecordedRequest&) {
            return test_support::Reply::ok().header("Location", s->url("/session"));
        });
        s->on("PUT", "/session", [](const test_support::RecordedRequest& request) {
            std::string range = request.header("Content-Range").value_or("");
            size_t dash = range.find('-');
            size_t slash = range.find('/');
            if (dash == std::string::npos || slash == std::string::npos)
                return test_support::Reply::text(400, "bad range");
            uint64_t last = std::stoull(range.substr(dash + 1, slash - dash - 1));
            uint64_t total = std::stoull(range.substr(slash + 1));
            if (last + 1 >= total)
                return test_support::Reply::text(201, "<entry/>");
            test_support::Reply reply;
            reply.status = 308;
            reply.reason = "Resume Incomplete";
            reply.header("Range", "bytes=0-" + std::to_string(last));
            return reply;
        });
        s->on("PUT", "/whole", test_support::Reply::ok());
        return s;
    }();
    return *loopback;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

uint64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0;
    uint64_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

const std::filesystem::path& movieFile()
{
    static std::filesystem::path path = [] {
        auto file =
            std::filesystem::temp_directory_path() / ("vesperine_upload_bench_" + std::to_string(getpid()) + ".mov");
        std::ofstream out(file, std::ios::binary);
        std::string block(1000, 'm');
        for (size_t written = 0; written < UploadLength; written += block.size())
            out << block;
        return file;
    }();
    return path;
}

struct UploadRun {
    double seconds = 0; // 0: failed
    uint64_t peakGrowth = 0;
};

// One upload through the fetcher, from memory or from the file.
UploadRun uploadWithFetcher(const std::shared_ptr<const os::Bytes>& data)
{
    os::UrlRequest request(*os::Url::parse(server().url("/upload")));
    std::shared_ptr<HtkHTTPUploadFetcher> fetcher;
    if (data) {
        fetcher = HtkHTTPUploadFetcher::uploadFetcherWithRequest(request, data, "video/mov", ChunkSize, nullptr);
    } else {
        fetcher = HtkHTTPUploadFetcher::uploadFetcherWithRequest(
            request, os::FileHandle::forReadingAtPath(movieFile()), "video/mov", ChunkSize, nullptr);
    }
    fetcher->setPostData(os::Bytes{'<', 'e', 'n', 't', 'r', 'y', '/', '>'});
    UploadRun run;
    uint64_t baseline = residentBytes();
    uint64_t peak = baseline;
    fetcher->setSentDataBlock([&](int64_t, int64_t, int64_t) {
        peak = std::max(peak, residentBytes());
        // The server records requests; keep only the one in flight.
        server().clearRequests();
    });
    bool done = false;
    bool failed = false;
    auto start = std::chrono::steady_clock::now();
    fetcher->beginFetchWithCompletionHandler([&](const HtkHTTPFetcher::Data& body, const os::Error* error) {
        done = true;
        failed = error || !body;
    });
    auto loop = os::RunLoop::current();
    while (!done)
        loop->runMode(os::RunLoop::DefaultMode, os::Date::distantFuture(), true);
    run.seconds = failed ? 0 : secondsSince(start);
    run.peakGrowth = peak - baseline;
    server().clearRequests();
    return run;
}

// One `curl -T` PUT of the file, with the high-water mark of its memory.
UploadRun uploadWithCurl()
{
    auto run = bench::runToolMeasured({"curl", "--silent", "--fail", "--noproxy", "*", "-H", "Expect:", "-T",
        movieFile().string(), server().url("/whole"), "-o", "/dev/null"});
    server().clearRequests();
    return {run.seconds, run.peakBytes};
}

void BM_UploadFetcher_20MBInChunksBesideCurl(benchmark::State& state)
{
    auto data = std::make_shared<const os::Bytes>(UploadLength, 'm');
    double memory = 0;
    double file = 0;
    double curl = 0;
    uint64_t memoryPeak = 0;
    uint64_t filePeak = 0;
    uint64_t curlPeak = 0;
    for (auto _ : state) {
        auto fromMemory = uploadWithFetcher(data);
        auto fromFile = uploadWithFetcher(nullptr);
        auto whole = uploadWithCurl();
        if (!fromMemory.seconds || !fromFile.seconds || !whole.seconds) {
            state.SkipWithError(!whole.seconds ? "curl failed (is it installed?)" : "an upload failed");
            break;
        }
        memory += fromMemory.seconds;
        file += fromFile.seconds;
        curl += whole.seconds;
        memoryPeak = std::max(memoryPeak, fromMemory.peakGrowth);
        filePeak = std::max(filePeak, fromFile.peakGrowth);
        curlPeak = std::max(curlPeak, whole.peakGrowth);
    }
    std::filesystem::remove(movieFile());
    double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    constexpr double MiB = 1024.0 * 1024.0;
    state.counters["memory_ms"] = memory / n * 1000;
    state.counters["file_ms"] = file / n * 1000;
    state.counters["curl_ms"] = curl / n * 1000;
    state.counters["ratio_memory"] = curl > 0 ? memory / curl : 0;
    state.counters["ratio_file"] = curl > 0 ? file / curl : 0;
    state.counters["memory_peak_MiB"] = double(memoryPeak) / MiB;
    state.counters["file_peak_MiB"] = double(filePeak) / MiB;
    state.counters["curl_peak_MiB"] = double(curlPeak) / MiB;
}
BENCHMARK(BM_UploadFetcher_20MBInChunksBesideCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}
