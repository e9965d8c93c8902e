// The fetcher service over loopback: 1,000 small answers fetched through
// HtkHTTPFetcherService (ten at a time per host, its default), fresh and
// as ETag hits (304 answers replayed from the fetch history), beside the
// curl command-line tool fetching the same URLs with --parallel
// --parallel-max 10 (and the same If-None-Match for the hits). Each
// iteration runs both in turn; the counters are milliseconds per 1,000
// fetches, "ratio" (fetcher / curl) and latency percentiles of single
// fetches (the fetcher's from the start of its connection, so time spent
// queued behind the ten is not counted; curl's time_total).

#include "bench/spawn_tool.h"
#include "clients/fetch/HtkHTTPFetcherService.h"
#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "tests/support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>

namespace {

constexpr int Fetches = 1000;

std::string etagOf(const std::string& query)
{
    return "\"e" + query + "\"";
}

test_support::LoopbackServer& server()
{
    static auto* loopback = [] {
        auto* s = new test_support::LoopbackServer;
        s->on("GET", "/item", [](const test_support::RecordedRequest& request) {
            std::string etag = etagOf(request.query());
            if (request.header("If-None-Match") == etag)
                return test_support::Reply{304};
            return test_support::Reply::ok(std::string(64, 's')).header("ETag", etag);
        });
        return s;
    }();
    return *loopback;
}

std::string itemUrl(int index)
{
    return server().url("/item?" + std::to_string(index));
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * double(values.size())));
    return values[index];
}

// Fetches every item once through `service`; returns the seconds taken (0
// when a fetch failed) and adds each fetch's latency in milliseconds.
double fetchAll(HtkHTTPFetcherService& service, std::vector<double>& latencies)
{
    std::unordered_map<const void*, std::chrono::steady_clock::time_point> starts;
    auto token = os::NotificationCenter::defaultCenter().addObserver(std::string(kHtkHTTPFetcherStartedNotification),
        nullptr,
        [&](const os::Notification& notification) { starts[notification.object] = std::chrono::steady_clock::now(); });
    int finished = 0;
    int failed = 0;
    auto start = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<HtkHTTPFetcher>> fetchers;
    for (int i = 0; i < Fetches; ++i) {
        auto fetcher = service.fetcherWithURLString(itemUrl(i));
        const void* key = fetcher.get();
        fetcher->beginFetchWithCompletionHandler([&, key](const HtkHTTPFetcher::Data& data, const os::Error* error) {
            latencies.push_back(secondsSince(starts[key]) * 1000);
            ++finished;
            if (error || !data || data->size() != 64)
                ++failed;
        });
        fetchers.push_back(std::move(fetcher));
    }
    auto loop = os::RunLoop::current();
    while (finished < Fetches)
        loop->runMode(os::RunLoop::DefaultMode, os::Date::distantFuture(), true);
    return failed ? 0 : secondsSince(start);
}

// A curl config fetching every item into /dev/null, each transfer writing
// its total time and status; with ETags, each sends its item's ETag.
std::string curlConfig(bool withETags)
{
    auto path = std::filesystem::temp_directory_path() /
        ("vesperine_fetch_bench_" + std::to_string(getpid()) + (withETags ? "_etag" : "") + ".curlrc");
    std::ofstream file(path);
    for (int i = 0; i < Fetches; ++i) {
        if (i)
            file << "next\n";
        file << "url = \"" << itemUrl(i) << "\"\noutput = \"/dev/null\"\nsilent\nnoproxy = \"*\"\n"
             << "write-out = \"%{time_total} %{http_code}\\n\"\n";
        if (withETags)
            file << "header = \"If-None-Match: \\\"e" << i << "\\\"\"\n";
    }
    return path.string();
}

// Runs curl on the config; returns the seconds taken (0 on a failure) and
// adds each transfer's latency in milliseconds.
double runCurl(const std::string& config, int expectedStatus, std::vector<double>& latencies)
{
    auto output = config + ".out";
    std::vector<std::string> arguments = {
        "curl", "--parallel", "--parallel-immediate", "--parallel-max", "10", "--config", config};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = bench::spawnTool(arguments, output);
    if (pid < 0)
        return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    double seconds = secondsSince(start);

    std::ifstream lines(output);
    double total = 0;
    int code = 0;
    int good = 0;
    while (lines >> total >> code) {
        latencies.push_back(total * 1000);
        good += code == expectedStatus;
    }
    std::filesystem::remove(output);
    bool ok = bench::exitedCleanly(status) && good == Fetches;
    return ok ? seconds : 0;
}

void compareWithCurl(benchmark::State& state, bool etagHits)
{
    auto config = curlConfig(etagHits);
    std::vector<double> ourLatencies;
    std::vector<double> curlLatencies;
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto service = HtkHTTPFetcherService::create();
        service->setShouldCacheETaggedData(true);
        std::vector<double> priming;
        if (etagHits && fetchAll(*service, priming) == 0)
            state.SkipWithError("priming the history failed");
        state.ResumeTiming();

        double fetcherSeconds = fetchAll(*service, ourLatencies);
        double curlSeconds = runCurl(config, etagHits ? 304 : 200, curlLatencies);
        if (fetcherSeconds == 0 || curlSeconds == 0) {
            state.SkipWithError(fetcherSeconds == 0 ? "a fetch failed" : "curl failed (is it installed?)");
            break;
        }
        ours += fetcherSeconds;
        theirs += curlSeconds;
    }
    std::filesystem::remove(config);
    double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["fetcher_ms"] = ours / n * 1000;
    state.counters["curl_ms"] = theirs / n * 1000;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    for (auto [name, fraction] : {std::pair{"p50", 0.5}, std::pair{"p90", 0.9}, std::pair{"p99", 0.99}}) {
        state.counters[std::string("fetcher_") + name + "_ms"] = percentile(ourLatencies, fraction);
        state.counters[std::string("curl_") + name + "_ms"] = percentile(curlLatencies, fraction);
    }
}

void BM_FetcherService_1000Fresh(benchmark::State& state)
{
    compareWithCurl(state, false);
}
BENCHMARK(BM_FetcherService_1000Fresh)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_FetcherService_1000ETagHits(benchmark::State& state)
{
    compareWithCurl(state, true);
}
BENCHMARK(BM_FetcherService_1000ETagHits)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}
