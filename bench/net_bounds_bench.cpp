// Every network client against the answers that used to hold it, in real
// time, each figure the median of the iterations with its lowest and
// highest beside it ("_low", "_high"):
// - a server that sends a byte a second: each client's seconds to its end
//   ("<client>_s") beside its deadline ("<client>_deadline_s"), every one of
//   them having to end with a time-out; the clients run side by side (each
//   on a thread of its own, the ad clients and the album photo, which are
//   the main thread's, one after the other on it);
// - a gzip body of about 1 MB that decodes to 1 GiB, and an endless plain
//   body: each client's seconds and the growth of the process's resident
//   set at its peak ("<client>_MiB"), every one of them having to end with
//   its limit's error; the clients take turns, and after them curl reads
//   the same answer to /dev/null ("curl_s"): the bomb decoded whole
//   (`--compressed`), the endless body with a 32 MiB `--max-filesize`
//   (cut off after 10 s if that does not stop it).
// Before the bounds, the byte-a-second server held every client but
// analytics past 150 s (and the album photo froze the application), the
// bomb took the fetcher to 2.07 GB in 20-24 s and the endless body took it
// to 393 MB.

#include "app/shell/AlbumPhotoFetch.h"
#include "bench/process_memory.h"
#include "bench/spawn_tool.h"
#include "bench/spread.h"
#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "os/data/TemporaryHome.h"
#include "tests/network/client_loads.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/run_loop_wait.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace bounds_bench {

using network_test::ClientLoad;
using network_test::LoadEnd;

test_support::LoopbackServer& server()
{
    static auto* loopback = [] {
        auto* s = new test_support::LoopbackServer;
        test_support::Reply slow = test_support::Reply::ok(std::string(100000, 's')).inPieces(1, 1);
        slow.chunked = true;
        s->on("*", "/slow", slow);
        s->on("*", "/bomb", test_support::Reply::gzipBomb(uint64_t(1) << 30));
        s->on("*", "/endless", test_support::Reply::endless());
        return s;
    }();
    return *loopback;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string key(const std::string& name)
{
    std::string text = name;
    std::replace(text.begin(), text.end(), ' ', '_');
    return text;
}

// The album photo of the application's root, fetched as the root fetches
// it (on its worker thread, the outcome on the main thread).
ClientLoad albumPhoto()
{
    return {"album photo", AlbumPhotoFetch::Deadline, [](const std::string& url, double seconds) {
                LoadEnd end;
                auto fetch = AlbumPhotoFetch::start(*os::Url::parse(url), [&](AlbumPhotoFetch::Outcome outcome) {
                    end.ended = true;
                    end.error = outcome.error;
                });
                test_support::runLoopUntil([&] { return end.ended; }, seconds);
                fetch->cancel();
                return end;
            }};
}

// Clients whose objects belong to the main thread.
bool isMainThreadClient(const ClientLoad& client)
{
    return client.name.starts_with("ad ") || client.name == "album photo";
}

std::vector<ClientLoad> everyClient()
{
    std::vector<ClientLoad> clients = network_test::clientLoads();
    clients.push_back(albumPhoto());
    return clients;
}

void BM_ByteASecondServer_EveryClientEndsWithinItsDeadline(benchmark::State& state)
{
    os::TemporaryHome home;
    const std::string url = server().url("/slow");
    std::mutex mutex;
    std::map<std::string, std::pair<double, LoadEnd>> ends;
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, double> deadlines;
    auto note = [&](const std::string& name, double seconds, LoadEnd end) {
        std::lock_guard lock(mutex);
        ends[name] = {seconds, std::move(end)};
    };
    auto runEach = [&](const std::vector<ClientLoad>& clients) {
        for (const ClientLoad& client : clients) {
            auto start = std::chrono::steady_clock::now();
            LoadEnd end = client.run(url, client.deadline + 60);
            note(client.name, secondsSince(start), std::move(end));
        }
    };
    for (auto _ : state) {
        // A thread for each client, but one for the two fetchers (they share
        // the fetcher's cookie store) and the main thread for its own.
        const auto clients = everyClient();
        std::vector<ClientLoad> mainThread;
        std::vector<ClientLoad> fetchers;
        std::vector<std::thread> threads;
        for (const ClientLoad& client : clients) {
            if (isMainThreadClient(client))
                mainThread.push_back(client);
            else if (client.name.starts_with("fetcher"))
                fetchers.push_back(client);
            else
                threads.emplace_back([&, client] { runEach({client}); });
        }
        threads.emplace_back([&] { runEach(fetchers); });
        runEach(mainThread);
        for (auto& thread : threads)
            thread.join();
        for (const ClientLoad& client : clients) {
            const auto& [took, end] = ends[client.name];
            seconds[client.name].push_back(took);
            deadlines[client.name] = client.deadline;
            if (!network_test::isTimeOut(end.error) || took > client.deadline + 1)
                state.SkipWithError((client.name + " did not end with a time-out within its deadline").c_str());
        }
    }
    for (const auto& [name, values] : seconds) {
        bench::reportSpread(state, key(name) + "_s", values);
        state.counters[key(name) + "_deadline_s"] = deadlines[name];
    }
}
BENCHMARK(BM_ByteASecondServer_EveryClientEndsWithinItsDeadline)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(5);

// Each client in turn, then curl as `curlArguments` say, on `path`: the
// medians with their spread of each one's seconds and growth. curl takes
// the whole answer when `curlTakesAll`, else it ends with an error.
void measureEveryClientAgainst(
    benchmark::State& state, const std::string& path, const std::vector<std::string>& curlArguments, bool curlTakesAll)
{
    os::TemporaryHome home;
    const std::string url = server().url(path);
    std::map<std::string, std::vector<double>> seconds;
    std::map<std::string, std::vector<double>> growth;
    std::vector<double> curlSeconds;
    for (auto _ : state) {
        for (const ClientLoad& client : everyClient()) {
            bench::PeakGrowth peak;
            auto start = std::chrono::steady_clock::now();
            LoadEnd end = client.run(url, 60);
            seconds[client.name].push_back(secondsSince(start));
            growth[client.name].push_back(peak.mebibytes());
            if (!network_test::isTooLong(end.error))
                state.SkipWithError((client.name + " did not stop at its limit").c_str());
        }
        std::vector<std::string> curl = {"curl", "--silent", "--noproxy", "*", "-o", "/dev/null"};
        curl.insert(curl.end(), curlArguments.begin(), curlArguments.end());
        curl.push_back(url);
        auto start = std::chrono::steady_clock::now();
        if (bench::runTool(curl) != curlTakesAll)
            state.SkipWithError("curl did not end as expected (is it installed?)");
        curlSeconds.push_back(secondsSince(start));
    }
    for (const auto& [name, values] : seconds) {
        bench::reportSpread(state, key(name) + "_s", values);
        bench::reportSpread(state, key(name) + "_MiB", growth[name]);
    }
    bench::reportSpread(state, "curl_s", curlSeconds);
}

void BM_GzipBomb_EveryClientStopsAtItsLimit(benchmark::State& state)
{
    measureEveryClientAgainst(state, "/bomb", {"--compressed"}, true);
}
BENCHMARK(BM_GzipBomb_EveryClientStopsAtItsLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_EndlessBody_EveryClientStopsAtItsLimit(benchmark::State& state)
{
    measureEveryClientAgainst(
        state, "/endless", {"--max-filesize", std::to_string(32 << 20), "--max-time", "10"}, false);
}
BENCHMARK(BM_EndlessBody_EveryClientStopsAtItsLimit)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}
