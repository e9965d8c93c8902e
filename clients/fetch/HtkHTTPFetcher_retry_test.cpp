/*
 * Checks how fetches are retried, with real requests to a loopback server and a virtual clock for
 * the retry delays. RetryWatch records the fetcher's notifications, and runToEnd() alternates
 * between running the loop for an answer and moving the clock through a delay. Time therefore
 * passes only in the waits, and the gaps between starts can be compared with exact delays. The
 * last test covers fetchers that share an authorizer and needs no virtual clock.
 */
#include "clients/fetch/HtkHTTPFetcher.h"

#include "clients/fetch/HtkHTTPFetchHistory.h"
#include "clients/fetch/fetch_test_support.h"
#include "os/net/url_error.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

using fetch_test::advanceUntil;
using fetch_test::fetcherFor;
using fetch_test::FetchOutcome;
using fetch_test::NotificationTimes;
using fetch_test::TestAuthorizer;
using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::Reply;
using test_support::runLoopUntil;

namespace {

// Watches one fetcher's starts and retry waits.
struct RetryWatch {
    // Build the watch before the fetch begins, so that the first start is recorded; the first
    // interval is measured from it.
    explicit RetryWatch(const HtkHTTPFetcher& fetcher)
        : started(kHtkHTTPFetcherStartedNotification, &fetcher)
        , delayStarted(kHtkHTTPFetcherRetryDelayStartedNotification, &fetcher)
        , delayStopped(kHtkHTTPFetcherRetryDelayStoppedNotification, &fetcher)
    {
    }

    // Runs the fetch to its end: waits for each answer over the network, and
    // moves the virtual clock while the fetcher waits to retry.
    void runToEnd(os::VirtualClock& clock, const FetchOutcome& outcome)
    {
        while (!outcome.finished()) {
            // A failed ASSERT_TRUE returns from runToEnd() only; the calling test goes on to its
            // own checks.
            ASSERT_TRUE(runLoopUntil([&] { return outcome.finished() || isWaitingToRetry(); }));
            if (outcome.finished())
                return;
            // The clock stops moving as soon as the wait is over, so the next answer arrives
            // without adding virtual time to the measured intervals.
            ASSERT_TRUE(advanceUntil(
                clock, [&] { return !isWaitingToRetry(); }, 1000));
        }
    }
    // The fetcher posts one stop for each delay it started, so a surplus of starts means that a
    // retry timer is pending.
    bool isWaitingToRetry() const { return delayStarted.count() > delayStopped.count(); }

    NotificationTimes started;
    NotificationTimes delayStarted;
    NotificationTimes delayStopped;
};

void expectIntervals(const std::vector<double>& actual, const std::vector<double>& expected)
{
    // The sizes must match before the loop, which indexes actual by the length of expected.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << "retry " << i + 1;
}

}

TEST(HtkHTTPFetcherRetry, ServiceUnavailableBacksOffUntilTheMethodsMaximum)
{
    struct Case {
        bool post;
        std::vector<double> delays;
    };
    // The delays double from 1.5 s while the next one is below the maximum. For GET, 48 would be
    // followed by 96, cut to 60, which is not below 60, so six retries are made. For POST, 384
    // would be followed by 768, cut to 600, so nine are made.
    const Case cases[] = {
        {false, {1.5, 3, 6, 12, 24, 48}},
        {true, {1.5, 3, 6, 12, 24, 48, 96, 192, 384}},
    };
    for (const auto& c : cases) {
        os::VirtualClockScope clock;
        LoopbackServer server;
        server.on("*", "/busy", Reply::text(503, "busy"));
        auto fetcher = fetcherFor(server.url("/busy"));
        if (c.post)
            fetcher->setPostData(os::Bytes{'x'});
        fetcher->setRetryEnabled(true);
        // This has to follow setRetryEnabled(true), which replaces the minimum with a random one.
        fetcher->setMinRetryInterval(1.5);
        RetryWatch watch(*fetcher);
        auto outcome = fetch_test::beginRecording(*fetcher);
        watch.runToEnd(clock.clock(), *outcome);

        expectIntervals(watch.started.intervals(), c.delays);
        EXPECT_EQ(fetcher->retryCount(), c.delays.size());
        // The test sets no maximum and enabling leaves it at -1, so these values were chosen by
        // the fetcher itself, by request method.
        EXPECT_EQ(fetcher->maxRetryInterval(), c.post ? 600 : 60);
        // One first request plus one for each retry.
        EXPECT_EQ(server.requestCount(), c.delays.size() + 1);
        EXPECT_EQ(outcome->errorCode(), 503);
        // The failures that led to a retry are not reported; the callback hears only of the last
        // one.
        EXPECT_EQ(outcome->calls, 1);
    }
}

TEST(HtkHTTPFetcherRetry, OtherStatusesAreOnlySuggestedToTheRetryBlock)
{
    os::VirtualClockScope clock;
    LoopbackServer server;
    server.on("GET", "/broken", Reply::text(500, "broken"));
    auto fetcher = fetcherFor(server.url("/broken"));
    fetcher->setRetryEnabled(true);
    std::vector<std::pair<bool, int64_t>> asked;
    // A 500 is not a retry error, so the suggestion is false, yet the block is still asked because
    // backoff is possible. Returning the suggestion unchanged ends the fetch after one request.
    fetcher->setRetryBlock([&](bool suggested, const os::Error& error) {
        asked.emplace_back(suggested, error.code);
        return suggested;
    });
    auto outcome = fetch_test::fetch(*fetcher);
    EXPECT_EQ(asked, (std::vector<std::pair<bool, int64_t>>{{false, 500}}));
    EXPECT_EQ(outcome->errorCode(), 500);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(HtkHTTPFetcherRetry, LostConnectionsAndTimeOutsAreRetried)
{
    struct Case {
        const char* name;
        Reply firstAnswer;
        int64_t firstError;
        // Measured from the first start: a lost connection takes no virtual time, giving 0 + 2 =
        // 2, while a stall gives 5 + 2 = 7.
        double secondStart; // the time-out (5 s) and the delay (2 s)
    };
    Reply stall = Reply::ok();
    stall.stallBeforeHead = true;
    const Case cases[] = {
        {"closed mid-body", Reply::ok(std::string(100, 'b')).closingAfter(10),
            static_cast<int64_t>(os::UrlError::NetworkConnectionLost), 2},
        {"stalled", stall, static_cast<int64_t>(os::UrlError::TimedOut), 7},
    };
    for (const auto& c : cases) {
        os::VirtualClockScope clock;
        LoopbackServer server;
        std::atomic<int> answered = 0;
        // Only the first request gets the failing answer; the retry is answered normally.
        server.on("GET", "/flaky",
            [&](const RecordedRequest&) { return answered++ == 0 ? c.firstAnswer : Reply::ok("fine"); });
        auto fetcher = fetcherFor(server.url("/flaky"));
        fetcher->mutableRequest()->setTimeoutInterval(5);
        fetcher->setRetryEnabled(true);
        fetcher->setMinRetryInterval(2);
        std::vector<int64_t> errors;
        fetcher->setRetryBlock([&](bool suggested, const os::Error& error) {
            errors.push_back(error.code);
            return suggested;
        });
        RetryWatch watch(*fetcher);
        auto outcome = fetch_test::beginRecording(*fetcher);
        // The request must have reached the server before the clock moves, or the time-out could
        // strike before there is a stalled answer to test.
        ASSERT_TRUE(runLoopUntil([&] { return server.requestCount() == 1; }));
        // A stalled server is given up after the time-out.
        bool stalls = c.firstError == static_cast<int64_t>(os::UrlError::TimedOut);
        auto waiting = [&] { return watch.delayStarted.count() == 1; };
        // runToEnd() does not move the clock while it waits for an answer, so the time-out has to
        // be reached here. Six seconds lie past the time-out at 5 and before the retry at 7. The
        // lost connection skips the advance.
        ASSERT_TRUE(!stalls || advanceUntil(clock.clock(), waiting, 6));
        watch.runToEnd(clock.clock(), *outcome);

        EXPECT_EQ(errors, std::vector<int64_t>{c.firstError}) << c.name;
        EXPECT_EQ(outcome->text(), "fine") << c.name;
        EXPECT_FALSE(outcome->error) << c.name;
        expectIntervals(watch.started.intervals(), {c.secondStart});
        server.releaseStalls();
    }
}

TEST(HtkHTTPFetcherRetry, OneTokenRefreshAfterUnauthorized)
{
    struct Case {
        std::string acceptedToken;
        size_t requests;
        int64_t error;
    };
    // Retry is not enabled here, so only the refresh path can send a second request. If tok2 is
    // accepted the fetch succeeds; if no token is, the second 401 is reported, because one refresh
    // has already been tried and tok3 stays unused.
    for (const auto& c : {Case{"tok2", 2, 0}, Case{"none", 2, 401}}) {
        os::VirtualClockScope clock;
        LoopbackServer server;
        server.on("GET", "/me", [&](const RecordedRequest& request) {
            return request.header("Authorization") == "Bearer " + c.acceptedToken ? Reply::ok("me")
                                                                                  : Reply::text(401, "expired");
        });
        auto authorizer = std::make_shared<TestAuthorizer>(std::vector<std::string>{"tok1", "tok2", "tok3"});
        auto fetcher = fetcherFor(server.url("/me"));
        fetcher->setAuthorizer(authorizer);
        RetryWatch watch(*fetcher);
        auto outcome = fetch_test::fetch(*fetcher);

        // An ASSERT, because the checks below index the first two requests.
        ASSERT_EQ(server.requestCount(), c.requests);
        EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok1");
        EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer tok2");
        // The refreshed request starts without any delay.
        expectIntervals(watch.started.intervals(), {0});
        EXPECT_EQ(outcome->errorCode(), c.error);
        EXPECT_EQ(authorizer->refreshes(), 1);
    }
}

TEST(HtkHTTPFetcherRetry, StoppingWhileWaitingCancelsTheRetryWithoutCallback)
{
    os::VirtualClockScope clock;
    LoopbackServer server;
    server.on("GET", "/busy", Reply::text(503, "busy"));
    auto fetcher = fetcherFor(server.url("/busy"));
    fetcher->setRetryEnabled(true);
    RetryWatch watch(*fetcher);
    auto outcome = fetch_test::beginRecording(*fetcher);
    ASSERT_TRUE(runLoopUntil([&] { return watch.delayStarted.count() == 1; }));
    // A fetcher that waits for its retry still counts as fetching, although no request is under
    // way.
    EXPECT_TRUE(fetcher->isFetching());
    // Enabling retry drew the minimum at random, so only its range can be checked.
    EXPECT_GE(fetcher->minRetryInterval(), 1.0);
    EXPECT_LE(fetcher->minRetryInterval(), 2.0);

    fetcher->stopFetching();
    EXPECT_EQ(watch.delayStopped.count(), 1u);
    EXPECT_FALSE(fetcher->isFetching());
    // Ten seconds are well past the longest first delay of 2 s, so a timer that survived the stop
    // would have sent a second request.
    os::RunLoop::current()->advanceVirtualTime(clock.clock(), 10);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(outcome->finished());
}

TEST(HtkHTTPFetcherAuthorization, StoppingOneFetcherLeavesOthersWaitingOnTheAuthorizer)
{
    LoopbackServer server;
    server.on("GET", "/a", Reply::ok("a"));
    auto authorizer = std::make_shared<TestAuthorizer>(std::vector<std::string>{"tok"});
    // Holding keeps both authorizations pending, so one fetcher can be stopped before either has
    // sent a request.
    authorizer->setHolding(true);
    auto stopped = fetcherFor(server.url("/a"));
    auto waiting = fetcherFor(server.url("/a"));
    for (auto& fetcher : {stopped, waiting})
        fetcher->setAuthorizer(authorizer);
    auto stoppedOutcome = fetch_test::beginRecording(*stopped);
    auto waitingOutcome = fetch_test::beginRecording(*waiting);
    EXPECT_TRUE(waiting->isFetching());
    ASSERT_EQ(authorizer->pendingCount(), 2u);

    stopped->stopFetching();
    // The stop withdraws only the stopped fetcher's own entry; the other must still be answered by
    // release().
    EXPECT_EQ(authorizer->pendingCount(), 1u);
    authorizer->release();
    ASSERT_TRUE(fetch_test::waitFor(*waitingOutcome));
    EXPECT_EQ(waitingOutcome->text(), "a");
    EXPECT_EQ(server.requests().at(0).header("Authorization"), "Bearer tok");
    EXPECT_FALSE(stoppedOutcome->finished());
}
