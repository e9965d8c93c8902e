/*
 * Runs fetches against loopback servers and compares what reached the server with what the
 * caller's callbacks received. A test registers replies, configures a fetcher and then either runs
 * it to its end with fetch() or uses beginRecording() to watch or stop it midway. Stalled replies
 * hold a fetch open for the tests that interrupt it and are released afterwards. History objects
 * are shared between fetchers where ETags or cookies must carry over, and the background task
 * hooks are shared by the whole class, so the test that sets them also clears them.
 */
#include "clients/fetch/HtkHTTPFetcher.h"

#include "clients/fetch/HtkHTTPFetchHistory.h"
#include "clients/fetch/fetch_test_support.h"
#include "clients/fetch/user_agent.h"
#include "os/core/assertion.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <thread>

using fetch_test::fetch;
using fetch_test::fetcherFor;
using fetch_test::FetchOutcome;
using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::Reply;

namespace {

// A file that cannot be read gives "(none)", which keeps it apart from an empty file, whose text
// is "".
std::string fileText(const std::filesystem::path& path)
{
    auto bytes = os::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "(none)";
}

// Files the fetcher left in the sandbox's tmp.
std::vector<std::string> temporaryFiles()
{
    // Every entry is listed, whoever made it, so a check for an empty list needs a temporary
    // directory that nothing else writes to.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(os::temporaryDirectory()))
        names.push_back(entry.path().filename().string());
    return names;
}

}

TEST(HtkHTTPFetcher, RemembersETagsAndReplaysTheBodyFor304)
{
    LoopbackServer server;
    server.on("GET", "/feed", [](const RecordedRequest& request) {
        // The tag is compared with its quotes, which are part of an ETag's value. A request
        // without it gets the full body.
        if (request.header("If-None-Match") == "\"v1\"")
            return Reply{304};
        return Reply::ok("first body").header("ETag", "\"v1\"");
    });
    struct Case {
        bool cacheBodies;
        std::string secondBody;
        int64_t secondError;
    };
    // With cached bodies a 304 is turned into the stored body and no error. Without them there is
    // nothing to replay, so the 304 itself is reported as a status error with no text.
    for (const auto& c : {Case{true, "first body", 0}, Case{false, "", 304}}) {
        // A new history for each case makes the first fetch go out without a tag and receive the
        // full body.
        auto history = std::make_shared<HtkHTTPFetchHistory>(1024 * 1024, c.cacheBodies);
        history->setShouldRememberETags(true);
        auto first = HtkHTTPFetcher::fetcherWithURLString(server.url("/feed"));
        first->setFetchHistory(history);
        EXPECT_EQ(fetch(*first)->text(), "first body");

        auto second = HtkHTTPFetcher::fetcherWithURLString(server.url("/feed"));
        second->setFetchHistory(history);
        auto outcome = fetch(*second);
        // The tag is sent in both cases, so remembering it does not depend on caching bodies.
        EXPECT_EQ(server.requests().back().header("If-None-Match"), "\"v1\"");
        EXPECT_EQ(outcome->text(), c.secondBody) << c.cacheBodies;
        EXPECT_EQ(outcome->errorCode(), c.secondError) << c.cacheBodies;
        if (outcome->error) {
            EXPECT_EQ(outcome->error->domain, kHtkHTTPFetcherStatusDomain);
        }
    }
}

TEST(HtkHTTPFetcher, PostDataMakesAPostAndErrorsCarryTheBody)
{
    LoopbackServer server;
    server.on("POST", "/submit", Reply::text(422, "bad input"));
    auto fetcher = fetcherFor(server.url("/submit"));
    // No method is set; the server answers this path only for POST, so setting the data alone must
    // have changed the method.
    fetcher->setPostData(os::Bytes{'a', '=', '1'});
    auto outcome = fetch(*fetcher);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].body, "a=1");
    EXPECT_EQ(outcome->errorCode(), 422);
    // The error carries the response body as raw bytes, not as a string, so the expected value is
    // built from bytes too.
    EXPECT_EQ(*outcome->error->userInfo.get("data"), os::Value(os::Bytes{'b', 'a', 'd', ' ', 'i', 'n', 'p', 'u', 't'}));
    EXPECT_EQ(fetcher->statusCode(), 422);
}

TEST(HtkHTTPFetcher, SelectorsComeBeforeBlocksAndOnlyWithADelegate)
{
    LoopbackServer server;
    server.on("POST", "/upload", Reply::ok(std::string(3000, 'r')).inPieces(1000, 0.005));
    std::vector<std::string> events;
    // The selector stores the total and the block compares its own with it. They agree at every
    // step only if the selector is called first for the same progress.
    int64_t sentTotal = 0;
    auto fetcher = fetcherFor(server.url("/upload"));
    fetcher->setPostData(os::Bytes(200000, 'u'));
    fetcher->setSentDataSelector([&](HtkHTTPFetcher&, int64_t, int64_t total, int64_t expected) {
        sentTotal = total;
        EXPECT_EQ(expected, 200000);
    });
    fetcher->setSentDataBlock([&](int64_t, int64_t total, int64_t) { EXPECT_EQ(total, sentTotal); });
    fetcher->setReceivedDataSelector([&](HtkHTTPFetcher&, const HtkHTTPFetcher::Data& soFar) {
        events.push_back("selector " + std::to_string(soFar->size()));
    });
    fetcher->setReceivedDataBlock(
        [&](const HtkHTTPFetcher::Data& soFar) { events.push_back("block " + std::to_string(soFar->size())); });
    // The delegate is moved into the fetcher below, so the weak pointer shows when the fetcher's
    // own hold on it ends.
    auto delegate = std::make_shared<int>(0);
    std::weak_ptr<int> delegateAlive = delegate;
    fetcher->setCompletionBlock([&](const HtkHTTPFetcher::Data&, const os::Error*) { events.push_back("completion"); });
    bool finished = false;
    fetcher->beginFetchWithDelegate(
        std::move(delegate), [&](HtkHTTPFetcher& sender, const HtkHTTPFetcher::Data& data, const os::Error* error) {
            EXPECT_EQ(&sender, fetcher.get());
            EXPECT_EQ(data->size(), 3000u);
            EXPECT_FALSE(error);
            events.push_back("finished");
            finished = true;
        });
    // The finished callback sets its flag before the completion block has run, so the loop also
    // waits until the fetcher is no longer fetching.
    ASSERT_TRUE(test_support::runLoopUntil([&] { return finished && !fetcher->isFetching(); }));
    EXPECT_EQ(sentTotal, 200000);
    // The shortest possible run is selector, block, finished, completion. This also guards the
    // indexes counted back from the end.
    ASSERT_GE(events.size(), 4u);
    // The network may deliver the three pieces in other portions, so the first sizes are left
    // open; only the last block must have seen all 3000 bytes.
    EXPECT_EQ(events[0].substr(0, 9), "selector ");
    EXPECT_EQ(events[1].substr(0, 6), "block ");
    EXPECT_EQ(events[events.size() - 3], "block 3000");
    EXPECT_EQ(events[events.size() - 2], "finished");
    EXPECT_EQ(events.back(), "completion");
    // The callbacks are released after the report; the delegate with them.
    EXPECT_TRUE(delegateAlive.expired());
    EXPECT_FALSE(fetcher->completionBlock());

    // Without a delegate no selector is called.
    events.clear();
    auto second = fetcherFor(server.url("/upload"));
    second->setReceivedDataSelector(
        [&](HtkHTTPFetcher&, const HtkHTTPFetcher::Data&) { events.push_back("selector"); });
    fetch(*second);
    EXPECT_TRUE(events.empty());
}

TEST(HtkHTTPFetcher, RedirectsNeverLeaveHttps)
{
    // The test servers' certificate is trusted while this object lives, so it has to outlast the
    // fetches.
    test_support::TrustedAuthorityScope trust;
    LoopbackServer tls(LoopbackServer::Transport::Https);
    LoopbackServer plain;
    // The TLS server names its own host and port with "http".
    tls.on("GET", "/start", Reply::redirect(302, "http://127.0.0.1:" + std::to_string(tls.port()) + "/end"));
    tls.on("GET", "/end", Reply::ok("secure end"));
    plain.on("GET", "/start", Reply::redirect(301, tls.url("/end")));

    // The second start goes the other way: a redirect from http to https is followed as it stands.
    for (const auto& start : {tls.url("/start"), plain.url("/start")}) {
        auto fetcher = fetcherFor(start);
        auto outcome = fetch(*fetcher);
        EXPECT_EQ(outcome->text(), "secure end") << start;
        // gtest evaluates the streamed text only when the check fails, so the error is
        // dereferenced only when there is one.
        EXPECT_FALSE(outcome->error) << start << " " << outcome->error->description();
        // After a redirect the fetcher's request holds the final URL, not the one it was created
        // with.
        EXPECT_EQ(fetcher->mutableRequest()->url().string(), tls.url("/end"));
    }
    EXPECT_EQ(tls.requests().back().path(), "/end");
}

TEST(HtkHTTPFetcher, RedirectsKeepCredentialsAndCookiesOnTheirServerOnly)
{
    LoopbackServer first;
    LoopbackServer second;
    first.on("GET", "/end", Reply::ok("same server"));
    second.on("GET", "/end", Reply::ok("other server"));
    // The caller's Authorization and Cookie stay with the first server;
    // stored cookies go wherever they match (cookies know no ports).
    struct Case {
        std::string location;
        LoopbackServer* target;
        std::optional<std::string> authorization;
        std::optional<std::string> cookie;
    };
    // On the same server the caller's cookie and the stored one are joined. The name localhost
    // differs from the host that set the cookie, so nothing is sent. The same host on another port
    // loses the caller's headers but still matches the stored cookie.
    const Case cases[] = {
        {first.url("/end"), &first, "Bearer secret", "own=2; stored=1"},
        {"http://localhost:" + std::to_string(second.port()) + "/end", &second, std::nullopt, std::nullopt},
        {second.url("/end"), &second, std::nullopt, "stored=1"},
    };
    for (const auto& c : cases) {
        // The path is registered again for each case, because every case redirects to a different
        // place.
        first.on("GET", "/start", Reply::redirect(302, c.location).setCookie("stored=1; Path=/"));
        auto fetcher = fetcherFor(first.url("/start"));
        fetcher->mutableRequest()->setValue("Bearer secret", "Authorization");
        fetcher->mutableRequest()->setValue("own=2", "Cookie");
        auto outcome = fetch(*fetcher);
        ASSERT_FALSE(outcome->error) << c.location << " " << outcome->error->description();
        // The servers are shared by all cases, so only the latest request belongs to this one.
        const auto arrived = c.target->requests().back();
        EXPECT_EQ(arrived.path(), "/end");
        EXPECT_EQ(arrived.header("Authorization"), c.authorization) << c.location;
        EXPECT_EQ(arrived.header("Cookie"), c.cookie) << c.location;
    }
}

TEST(HtkHTTPFetcher, StoredCookiesGoWithLaterFetchesOnce)
{
    LoopbackServer server;
    server.on("GET", "/login", Reply::ok().setCookie("session=abc; Path=/"));
    server.on("GET", "/page", Reply::ok("page"));
    // Cookies set by the login reach the later fetches only through this shared history.
    auto history = std::make_shared<HtkHTTPFetchHistory>();
    auto login = HtkHTTPFetcher::fetcherWithURLString(server.url("/login"));
    login->setFetchHistory(history);
    fetch(*login);

    // The same stored cookie is offered to both methods: the fetch history method sends it, and
    // the none method sends no Cookie header at all.
    for (int method : {kHtkHTTPFetcherCookieStorageMethodFetchHistory, kHtkHTTPFetcherCookieStorageMethodNone}) {
        auto page = HtkHTTPFetcher::fetcherWithURLString(server.url("/page"));
        page->setFetchHistory(history);
        page->setCookieStorageMethod(method);
        fetch(*page);
        auto cookie = server.requests().back().header("Cookie");
        if (method == kHtkHTTPFetcherCookieStorageMethodNone)
            EXPECT_FALSE(cookie);
        else
            EXPECT_EQ(cookie, "session=abc");
    }
}

TEST(HtkHTTPFetcher, WrongBasicCredentialIsAnsweredThreeTimes)
{
    LoopbackServer server;
    server.on("GET", "/private", Reply::basicChallenge("vault"));
    auto fetcher = fetcherFor(server.url("/private"));
    fetcher->setCredential(os::UrlCredential{"user", "wrong"});
    auto outcome = fetch(*fetcher);
    // One first request and three answers to the challenge make four; the next challenge ends the
    // fetch.
    EXPECT_EQ(server.requestCount(), 4u);
    EXPECT_EQ(server.requests()[3].header("Authorization"), "Basic dXNlcjp3cm9uZw==");
    ASSERT_TRUE(outcome->error);
    // Giving up on the challenge is an error of the fetcher's own domain, not a status error with
    // code 401, and it carries the challenge with its realm.
    EXPECT_EQ(outcome->error->domain, kHtkHTTPFetcherErrorDomain);
    EXPECT_EQ(outcome->error->code, kHtkHTTPFetcherErrorAuthenticationChallengeFailed);
    EXPECT_EQ(*outcome->error->userInfo.get("challenge")->get("realm"), os::Value("vault"));
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_FALSE(fetcher->isFetching());
}

TEST(HtkHTTPFetcher, DownloadsReplaceTheFileOnlyAfterSuccess)
{
    // The home comes first, so that the documents and temporary directories used below belong to
    // this test.
    os::TemporaryHome home;
    LoopbackServer server;
    server.on("GET", "/movie", Reply::ok("whole movie").inPieces(4, 0.01));
    server.on("GET", "/missing", Reply::text(500, "no"));
    Reply stalled = Reply::ok("never");
    // The head arrives and the body does not, which holds the fetch at the point where its
    // temporary file exists and is still incomplete.
    stalled.stallAfterHead = true;
    server.on("GET", "/stalled", stalled);
    auto target = os::documentsDirectory() / "movie.mov";
    ASSERT_TRUE(os::writeFileAtomically(target, std::string_view("old")));

    // A failure leaves the old file and no temporary one.
    auto failing = fetcherFor(server.url("/missing"));
    failing->setDownloadPath(target);
    EXPECT_EQ(fetch(*failing)->errorCode(), 500);
    EXPECT_EQ(fileText(target), "old");
    EXPECT_TRUE(temporaryFiles().empty());

    // So does a stop: the temporary file exists while the fetch runs.
    auto stopped = fetcherFor(server.url("/stalled"));
    stopped->setDownloadPath(target);
    auto stoppedOutcome = fetch_test::beginRecording(*stopped);
    // The temporary file is looked for only after the response has arrived.
    ASSERT_TRUE(test_support::runLoopUntil([&] { return stopped->response().has_value(); }));
    auto temporary = stopped->temporaryDownloadPath();
    EXPECT_EQ(temporary.parent_path(), os::temporaryDirectory());
    EXPECT_TRUE(std::filesystem::exists(temporary));
    // A partial download may be read and written by its owner only.
    EXPECT_EQ(std::filesystem::status(temporary).permissions(),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The stop comes before the stalls are released, so the rest of the body cannot complete the
    // download first.
    stopped->stopFetching();
    server.releaseStalls();
    EXPECT_FALSE(stoppedOutcome->finished());
    EXPECT_EQ(fileText(target), "old");
    EXPECT_TRUE(temporaryFiles().empty());

    // Success moves the whole body into place, and only then.
    auto succeeding = fetcherFor(server.url("/movie"));
    succeeding->setDownloadPath(target);
    std::vector<std::string> seenWhileLoading;
    succeeding->setReceivedDataBlock([&](const HtkHTTPFetcher::Data& soFar) {
        // A download to a file passes no data to the block, because the bytes go to disk; the
        // outcome's data is empty for the same reason.
        EXPECT_FALSE(soFar);
        seenWhileLoading.push_back(fileText(target));
    });
    auto outcome = fetch(*succeeding);
    EXPECT_FALSE(outcome->error);
    EXPECT_FALSE(outcome->data);
    // Without this check the loop below would pass even if the block had never been called.
    EXPECT_FALSE(seenWhileLoading.empty());
    for (const auto& seen : seenWhileLoading)
        EXPECT_EQ(seen, "old");
    EXPECT_EQ(fileText(target), "whole movie");
    // The 11 bytes of "whole movie", sent in pieces of 4, 4 and 3.
    EXPECT_EQ(succeeding->downloadedLength(), 11u);
    EXPECT_TRUE(temporaryFiles().empty());
}

TEST(HtkHTTPFetcher, BodiesPastTheLimitFailAndCancel)
{
    LoopbackServer server;
    server.on("GET", "/announced", Reply::ok(std::string(1000, 'a')));
    Reply chunked = Reply::ok(std::string(1000, 'c')).inPieces(100, 0.005);
    // A chunked reply announces no length, so the fetcher has to notice the limit by counting: the
    // first 100 bytes still fit and the following ones do not.
    chunked.chunked = true;
    server.on("GET", "/chunked", chunked);
    server.on("GET", "/fits", Reply::ok(std::string(100, 'f')));
    struct Case {
        const char* path;
        int64_t error;
    };
    // The last case has exactly 100 bytes and succeeds, so the limit itself is allowed.
    for (const auto& c : {Case{"/announced", kHtkHTTPFetcherErrorBodyTooLarge},
             Case{"/chunked", kHtkHTTPFetcherErrorBodyTooLarge}, Case{"/fits", 0}}) {
        auto fetcher = fetcherFor(server.url(c.path));
        fetcher->setMaxDownloadedDataLength(100);
        auto outcome = fetch(*fetcher);
        EXPECT_EQ(outcome->errorCode(), c.error) << c.path;
        EXPECT_FALSE(fetcher->isFetching());
        // Both are tested so that a missing error is reported by the check above instead of being
        // dereferenced here.
        if (c.error && outcome->error) {
            EXPECT_EQ(outcome->error->domain, kHtkHTTPFetcherErrorDomain);
            EXPECT_EQ(outcome->error->localizedDescription(),
                "The response body is larger than the fetcher's limit of 100 bytes");
        }
    }
}

TEST(HtkHTTPFetcher, BeginningWithoutRequestOrTwiceFailsAtOnce)
{
    // Captured assertions can be counted and read here; the first begin is expected to raise
    // exactly one.
    os::AssertionCapture assertions;
    // An invalid URL still yields a fetcher, only one without a request; the failure shows when
    // the fetch begins.
    auto noRequest = HtkHTTPFetcher::fetcherWithURLString("not a url");
    bool begun = true;
    auto outcome = fetch_test::beginRecording(*noRequest, &begun);
    EXPECT_FALSE(begun);
    // The callback receives the error even though the begin itself returned false.
    EXPECT_EQ(outcome->errorCode(), kHtkHTTPFetcherErrorDownloadFailed);
    ASSERT_EQ(assertions.failures().size(), 1u);
    EXPECT_EQ(assertions.failures()[0].expression, "beginFetchWithDelegate requires a request");

    LoopbackServer server;
    Reply stalled = Reply::ok();
    stalled.stallBeforeHead = true;
    server.on("GET", "/slow", stalled);
    auto running = fetcherFor(server.url("/slow"));
    auto first = fetch_test::beginRecording(*running);
    // The second begin fails through its own callback and leaves the running fetch alone; the
    // first outcome is still open at the end.
    auto second = fetch_test::beginRecording(*running, &begun);
    EXPECT_FALSE(begun);
    EXPECT_EQ(second->errorCode(), kHtkHTTPFetcherErrorDownloadFailed);
    running->stopFetching();
    server.releaseStalls();
    EXPECT_FALSE(first->finished());
}

TEST(HtkHTTPFetcher, ExpiredBackgroundTimeEndsTheFetch)
{
    std::atomic<uint64_t> endedTask = 0;
    std::function<void()> expire;
    // The hooks are static, so they apply to every fetcher. The start hook keeps the expiry
    // handler for the test and returns 77, which the end hook must be given back.
    HtkHTTPFetcher::setBackgroundTasks({[&](std::function<void()> handler) {
                                            expire = std::move(handler);
                                            return uint64_t(77);
                                        },
        [&](uint64_t identifier) { endedTask = identifier; }});
    LoopbackServer server;
    Reply stalled = Reply::ok();
    stalled.stallBeforeHead = true;
    server.on("GET", "/slow", stalled);
    auto fetcher = fetcherFor(server.url("/slow"));
    fetcher->setShouldFetchInBackground(true);
    auto outcome = fetch_test::beginRecording(*fetcher);
    ASSERT_TRUE(expire);

    // The platform calls the handler on a thread of its own and waits.
    std::thread platform([&] { expire(); });
    // This thread has to run its loop while the handler waits on the other one. Joining first
    // could block both, since the outcome is delivered here.
    EXPECT_TRUE(fetch_test::waitFor(*outcome));
    platform.join();
    server.releaseStalls();
    // The hooks capture local variables by reference, so they must be removed before this test
    // returns.
    HtkHTTPFetcher::setBackgroundTasks({});

    EXPECT_EQ(outcome->errorCode(), kHtkHTTPFetcherErrorBackgroundExpiration);
    // The expiry came from another thread, yet the callback ran on the one that began the fetch.
    EXPECT_EQ(outcome->thread, os::Thread::current());
    EXPECT_EQ(endedTask, 77u);
    EXPECT_FALSE(fetcher->isFetching());
}

TEST(HtkHTTPFetcher, PropertiesAndCommentsAreKeptForTheCaller)
{
    auto fetcher = HtkHTTPFetcher::fetcherWithURLString("http://127.0.0.1/");
    fetcher->setProperty("ticket", 7);
    // The string is built explicitly: a bare literal would be stored as a const char*, and
    // any_cast needs the exact type.
    fetcher->addPropertiesFromDictionary({{"name", std::string("upload")}});
    EXPECT_EQ(std::any_cast<int>(fetcher->propertyForKey("ticket")), 7);
    // Setting an empty value removes the key, which leaves "name" as the only property.
    fetcher->setProperty("ticket", std::any());
    EXPECT_FALSE(fetcher->propertyForKey("ticket").has_value());
    EXPECT_EQ(fetcher->properties().size(), 1u);
    fetcher->setCommentWithFormat("chunk %d of %s", 3, "movie");
    EXPECT_EQ(fetcher->comment(), "chunk 3 of movie");
    // A null format clears the comment.
    fetcher->setCommentWithFormat(nullptr);
    EXPECT_EQ(fetcher->comment(), "");
}

TEST(HtkHTTPFetcherUserAgent, TokensLoseSeparatorsAndSpacesBecomeUnderscores)
{
    EXPECT_EQ(userAgentTokenFromString("My App (beta)"), "My_App_beta");
    // Tab, newline, slash, equals sign, semicolon and quote are dropped without a replacement;
    // only the plain space becomes an underscore.
    EXPECT_EQ(userAgentTokenFromString("a\tb\nc/d=e;f\"g"), "abcdefg");
    // A missing string stays missing and does not become an empty token.
    EXPECT_EQ(userAgentTokenFromString(std::nullopt), std::nullopt);
    // The text depends on the machine, so only its shape is checked: a slash and no spaces.
    auto device = deviceSystemVersionString();
    EXPECT_EQ(device.find(' '), std::string::npos);
    EXPECT_NE(device.find('/'), std::string::npos);
}
