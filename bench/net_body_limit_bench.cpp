// Answers of 512 MiB from a loopback server to each client that keeps an
// answer's body: every one ends with its limit's error (os.net -1103), and
// "peak_MB" is how far the process's resident memory rose above its size
// before the load (its peak, reset first through /proc/self/clear_refs).
// Before the limits, such an answer took the application to 1.05 GB.

#include "bench/process_memory.h"
#include "clients/ads/OfferNetConnect.h"
#include "clients/analytics/TallyHTTPEater.h"
#include "os/core/NotificationCenter.h"
#include "os/core/log.h"
#include "os/net/UrlConnection.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using test_support::LoopbackServer;
using test_support::Reply;

constexpr uint64_t AnswerLength = uint64_t(512) << 20;

// Runs `load` and reports the rise of the peak resident memory above the
// resident memory before it, and whether the load ended with the limit.
void measure(benchmark::State& state, const std::function<bool()>& load)
{
    bool limited = true;
    double peak = 0;
    for (auto _ : state) {
        bench::PeakGrowth growth;
        limited = load() && limited;
        peak = std::max(peak, growth.mebibytes());
    }
    state.counters["peak_MB"] = peak;
    if (!limited)
        state.SkipWithError("the answer did not end with the limit's error");
}

bool endedWithLimit(const std::optional<os::Error>& error)
{
    return error && os::isUrlError(*error, os::UrlError::DataLengthExceedsMaximum);
}

void BM_HugeAnswerSynchronousLoad(benchmark::State& state)
{
    LoopbackServer server;
    server.on("GET", "/huge", Reply::generated(AnswerLength));
    measure(state, [&] {
        auto result = os::UrlConnection::sendSynchronousRequest(os::UrlRequest(*os::Url::parse(server.url("/huge"))));
        return endedWithLimit(result.error);
    });
}
BENCHMARK(BM_HugeAnswerSynchronousLoad)->Iterations(3)->Unit(benchmark::kMillisecond);

// The album's photo: a synchronous load with the shell's 32 MiB limit.
void BM_HugeAnswerAlbumPhoto(benchmark::State& state)
{
    LoopbackServer server;
    server.on("GET", "/photo.jpg", Reply::generated(AnswerLength));
    measure(state, [&] {
        os::UrlRequest request(*os::Url::parse(server.url("/photo.jpg")));
        request.setMaximumResponseBodyLength(32 * 1024 * 1024);
        return endedWithLimit(os::UrlConnection::sendSynchronousRequest(request).error);
    });
}
BENCHMARK(BM_HugeAnswerAlbumPhoto)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HugeAnswerAnalytics(benchmark::State& state)
{
    LoopbackServer server;
    server.on("POST", "/aas.do", Reply::generated(AnswerLength));
    measure(state, [&] {
        auto response = TallyHTTPEater::sendMethod("POST", *os::Url::parse(server.url("/aas.do")), os::Bytes(1000, 7),
            os::Dictionary{{"Content-Type", "application/octet-stream"}}, 20, false);
        return response && endedWithLimit(response->error());
    });
}
BENCHMARK(BM_HugeAnswerAnalytics)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_HugeAnswerOfferNetwork(benchmark::State& state)
{
    test_support::TrustedAuthorityScope trust;
    LoopbackServer server(LoopbackServer::Transport::Https);
    server.on("GET", "/primary/connect", Reply::generated(AnswerLength));
    server.on("GET", "/secondary/connect", Reply::generated(AnswerLength));
    test_support::EnvironmentScope primary("VESPERINE_OFFER_NETWORK_PRIMARY_URL", server.url("/primary/"));
    test_support::EnvironmentScope secondary("VESPERINE_OFFER_NETWORK_SECONDARY_URL", server.url("/secondary/"));
    measure(state, [&] {
        OfferNetConnect::resetProcessState();
        os::LogCapture log;
        bool failed = false;
        auto observer =
            os::NotificationCenter::defaultCenter().addObserver(std::string(OfferNetConnect::ConnectFailedNotification),
                nullptr, [&](const os::Notification&) { failed = true; });
        OfferNetConnect::requestOfferNetConnectWithAppId("0f8fad5b-d9cb-469f-a165-70867728950e");
        // The first request fails with the limit and is tried once more on
        // the secondary endpoint, which fails the same way.
        return test_support::runLoopUntil([&] { return failed; }, 120) && server.requestCount() >= 2 &&
            log.contains("OfferNetConnect: connect request failed: The answer is longer than the 65536 bytes its "
                         "caller takes.");
    });
    OfferNetConnect::resetProcessState();
}
BENCHMARK(BM_HugeAnswerOfferNetwork)->Iterations(3)->Unit(benchmark::kMillisecond);

}
