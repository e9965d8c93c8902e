/*
 * Runs one URL load through each of the application's network clients and reduces the result to a
 * LoadEnd. The asynchronous clients share one pattern: a local LoadEnd is filled in by a delegate
 * or a lambda while waitFor runs the loop, then the client is stopped or detached before that
 * local dies. The synchronous ones return with their result, so they ignore the real-time cap.
 * clientLoads ties these functions to each client's deadline, and isTimeOut and isTooLong sort the
 * errors they bring back.
 */
#include "tests/network/client_loads.h"

#include "clients/ads/AdkCachedFile.h"
#include "clients/ads/AdkCachedFileDownload.h"
#include "clients/ads/AdkURLConnection.h"
#include "clients/analytics/TallyHTTPEater.h"
#include "clients/fetch/HtkHTTPFetcher.h"
#include "clients/social/OAAsynchronousDataFetcher.h"
#include "clients/social/OADataFetcher.h"
#include "clients/social/SNRequest.h"
#include "clients/social/microblog/VkMicroblogHTTPURLConnection.h"
#include "os/data/sandbox.h"
#include "os/net/UrlConnection.h"
#include "tests/support/run_loop_wait.h"

#include <atomic>
#include <filesystem>
#include <unistd.h>

namespace network_test {

namespace {

// The text must be a URL that parses, since the result is dereferenced without a check.
os::Url urlOf(const std::string& text)
{
    return *os::Url::parse(text);
}

// Runs the loop until `end` is set or the time is up.
LoadEnd waitFor(const LoadEnd& end, double realSeconds)
{
    // `end` is captured by reference because the client's callback changes it while the loop runs.
    // If the time runs out first, `ended` stays false and no error is set.
    test_support::runLoopUntil([&] { return end.ended; }, realSeconds);
    return end;
}

// Both fetcher rows of the table come here; `toFile` alone decides whether the body goes to a
// size-limited file or stays in memory.
LoadEnd fetch(const std::string& url, double realSeconds, bool toFile)
{
    auto fetcher = HtkHTTPFetcher::fetcherWithURLString(url);
    // The counter together with the process id keeps download paths apart, both between loads in
    // one process and between test processes running at once.
    static std::atomic<int> files{0};
    const auto path = os::temporaryDirectory() /
        ("client_loads_" + std::to_string(getpid()) + "_" + std::to_string(files++) + ".download");
    if (toFile) {
        fetcher->setDownloadPath(path);
        // FileLimit is 64 << 20, or 67,108,864 bytes, so a body of 1 << 30 bytes is sixteen times
        // too long for it.
        fetcher->setMaxDownloadedFileLength(FileLimit);
    }
    LoadEnd end;
    // The handler writes to the local `end` by reference, so it must not run once this function
    // has returned; hence the stopFetching below.
    fetcher->beginFetchWithCompletionHandler([&](const HtkHTTPFetcher::Data&, const os::Error* error) {
        end.ended = true;
        if (error)
            end.error = *error;
    });
    waitFor(end, realSeconds);
    fetcher->stopFetching();
    // In the in-memory case there is normally no file at `path`; the error_code overload keeps a
    // failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return end;
}

class AdDelegate final : public AdkURLConnectionDelegate {
public:
    LoadEnd end;
    std::optional<os::Error> shouldRedirectToURL(const os::Url&) override { return std::nullopt; }
    void loadDidReceiveRedirectResponse(const os::HttpUrlResponse&) override { }
    // Refuses a cached response, so that the result comes from the server under test.
    bool loadShouldUseCachedResponse(const os::HttpUrlResponse&) override { return false; }
    void loadDidFinish(const std::optional<std::string>&, const os::Url&) override { end.ended = true; }
    void loadDidFail(const std::optional<os::Error>& error, int) override
    {
        end.ended = true;
        end.error = error;
    }
};

LoadEnd fetchAd(const std::string& url, double realSeconds)
{
    // Declared before the connection, so it is destroyed after it: the connection holds a plain
    // pointer to this delegate.
    AdDelegate delegate;
    auto connection = std::make_shared<AdkURLConnection>();
    connection->startWithURL(urlOf(url), &delegate);
    waitFor(delegate.end, realSeconds);
    connection->stop();
    return delegate.end;
}

class CachedFileDelegate final : public AdkCachedFileDelegate {
public:
    LoadEnd end;
    std::optional<os::Error> cachedFileShouldRedirectToURL(AdkCachedFile&, const os::Url&) override
    {
        return std::nullopt;
    }
    void cachedFileDownloadDidEnd(AdkCachedFile&) override { end.ended = true; }
    void cachedFileDownloadDidFail(AdkCachedFile&, const std::optional<os::Error>& error) override
    {
        end.ended = true;
        end.error = error;
    }
};

LoadEnd cacheAdFile(const std::string& url, double realSeconds)
{
    CachedFileDelegate delegate;
    auto file = std::make_shared<AdkCachedFile>(&delegate, urlOf(url));
    file->validate();
    waitFor(delegate.end, realSeconds);
    file->cancel();
    return delegate.end;
}

LoadEnd sendAnalytics(const std::string& url, double)
{
    // Blocks until the answer or the failure is there, so `ended` is simply true. A null response
    // gives a LoadEnd without an error, which neither isTimeOut nor isTooLong accepts.
    auto response = TallyHTTPEater::sendMethod(
        "GET", urlOf(url), std::nullopt, std::nullopt, TallyHTTPEater::DefaultTimeout, false);
    return {true, response ? response->error() : std::nullopt};
}

class SocialDelegate final : public SNRequestDelegate {
public:
    LoadEnd end;
    void requestDidLoad(SNRequest&, const os::Value&) override { end.ended = true; }
    void requestDidFailWithError(SNRequest&, const os::Error& error) override
    {
        end.ended = true;
        end.error = error;
    }
};

LoadEnd requestSocialNetwork(const std::string& url, double realSeconds)
{
    SocialDelegate delegate;
    auto request = SNRequest::getRequestWithParams(std::make_shared<SNParams>(), "GET", &delegate, url);
    request->connect();
    waitFor(delegate.end, realSeconds);
    // The delegate is a local, so the request has to let go of its pointer before this function
    // returns.
    request->setDelegate(nullptr);
    return delegate.end;
}

class MicroblogDelegate final : public VkMicroblogHTTPURLConnectionDelegate {
public:
    LoadEnd end;
    void connectionDidFinishLoading(VkMicroblogHTTPURLConnection&) override { end.ended = true; }
    void connectionDidFailWithError(VkMicroblogHTTPURLConnection&, const os::Error& error) override
    {
        end.ended = true;
        end.error = error;
    }
};

LoadEnd loadMicroblog(const std::string& url, double realSeconds)
{
    MicroblogDelegate delegate;
    // Nothing starts the connection separately: the wait follows its creation directly.
    auto connection = VkMicroblogHTTPURLConnection::create(os::UrlRequest(urlOf(url), 25), &delegate, 0, 0);
    waitFor(delegate.end, realSeconds);
    connection->cancel();
    return delegate.end;
}

// Shared by both OAuth loads, so that they differ only in the fetcher that sends the request.
std::shared_ptr<OAMutableURLRequest> signedRequest(const std::string& url)
{
    return std::make_shared<OAMutableURLRequest>(
        urlOf(url), std::make_shared<const OAConsumer>("key", "secret"), nullptr, std::nullopt, nullptr);
}

LoadEnd fetchOAuth(const std::string& url, double realSeconds)
{
    LoadEnd end;
    auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        signedRequest(url), [&](const OAServiceTicket&, const os::Bytes&) { end.ended = true; },
        [&](const OAServiceTicket&, const std::optional<os::Error>& error) {
            end.ended = true;
            end.error = error;
        });
    fetcher->start();
    waitFor(end, realSeconds);
    fetcher->cancel();
    return end;
}

// There is no wait here: `end` is read as soon as the call returns, so it counts as ended only if
// one of the handlers ran during the call.
LoadEnd fetchOAuthSynchronously(const std::string& url, double)
{
    LoadEnd end;
    OADataFetcher fetcher;
    fetcher.fetchDataWithRequest(
        signedRequest(url), [&](const OAServiceTicket&, const os::Bytes&) { end.ended = true; },
        [&](const OAServiceTicket&, const std::optional<os::Error>& error) {
            end.ended = true;
            end.error = error;
        });
    return end;
}

LoadEnd loadSynchronously(const std::string& url, double)
{
    auto result = os::UrlConnection::sendSynchronousRequest(os::UrlRequest(urlOf(url)));
    return {true, result.error};
}

}

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. Deadlines are taken from the clients' own constants, and the bounds test follows when one
// changes: a deadline of 60 would allow 60 * 1.25 + 5 = 80 clock seconds.
const std::vector<ClientLoad>& clientLoads()
{
    static const std::vector<ClientLoad> loads = {
        {"fetcher", HtkHTTPFetcher::DefaultDeadlineInterval,
            [](const std::string& url, double seconds) { return fetch(url, seconds, false); }},
        {"fetcher to a file", HtkHTTPFetcher::DefaultDeadlineInterval,
            [](const std::string& url, double seconds) { return fetch(url, seconds, true); }},
        {"ad fetcher", AdkURLConnection::Deadline, fetchAd},
        {"ad file cache", AdkCachedFileDownload::Deadline, cacheAdFile},
        {"analytics", TallyHTTPEater::DefaultTimeout, sendAnalytics},
        {"social-network request", SNRequest::TimeoutInterval, requestSocialNetwork},
        {"microblog connection", VkMicroblogHTTPURLConnection::Deadline, loadMicroblog},
        {"OAuth 1 fetcher", OAMutableURLRequest::AsynchronousDeadline, fetchOAuth},
        {"OAuth 1 synchronous fetcher", OAMutableURLRequest::DefaultTimeoutInterval, fetchOAuthSynchronously},
        {"synchronous load", os::UrlRequest::DefaultTimeoutInterval, loadSynchronously},
    };
    return loads;
}

// False when there is no error, so a load that never ended does not pass for a time-out.
bool isTimeOut(const std::optional<os::Error>& error)
{
    return error && os::isUrlError(*error, os::UrlError::TimedOut);
}

bool isTooLong(const std::optional<os::Error>& error)
{
    return error &&
        (os::isUrlError(*error, os::UrlError::DataLengthExceedsMaximum) ||
            (error->domain == kHtkHTTPFetcherErrorDomain && error->code == kHtkHTTPFetcherErrorBodyTooLarge));
}

}
