/*
 * Runs the synchronous and the asynchronous OAuth fetcher against a local loopback server and
 * checks what their handlers report. The handlers made by finishInto and failInto write an Outcome
 * into an optional, so an empty optional means that no handler has run. Asynchronous loads
 * progress only while runLoopUntil turns this thread's run loop; a synchronous fetch has already
 * reported when its call returns.
 */
#include "clients/social/OAAsynchronousDataFetcher.h"
#include "clients/social/OADataFetcher.h"
#include "clients/social/oauth_signing.h"

#include "os/net/url_error.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

using test_support::LoopbackServer;
using test_support::Reply;

// One handler call flattened into comparable values; kind tells which of the two handlers ran,
// apart from the ticket's own success flag.
struct Outcome {
    std::string kind; // "finish" or "fail"
    bool didSucceed = false;
    std::optional<int> status;
    std::string data;
    std::optional<os::Error> error;
};

// The handler keeps a reference, so the optional must outlive the fetch. A second report would
// overwrite the first.
OAFetchFinishHandler finishInto(std::optional<Outcome>& outcome)
{
    return [&outcome](const OAServiceTicket& ticket, const os::Bytes& data) {
        outcome = Outcome{"finish", ticket.didSucceed(),
            ticket.response() ? std::optional<int>(ticket.response()->statusCode()) : std::nullopt,
            std::string(data.begin(), data.end()), std::nullopt};
    };
}

OAFetchFailHandler failInto(std::optional<Outcome>& outcome)
{
    return [&outcome](const OAServiceTicket& ticket, const std::optional<os::Error>& error) {
        outcome = Outcome{"fail", ticket.didSucceed(),
            ticket.response() ? std::optional<int>(ticket.response()->statusCode()) : std::nullopt, {}, error};
    };
}

// Nonce and timestamp are fixed so that a signature can be computed again and compared. The null
// token, realm and provider select the request's defaults.
std::shared_ptr<OAMutableURLRequest> requestFor(const std::string& url)
{
    return std::make_shared<OAMutableURLRequest>(*os::Url::parse(url),
        std::make_shared<OAConsumer>("consumer-key", "consumer-secret"), nullptr, std::nullopt, nullptr,
        "2E1B5C1A-6F43-4B0B-9E2A-51C7D3F1A001", "1300000000");
}

// The server is destroyed on return, so the URL names a port on which nothing should be listening
// any more.
std::string refusedUrl()
{
    LoopbackServer closed;
    return closed.url("/oauth/request_token");
}

// An HTTP error status still arrives through the finish handler; only didSucceed changes. 399 and
// 400 sit on either side of the boundary, and the body is delivered in both cases.
TEST(OADataFetcher, StatusDecidesSuccess)
{
    LoopbackServer server;
    server.on("GET", "/200", Reply::text(200, "oauth_token=t&oauth_token_secret=s"));
    server.on("GET", "/399", Reply::text(399, "odd"));
    server.on("GET", "/400", Reply::text(400, "bad"));
    server.on("GET", "/401", Reply::text(401, "Failed to validate oauth signature and token"));
    struct Case {
        const char* path;
        bool didSucceed;
        const char* data;
    };
    const Case cases[] = {
        {"/200", true, "oauth_token=t&oauth_token_secret=s"},
        {"/399", true, "odd"},
        {"/400", false, "bad"},
        {"/401", false, "Failed to validate oauth signature and token"},
    };
    for (const Case& c : cases) {
        std::optional<Outcome> sync;
        OADataFetcher().fetchDataWithRequest(requestFor(server.url(c.path)), finishInto(sync), failInto(sync));
        ASSERT_TRUE(sync) << c.path;
        EXPECT_EQ(sync->kind, "finish") << c.path;
        EXPECT_EQ(sync->didSucceed, c.didSucceed) << c.path;
        EXPECT_EQ(sync->data, c.data);

        std::optional<Outcome> async;
        auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
            requestFor(server.url(c.path)), finishInto(async), failInto(async));
        fetcher->start();
        ASSERT_TRUE(test_support::runLoopUntil([&] { return async.has_value(); })) << c.path;
        EXPECT_EQ(async->kind, "finish") << c.path;
        EXPECT_EQ(async->didSucceed, c.didSucceed) << c.path;
        EXPECT_EQ(async->data, c.data);
    }
}

// Parameters are set after the request is made and signing happens inside the fetch, so the sent
// header has to cover them, in the query for GET and in the body for POST.
TEST(OADataFetcher, SignsAtSendTimeWithTheParametersThenSet)
{
    LoopbackServer server;
    server.on("GET", "/statuses", Reply::text(200, "[]"));
    server.on("POST", "/oauth/access_token", Reply::text(200, "oauth_token=a"));

    auto get = requestFor(server.url("/statuses"));
    get->setParameters({{"q", "a b"}, {"count", "5"}});
    std::optional<Outcome> outcome;
    OADataFetcher().fetchDataWithRequest(get, finishInto(outcome), failInto(outcome));

    auto post = requestFor(server.url("/oauth/access_token"));
    // The method has to be set before the parameters, because setParameters chooses between query
    // and form body by the current method.
    post->setHttpMethod("POST");
    post->setParameters({{"x_auth_mode", "client_auth"}});
    OADataFetcher().fetchDataWithRequest(post, finishInto(outcome), failInto(outcome));

    // Stops the test here if a request is missing, since both are indexed below.
    ASSERT_EQ(server.requests().size(), 2u);
    // Computes the header independently of prepare(), from the request's public getters and the
    // signing functions, with the empty realm that requestFor leaves.
    auto expectedHeader = [](const OAMutableURLRequest& request) {
        OAHMAC_SHA1SignatureProvider hmac;
        oauth::SigningInput input{
            request.consumer().get(), request.token().get(), "", &hmac, request.timestamp(), request.nonce()};
        std::string base =
            oauth::signatureBaseString(request.httpMethod(), request.url().string(), request.parameters(), input);
        return oauth::authorizationHeader(input, hmac.signClearText(base, oauth::signingKey(input)));
    };
    const auto requests = server.requests();
    const auto& sentGet = requests[0];
    EXPECT_EQ(sentGet.query(), "q=a%20b&count=5");
    EXPECT_EQ(sentGet.header("Authorization"), expectedHeader(*get));
    // The base string lists parameters sorted by name, so count comes directly before
    // oauth_consumer_key although q was set first. The separators "=" and "&" appear escaped as
    // %3D and %26.
    EXPECT_NE(get->signatureBaseString().find("count%3D5%26oauth_consumer_key"), std::string::npos);
    // The value is escaped twice: "a b" becomes "a%20b" as a parameter, and its "%" becomes "%25"
    // in the base string, giving "a%2520b".
    EXPECT_NE(get->signatureBaseString().find("q%3Da%2520b"), std::string::npos);
    // Without a token, oauth_signature_method follows the consumer key directly.
    EXPECT_TRUE(sentGet.header("Authorization")
                    ->starts_with("OAuth realm=\"\", oauth_consumer_key=\"consumer-key\", "
                                  "oauth_signature_method=\"HMAC-SHA1\", oauth_signature=\""));

    const auto& sentPost = requests[1];
    EXPECT_EQ(sentPost.body, "x_auth_mode=client_auth");
    EXPECT_EQ(sentPost.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(sentPost.header("Authorization"), expectedHeader(*post));
    // Form body parameters are part of what gets signed, just like those of a query.
    EXPECT_NE(post->signatureBaseString().find("x_auth_mode%3Dclient_auth"), std::string::npos);
}

// When no connection is made, both fetchers must use the fail handler, with an error but no
// response and so no status.
TEST(OADataFetcher, RefusedConnectionFailsWithErrorAndNoResponse)
{
    std::string url = refusedUrl();
    std::optional<Outcome> sync;
    OADataFetcher().fetchDataWithRequest(requestFor(url), finishInto(sync), failInto(sync));
    std::optional<Outcome> async;
    auto fetcher =
        OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(requestFor(url), finishInto(async), failInto(async));
    fetcher->start();
    ASSERT_TRUE(test_support::runLoopUntil([&] { return async.has_value(); }));

    for (const auto& outcome : {sync, async}) {
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, "fail");
        EXPECT_FALSE(outcome->didSucceed);
        EXPECT_FALSE(outcome->status);
        ASSERT_TRUE(outcome->error);
        EXPECT_TRUE(os::isUrlError(*outcome->error, os::UrlError::CannotConnectToHost))
            << outcome->error->description();
    }
}

// Covers cancel before any start and cancel while the answer is still pending.
TEST(OAAsynchronousDataFetcher, CancelReportsNothing)
{
    LoopbackServer server;
    Reply slow = Reply::ok("late");
    // The server holds back the whole answer until releaseStalls, so the load is certain to be
    // unfinished when it is cancelled.
    slow.stallBeforeHead = true;
    server.on("GET", "/slow", slow);

    std::optional<Outcome> outcome;
    auto fetcher = OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
        requestFor(server.url("/slow")), finishInto(outcome), failInto(outcome));
    fetcher->cancel(); // never started: nothing happens
    EXPECT_EQ(server.requestCount(), 0u);

    fetcher->start();
    // Waits until the server has seen the request, so that cancel hits a load that is really
    // running.
    ASSERT_TRUE(test_support::runLoopUntil([&] { return server.requestCount() == 1; }));
    fetcher->cancel();
    server.releaseStalls();
    // The condition is never true, so the loop runs for the full 0.2 seconds and gives a late
    // answer the chance to reach a handler.
    test_support::runLoopUntil([] { return false; }, 0.2);
    EXPECT_FALSE(outcome);
}

}
