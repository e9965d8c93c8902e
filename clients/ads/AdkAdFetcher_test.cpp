/*
 * Runs the fetcher against a loopback server and checks what reaches a recording ad object. Most
 * tests use the fixture, whose `fetch` starts a load, turns the run loop until an outcome is
 * counted and then makes sure that no second one follows. Header parsing is also tested directly,
 * without a load, and the connection once without a fetcher. The response cache, the log checker
 * and the connection factory are shared by the whole process, so the tests put them back after
 * use.
 */
#include "clients/ads/AdkAdFetcher.h"
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkRequestError.h"

#include "os/core/Clock.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

using test_support::LoopbackServer;
using test_support::Reply;

// Records what an ad object hears from its fetcher.
class RecordingFetchDelegate : public AdkAdFetcherDelegate {
public:
    void addTrackingURLs(const std::vector<os::Url>& urls) override
    {
        // Appended rather than replaced, so that a test sees the URLs of a redirect and of the
        // final answer in the order they came.
        for (const os::Url& url : urls)
            trackingURLs.push_back(url.string());
    }
    void addClickTrackingURLs(const std::vector<os::Url>& urls) override
    {
        for (const os::Url& url : urls)
            clickURLs.push_back(url.string());
    }
    void setRequestedOrientation(int value) override { orientation = value; }
    void setRefreshRate(double seconds) override { refreshRate = seconds; }
    void setIsMediating(bool value) override { mediating = value; }
    // Has to return the recorded flag: the fetcher asks for it to decide whether an answer may use
    // the cache.
    bool isMediating() const override { return mediating; }
    void setAdDebugDialog(const std::optional<std::string>& text) override { debugDialog = text; }
    void setNewAdSize(AdkCGSize size) override { newAdSize = size; }
    void handleResponse(const std::optional<std::string>& text, const os::Url& url) override
    {
        // Bodies and failures share this counter, so `fetch` notices a fetch that reports both.
        ++outcomes;
        body = text;
        baseURL = url.string();
    }
    void didFailToReceiveAdWithError(const os::Error& error) override
    {
        ++outcomes;
        errorCode = error.code;
    }

    std::vector<std::string> trackingURLs;
    std::vector<std::string> clickURLs;
    int orientation = 0;
    // Empty until a rate arrives, which tells "never called" from a rate of 0.
    std::optional<double> refreshRate;
    bool mediating = false;
    std::optional<std::string> debugDialog;
    AdkCGSize newAdSize;
    int outcomes = 0;
    std::optional<std::string> body;
    std::string baseURL;
    std::optional<int64_t> errorCode;
};

// Collects log lines while it is registered with `AdkMacros::setLogChecker`; it is registered by
// address, so it must be unregistered before it goes out of scope.
class LogLines : public AdkLogChecker {
public:
    void message(const std::string& text) override { lines.push_back(text); }
    std::vector<std::string> lines;
};

class AdkAdFetcherTest : public ::testing::Test {
protected:
    // The cache is static and outlives each connection, so it is emptied on both sides of a test.
    AdkAdFetcherTest() { AdkURLConnection::clearCache(); }
    ~AdkAdFetcherTest() override { AdkURLConnection::clearCache(); }

    // Fetches `url` and waits for the outcome, then a little longer so that a
    // second outcome would show.
    void fetch(const std::string& url)
    {
        // Read before the fetch starts, so that an outcome reported from within `fetchFrom` still
        // counts as new.
        int before = adObject.outcomes;
        fetcher.fetchFrom(*os::Url::parse(url), nullptr);
        ASSERT_TRUE(test_support::runLoopUntil([&] { return adObject.outcomes > before; }));
        // The condition never holds, so this simply runs the loop for 0.05 seconds.
        test_support::runLoopUntil([] { return false; }, 0.05);
        EXPECT_EQ(adObject.outcomes, before + 1) << url;
    }

    os::TemporaryHome home;
    LoopbackServer server;
    RecordingFetchDelegate adObject;
    // Declared last and so destroyed first, while the ad object it points to still exists.
    AdkAdFetcher fetcher{&adObject};
};

// Each case ends in exactly one error. The cases cover answers broken off after the head or within
// the body, complete error pages, a refused connection, a body over the limit and mediation
// without JSON.
TEST_F(AdkAdFetcherTest, FailuresMapToRequestErrorCodes)
{
    std::string html = "<html><body>Service unavailable</body></html>";
    server.on("GET", "/400-head", Reply::text(400, "0123456789").closingAfter(0));
    server.on("GET", "/503-head", Reply::text(503, "0123456789").closingAfter(0));
    server.on("GET", "/503-page", Reply::text(503, html, "text/html"));
    server.on("GET", "/400-page", Reply::text(400, html, "text/html"));
    server.on("GET", "/404-page", Reply::text(404, html, "text/html"));
    server.on("GET", "/200-cut", Reply::text(200, "0123456789").closingAfter(3));
    // One byte over the longest body accepted; the status is no error, so the failure counts as a
    // network error.
    server.on("GET", "/huge", Reply::generated(AdkURLConnection::MaximumBodyLength + 1));
    server.on(
        "GET", "/mediation-html", Reply::text(200, "<html></html>", "text/html").header("X-Adk-Mediation", "true"));
    // This server lives only long enough to give a URL; once it is gone, nothing listens there and
    // the connection is refused.
    auto closed = std::make_unique<LoopbackServer>();
    std::string refused = closed->url("/ad");
    closed.reset();

    struct Case {
        std::string url;
        int64_t code;
        bool logged;
    } cases[] = {
        {server.url("/400-head"), AdkRequestError::InvalidRequest, true},
        {server.url("/503-head"), AdkRequestError::ServerError, false},
        {refused, AdkRequestError::NetworkError, false},
        {server.url("/503-page"), AdkRequestError::ServerError, false},
        {server.url("/400-page"), AdkRequestError::InvalidRequest, true},
        {server.url("/404-page"), AdkRequestError::ServerError, false},
        {server.url("/200-cut"), AdkRequestError::NetworkError, false},
        {server.url("/huge"), AdkRequestError::NetworkError, false},
        {server.url("/mediation-html"), AdkRequestError::ServerError, false},
    };
    for (const Case& c : cases) {
        LogLines log;
        AdkMacros::setLogChecker(&log);
        // The recorder keeps its last code, so without the reset a case could pass on the code of
        // the one before.
        adObject.errorCode.reset();
        fetch(c.url);
        // `log` ends with this round of the loop, so the pointer to it is taken back first.
        AdkMacros::setLogChecker(nullptr);
        EXPECT_EQ(adObject.errorCode, c.code) << c.url;
        // The body is not reset between cases: it stays empty only if none of them has delivered a
        // page as an ad.
        EXPECT_FALSE(adObject.body) << c.url;
        std::vector<std::string> expectedLog;
        if (c.logged)
            expectedLog.emplace_back(AdkAdFetcher::RejectedParametersLog);
        // Compares the whole list, so a 400 must log its line exactly once and the other failures
        // nothing.
        EXPECT_EQ(log.lines, expectedLog) << c.url;
        EXPECT_FALSE(fetcher.isFetching());
    }
}

TEST_F(AdkAdFetcherTest, HeadersOfRedirectsAndTheAnswerReachTheAdObject)
{
    // The redirect has headers of its own, which must be read although its body is never used.
    server.on("GET", "/ad",
        Reply::redirect(302, server.url("/creative"))
            .header("X-Adk-Tracking-Urls", "http://t/1 http://t/2")
            .header("X-Adk-Refresh-Rate", "45"));
    server.on("GET", "/creative",
        Reply::text(200, "<b>ad</b>", "text/html")
            .header("X-Adk-Tracking-Urls", "http://t/3")
            .header("X-Adk-Click-Tracking-Urls", "http://c/1")
            .header("X-Adk-Orientation", "landscape")
            .header("X-Adk-Debug-Dialog", "creative 7")
            .header("X-Adk-Ad-Size", "300x250")
            .header("X-Adk-Interstitial-Timeout", "2.5"));
    fetch(server.url("/ad"));
    EXPECT_EQ(adObject.trackingURLs, (std::vector<std::string>{"http://t/1", "http://t/2", "http://t/3"}));
    EXPECT_EQ(adObject.clickURLs, std::vector<std::string>{"http://c/1"});
    EXPECT_EQ(adObject.orientation, 3);
    // Comes from the redirect: the final answer has no refresh rate, and a missing header leaves
    // the last one in place.
    EXPECT_EQ(adObject.refreshRate, 45);
    EXPECT_EQ(adObject.debugDialog, "creative 7");
    EXPECT_EQ(adObject.newAdSize, (AdkCGSize{300, 250}));
    // 2.5 is exact in float, so it survives the fetcher's rounding and can be compared with
    // `EXPECT_EQ`.
    EXPECT_EQ(os::UserDefaults::standard().real("applicationTimeout"), 2.5);
    EXPECT_EQ(adObject.body, "<b>ad</b>");
    // The base URL is that of the page after the redirect, not the one the fetch began with.
    EXPECT_EQ(adObject.baseURL, server.url("/creative"));
    EXPECT_FALSE(adObject.mediating);
}

TEST(AdkAdFetcher, RefreshRatesSizesAndOrientations)
{
    struct RateCase {
        std::optional<std::string> header;
        std::optional<double> expected; // nullopt: the last rate stays
    } rates[] = {
        {"30", 30},
        {"-5", std::nullopt},
        {"0", 0},
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"abc", std::nullopt},
        {"0.2", AdkAdFetcher::MinimumRefreshRate},
        {"1e9", AdkAdFetcher::MaximumRefreshRate},
        {" 60 ", 60},
    };
    for (const RateCase& c : rates) {
        // A new recorder for each case, so an ignored header shows as an empty rate and not as the
        // value of an earlier case.
        RecordingFetchDelegate adObject;
        AdkAdFetcher fetcher(&adObject);
        os::HttpHeaderFields headers;
        if (c.header)
            headers.set("X-Adk-Refresh-Rate", *c.header);
        // A rate that cannot be used is skipped; it does not fail the fetch.
        EXPECT_TRUE(fetcher.processHTTPHeaders(headers));
        EXPECT_EQ(adObject.refreshRate, c.expected) << c.header.value_or("(none)");
    }

    struct SizeCase {
        std::string value;
        AdkCGSize expected;
    } sizes[] = {{"320x50", {320, 50}}, {"320,50", {320, 50}}, {"728x90", {728, 90}}, {"320", {}}, {"axb", {}},
        {"", {}}, {"1x2x3", {}}};
    for (const SizeCase& c : sizes)
        EXPECT_EQ(AdkAdFetcher::parseSizeFromResponseHeader(c.value), c.expected) << c.value;

    EXPECT_EQ(AdkAdFetcher::orientationFromString("any"), 1);
    EXPECT_EQ(AdkAdFetcher::orientationFromString("portrait"), 2);
    // The words are matched with their case.
    EXPECT_EQ(AdkAdFetcher::orientationFromString("Portrait"), 0);
}

TEST_F(AdkAdFetcherTest, MediationAnswersComeFromTheCacheWhileValid)
{
    os::VirtualClockScope clock;
    std::string json = R"({"ad_networks":[]})";
    // The charset after the type does no harm, as the fetcher compares only the beginning of the
    // content type.
    server.on("GET", "/mediation",
        Reply::text(200, json, "application/json; charset=utf-8")
            .header("X-Adk-Mediation", "true")
            .header("Cache-Control", "max-age=60"));
    server.on("GET", "/html", Reply::text(200, "<p>", "text/html").header("Cache-Control", "max-age=60"));

    fetch(server.url("/mediation?slotname=s1&seq_num=1"));
    EXPECT_TRUE(adObject.mediating);
    // Another sequence number of the same slot: the same entry, no request.
    fetch(server.url("/mediation?slotname=s1&seq_num=2"));
    EXPECT_EQ(adObject.body, json);
    // The URL of the first fetch, with `seq_num=1`, shows that the stored answer was delivered.
    EXPECT_EQ(adObject.baseURL, server.url("/mediation?slotname=s1&seq_num=1"));
    EXPECT_EQ(server.requestCount(), 1u);

    // One second past the `max-age` of 60, so the entry is stale and the next fetch has to ask the
    // server.
    clock.clock().advance(61);
    fetch(server.url("/mediation?slotname=s1&seq_num=3"));
    EXPECT_EQ(server.requestCount(), 2u);

    // Ordinary ads are never cached.
    fetch(server.url("/html"));
    fetch(server.url("/html"));
    // Two mediation requests and one for each of the two HTML fetches, although the HTML also
    // allows 60 seconds of caching.
    EXPECT_EQ(server.requestCount(), 4u);
    // The renewed mediation answer took the place of the stale one under the same key, and the
    // HTML added none.
    EXPECT_EQ(AdkURLConnection::cacheCount(), 1u);
}

TEST_F(AdkAdFetcherTest, TheCacheKeepsTheNewestEntries)
{
    os::VirtualClockScope clock;
    server.on("GET", "/m",
        Reply::text(200, "{}", "application/json")
            .header("X-Adk-Mediation", "true")
            .header("Cache-Control", "max-age=60"));
    // One more than fits, with a different slot each time, so exactly one entry has to go: the
    // oldest, slot 0.
    size_t fetches = AdkURLConnection::MemoryCacheCapacity + 1;
    for (size_t i = 0; i < fetches; ++i)
        fetch(server.url("/m?slotname=" + std::to_string(i)));
    EXPECT_EQ(AdkURLConnection::cacheCount(), AdkURLConnection::MemoryCacheCapacity);
    EXPECT_FALSE(AdkURLConnection::cachedResponseForURL(*os::Url::parse(server.url("/m?slotname=0"))));
    EXPECT_TRUE(AdkURLConnection::cachedResponseForURL(*os::Url::parse(server.url("/m?slotname=1"))));
    // With a `slotname`, neither the other parameters nor their order change the key.
    EXPECT_EQ(AdkURLConnection::cacheKeyForURL(*os::Url::parse("http://a/m?x=1&slotname=1")),
        AdkURLConnection::cacheKeyForURL(*os::Url::parse("http://a/m?slotname=1&y=2")));
    // Without a `slotname`, the other parameters do tell two URLs apart.
    EXPECT_NE(AdkURLConnection::cacheKeyForURL(*os::Url::parse("http://a/m?x=1")),
        AdkURLConnection::cacheKeyForURL(*os::Url::parse("http://a/m?x=2")));
}

TEST_F(AdkAdFetcherTest, OneFetchAtATime)
{
    server.on("GET", "/slow", Reply::ok("slow").inPieces(2, 0.05));
    server.on("GET", "/other", Reply::ok("other"));
    fetcher.fetchFrom(*os::Url::parse(server.url("/slow")), nullptr);
    // The slow fetch is still running, so this URL is ignored and the outcome waited for is that
    // of `/slow`.
    fetch(server.url("/other"));
    EXPECT_EQ(adObject.body, "slow");
    EXPECT_EQ(server.requestCount(), 1u);

    // A cancelled fetch reports nothing; the next one runs.
    server.on("GET", "/stall", [](const test_support::RecordedRequest&) {
        Reply reply = Reply::ok("x");
        reply.stallBeforeHead = true;
        return reply;
    });
    fetcher.fetchFrom(*os::Url::parse(server.url("/stall")), nullptr);
    // Waits until the server has the request, so that the cancel meets a load under way and not
    // one yet to be sent.
    ASSERT_TRUE(test_support::runLoopUntil([&] { return server.requestCount() == 2; }));
    fetcher.cancel();
    // Lets the held reply go after the cancel. If it were still reported, the next `fetch` would
    // see a wrong body or one outcome too many.
    server.releaseStalls();
    fetch(server.url("/other"));
    EXPECT_EQ(adObject.body, "other");
}

TEST(AdkURLConnection, NoConnectionFailsWithoutStatus)
{
    struct Recorder : AdkURLConnectionDelegate {
        std::optional<os::Error> shouldRedirectToURL(const os::Url&) override { return std::nullopt; }
        void loadDidReceiveRedirectResponse(const os::HttpUrlResponse&) override { }
        bool loadShouldUseCachedResponse(const os::HttpUrlResponse&) override { return false; }
        void loadDidFinish(const std::optional<std::string>&, const os::Url&) override { ++finished; }
        void loadDidFail(const std::optional<os::Error>& error, int status) override
        {
            // Keeps only whether there was an error object, and the status.
            failures.emplace_back(error.has_value(), status);
        }
        int finished = 0;
        std::vector<std::pair<bool, int>> failures;
    } recorder;
    // A factory that returns null stands for a connection that cannot be made, so the address
    // below is never contacted.
    AdkURLConnection::setConnectionFactory([](auto&, auto) { return nullptr; });
    auto connection = std::make_shared<AdkURLConnection>();
    connection->startWithURL(*os::Url::parse("http://127.0.0.1:1/ad"), &recorder);
    // The factory is static; it is reset before the checks so that later tests get real
    // connections.
    AdkURLConnection::setConnectionFactory({});
    // The loop has not run since the start, so the failure was reported within `startWithURL`. It
    // carries no error object and the status -1, which `AdkAdFetcher` maps to a network error.
    EXPECT_EQ(recorder.failures, (std::vector<std::pair<bool, int>>{{false, -1}}));
    EXPECT_FALSE(connection->isInProgress());
}

}
