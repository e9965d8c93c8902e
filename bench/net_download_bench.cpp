// A 100 MB download to a file over loopback: the fetcher (its body written
// to the file as it comes) beside the curl command-line tool writing the
// same answer of the same server to a file in the same directory. Each
// iteration runs one of each in turn; the counters are the medians of the
// throughput (MB/s) and of how far the fetcher made this process's resident
// set grow at its peak (MiB), each with its lowest and highest, and the
// ratio of the throughputs' medians (fetcher / curl).

#include "bench/process_memory.h"
#include "bench/spawn_tool.h"
#include "bench/spread.h"
#include "clients/fetch/HtkHTTPFetcher.h"
#include "os/core/RunLoop.h"
#include "os/data/sandbox.h"
#include "tests/support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace download_bench {

constexpr uint64_t DownloadLength = 100 * 1000 * 1000;

test_support::LoopbackServer& server()
{
    static auto* loopback = [] {
        auto* s = new test_support::LoopbackServer;
        s->on("GET", "/download", test_support::Reply::generated(DownloadLength));
        return s;
    }();
    return *loopback;
}

std::filesystem::path target(const char* who)
{
    return os::temporaryDirectory() / ("vesperine_download_bench_" + std::to_string(getpid()) + "_" + who);
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool holdsTheDownload(const std::filesystem::path& path)
{
    std::error_code error;
    bool whole = std::filesystem::file_size(path, error) == DownloadLength;
    std::filesystem::remove(path, error);
    return whole;
}

// Seconds for one download through the fetcher (0 when it failed), and the
// growth of the process meanwhile.
double downloadWithFetcher(std::vector<double>& growthMiB)
{
    const auto path = target("fetcher");
    bench::PeakGrowth growth;
    auto fetcher = HtkHTTPFetcher::fetcherWithURL(*os::Url::parse(server().url("/download")));
    fetcher->setDownloadPath(path);
    bool done = false;
    bool failed = false;
    auto start = std::chrono::steady_clock::now();
    fetcher->beginFetchWithCompletionHandler([&](const HtkHTTPFetcher::Data&, const os::Error* error) {
        done = true;
        failed = error != nullptr;
    });
    auto loop = os::RunLoop::current();
    while (!done)
        loop->runMode(os::RunLoop::DefaultMode, os::Date::distantFuture(), true);
    double seconds = secondsSince(start);
    growthMiB.push_back(growth.mebibytes());
    return !failed && holdsTheDownload(path) ? seconds : 0;
}

double downloadWithCurl()
{
    const auto path = target("curl");
    auto start = std::chrono::steady_clock::now();
    bool ran = bench::runTool(
        {"curl", "--silent", "--fail", "--noproxy", "*", "-o", path.string(), server().url("/download")});
    double seconds = secondsSince(start);
    return ran && holdsTheDownload(path) ? seconds : 0;
}

void BM_Download100MBToFileBesideCurl(benchmark::State& state)
{
    std::vector<double> ours;
    std::vector<double> theirs;
    std::vector<double> growthMiB;
    for (auto _ : state) {
        double fetcherSeconds = downloadWithFetcher(growthMiB);
        double curlSeconds = downloadWithCurl();
        if (fetcherSeconds == 0 || curlSeconds == 0) {
            state.SkipWithError(
                fetcherSeconds == 0 ? "the fetcher's download failed" : "curl failed (is it installed?)");
            break;
        }
        ours.push_back(DownloadLength / 1e6 / fetcherSeconds);
        theirs.push_back(DownloadLength / 1e6 / curlSeconds);
    }
    bench::reportSpread(state, "fetcher_MBps", ours);
    bench::reportSpread(state, "curl_MBps", theirs);
    bench::reportSpread(state, "fetcher_growth_MiB", growthMiB);
    state.counters["ratio"] = bench::median(theirs) > 0 ? bench::median(ours) / bench::median(theirs) : 0;
}
BENCHMARK(BM_Download100MBToFileBesideCurl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(7);

}
