// URL loading over loopback: 1,000 sequential small GETs and 100 concurrent
// ones through os::UrlConnection, beside the curl command-line tool fetching
// the same URLs from the same server (one curl process per batch, so its
// start-up is part of its figure; BM_CurlTool_OneGet shows that share).

#include "bench/spawn_tool.h"
#include "os/core/RunLoop.h"
#include "os/net/UrlConnection.h"
#include "tests/support/LoopbackServer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

constexpr int SequentialGets = 1000;
constexpr int ConcurrentGets = 100;

test_support::LoopbackServer& server()
{
    static auto* loopback = [] {
        auto* s = new test_support::LoopbackServer;
        s->on("GET", "/small", test_support::Reply::text(200, std::string(64, 's')));
        return s;
    }();
    return *loopback;
}

class Counter final : public os::UrlConnectionDelegate {
public:
    int finished = 0;
    int failed = 0;
    size_t bytes = 0;

    void didReceiveData(os::UrlConnection&, std::span<const uint8_t> data) override { bytes += data.size(); }
    void didFinishLoading(os::UrlConnection&) override { ++finished; }
    void didFailWithError(os::UrlConnection&, const os::Error&) override { ++failed; }
};

// Starts `count` GETs, `atOnce` at a time, and runs the loop until all ended.
bool runGets(int count, int atOnce)
{
    auto counter = std::make_shared<Counter>();
    os::UrlRequest request(*os::Url::parse(server().url("/small")));
    auto loop = os::RunLoop::current();
    int started = 0;
    while (counter->finished + counter->failed < count) {
        while (started < count && started - counter->finished - counter->failed < atOnce) {
            os::UrlConnection::create(request, counter);
            ++started;
        }
        loop->runMode(os::RunLoop::DefaultMode, os::Date::distantFuture(), true);
    }
    return counter->failed == 0 && counter->bytes == size_t(count) * 64;
}

void BM_UrlConnection_SequentialGets(benchmark::State& state)
{
    for (auto _ : state) {
        if (!runGets(SequentialGets, 1))
            state.SkipWithError("a GET failed");
    }
    state.SetItemsProcessed(state.iterations() * SequentialGets);
}
BENCHMARK(BM_UrlConnection_SequentialGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UrlConnection_ConcurrentGets(benchmark::State& state)
{
    for (auto _ : state) {
        if (!runGets(ConcurrentGets, ConcurrentGets))
            state.SkipWithError("a GET failed");
    }
    state.SetItemsProcessed(state.iterations() * ConcurrentGets);
}
BENCHMARK(BM_UrlConnection_ConcurrentGets)->Unit(benchmark::kMillisecond)->UseRealTime();

// As above, but each batch on a new thread, so every connection is new (as
// for the curl tool, which starts afresh each time).
void BM_UrlConnection_ConcurrentGetsNewConnections(benchmark::State& state)
{
    for (auto _ : state) {
        bool ok = false;
        std::thread([&] { ok = runGets(ConcurrentGets, ConcurrentGets); }).join();
        if (!ok)
            state.SkipWithError("a GET failed");
    }
    state.SetItemsProcessed(state.iterations() * ConcurrentGets);
}
BENCHMARK(BM_UrlConnection_ConcurrentGetsNewConnections)->Unit(benchmark::kMillisecond)->UseRealTime();

// A curl config file fetching the URL `count` times into /dev/null.
std::string curlConfig(int count)
{
    auto path = std::filesystem::temp_directory_path() /
        ("vesperine_net_bench_" + std::to_string(getpid()) + "_" + std::to_string(count) + ".curlrc");
    std::ofstream file(path);
    for (int i = 0; i < count; ++i)
        file << "url = \"" << server().url("/small") << "\"\noutput = \"/dev/null\"\n";
    return path.string();
}

void curlBenchmark(benchmark::State& state, int count, std::vector<std::string> arguments)
{
    auto config = curlConfig(count);
    arguments.insert(arguments.begin(), {"curl", "--silent", "--fail", "--noproxy", "*", "--config", config});
    for (auto _ : state) {
        if (!bench::runTool(arguments))
            state.SkipWithError("curl failed (is it installed?)");
    }
    state.SetItemsProcessed(state.iterations() * count);
    std::filesystem::remove(config);
}

void BM_CurlTool_SequentialGets(benchmark::State& state)
{
    curlBenchmark(state, SequentialGets, {});
}
BENCHMARK(BM_CurlTool_SequentialGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlTool_ConcurrentGets(benchmark::State& state)
{
    curlBenchmark(state, ConcurrentGets,
        {"--parallel", "--parallel-immediate", "--parallel-max", std::to_string(ConcurrentGets)});
}
BENCHMARK(BM_CurlTool_ConcurrentGets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlTool_OneGet(benchmark::State& state)
{
    curlBenchmark(state, 1, {});
}
BENCHMARK(BM_CurlTool_OneGet)->Unit(benchmark::kMillisecond)->UseRealTime();

}
