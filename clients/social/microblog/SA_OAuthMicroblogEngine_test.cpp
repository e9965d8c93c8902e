/*
 * Exercises the OAuth engine from outside, through its public calls and what its delegate records.
 * The sign-in tests go through a test token server in a fixed order: request token, PIN, access
 * token, then signed API requests. The others need no server: they give the delegate a cache
 * string or set environment variables and look at the state the engine derives from them. The
 * cache string links the two halves, since what one engine stores is what a later engine restores
 * its login from.
 */
#include "clients/social/microblog/SA_OAuthMicroblogEngine.h"
#include "clients/social/microblog/microblog_test_delegate.h"
#include "clients/social/microblog/microblog_test_token_server.h"

#include "os/core/Clock.h"
#include "os/core/assertion.h"
#include "os/net/url_error.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/oauth_signature_check.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using microblog_test::AccessAnswer;
using microblog_test::ConsumerKey;
using microblog_test::ConsumerSecret;
using microblog_test::EngineEvents;
using microblog_test::TokenServer;
using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::Reply;

// Walks through the whole login, then restores it in a second engine and sends two signed requests
// with it. The server's request list keeps growing through all of this, so the indexes further
// down depend on the order of the calls.
TEST(SA_OAuthMicroblogEngine, SignInAndSignedRequests)
{
    TokenServer provider;
    SA_OAuthMicroblogEngine& engine = provider.engine;
    EXPECT_FALSE(engine.OAuthSetup());
    EXPECT_FALSE(engine.isAuthorized());

    // The token steps block until they are answered, so their results can be checked on the very
    // next line without waiting.
    engine.requestRequestToken();
    EXPECT_TRUE(engine.OAuthSetup());
    ASSERT_TRUE(engine.requestToken());
    EXPECT_EQ(engine.requestToken()->key(), "rt-1");

    auto page = engine.authorizeURLRequest();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url().string(), "https://" + provider.host + "/oauth/authorize?oauth_token=rt-1");

    // The PIN has to be set before the access token is requested, as it goes into that step and
    // into the stored string.
    engine.setPin("1234567");
    engine.requestAccessToken();
    EXPECT_TRUE(provider.events.tokenFailures.empty());
    // The engine adds the PIN to the server's answer as oauth_verifier before storing it. The "
    // for ann" part is the recorder's own, which joins the data and the username.
    EXPECT_EQ(provider.events.stored,
        (std::vector<std::string>{std::string(AccessAnswer) + "&oauth_verifier=1234567 for ann"}));
    EXPECT_EQ(engine.username(), "ann");
    EXPECT_TRUE(engine.isAuthorized());

    // A later session restores the login from the cache string, PIN and all.
    EngineEvents later;
    later.cache = provider.events.cache;
    SA_OAuthMicroblogEngine restored(&later);
    restored.setConsumerKey(ConsumerKey);
    restored.setConsumerSecret(ConsumerSecret);
    ASSERT_TRUE(restored.isAuthorized());
    EXPECT_EQ(restored.username(), "ann");
    auto token = restored.getAccessToken();
    EXPECT_EQ(token->key(), "at-1");
    EXPECT_EQ(token->secret(), "ats%2B1"); // as the server wrote it
    EXPECT_EQ(token->pin(), "1234567");

    // Unlike a token step, an API request returns before its answer, so the test waits for it by
    // what the call returned.
    ASSERT_TRUE(later.waitFor(restored.getRepliesStartingAtPage(2)));
    EXPECT_EQ(later.events, (std::vector<std::string>{"succeeded", "statuses 1", "finished"}));
    auto requests = provider.server.requests();
    // The request token, the access token and the replies make three. Restoring the login sent
    // nothing, so index 2 is the replies request.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].target, "/statuses/replies.xml?page=2");
    EXPECT_EQ(requests[2].header("X-Microblog-Client"), "JtRptgeckNfphcn");
    // The PIN reached this engine only through the cache string, so finding it in the header shows
    // that the restored token is the one used for signing.
    EXPECT_NE(requests[2].header("Authorization")->find("oauth_verifier=\"1234567\""), std::string::npos);

    // Emptying the recorder in place keeps the engine's delegate pointer valid and leaves only the
    // next request's events to compare.
    later = {};
    ASSERT_TRUE(later.waitFor(restored.sendUpdate("hello there")));
    EXPECT_EQ(later.events, (std::vector<std::string>{"succeeded", "statuses 1", "finished"}));
    requests = provider.server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].target, "/statuses/update.xml");
    EXPECT_EQ(requests[3].body, "status=hello%20there&source=jtrptgecknfphcn");
    EXPECT_EQ(provider.refusals, std::vector<std::string>{});
}

TEST(SA_OAuthMicroblogEngine, RefusedTokenStepsReachTheDelegate)
{
    TokenServer provider;
    SA_OAuthMicroblogEngine& engine = provider.engine;
    engine.requestRequestToken();
    // The request-token step before this succeeds, so the single failure counted below belongs to
    // the access-token step.
    engine.setPin("7654321"); // not the PIN the server issued
    engine.requestAccessToken();

    ASSERT_EQ(provider.events.tokenFailures.size(), 1u);
    ASSERT_TRUE(provider.events.tokenFailures[0]);
    EXPECT_EQ(provider.events.tokenFailures[0]->domain, "HTTP");
    EXPECT_EQ(provider.events.tokenFailures[0]->code, 401);
    // A refused exchange stores nothing and leaves the request token in place.
    EXPECT_TRUE(provider.events.stored.empty());
    EXPECT_FALSE(engine.isAuthorized());
    EXPECT_EQ(engine.requestToken()->key(), "rt-1");
}

// Checks the time-out without real waiting: the server holds its answer back while another thread
// moves a virtual clock.
TEST(SA_OAuthMicroblogEngine, StalledTokenServerTimesOut)
{
    TokenServer provider;
    Reply stalled = Reply::text(200, "oauth_token=late");
    // Held back before the head, the reply gives the client nothing at all, so only the time-out
    // can end the call.
    stalled.stallBeforeHead = true;
    provider.server.on("POST", "/oauth/request_token", stalled);

    os::VirtualClockScope clock;
    // requestRequestToken() blocks this thread, so the clock must be advanced from another one.
    std::thread timekeeper([&] {
        // Once the request is at the server, time passes beyond the time-out.
        if (provider.server.waitForRequests(1))
            clock.advance(OAMutableURLRequest::DefaultTimeoutInterval + 1);
    });
    provider.engine.requestRequestToken();
    timekeeper.join();
    // Released only after the call has returned, so the late answer cannot be what ended it. Its
    // token "late" must not turn up in the engine either.
    provider.server.releaseStalls();

    ASSERT_EQ(provider.events.tokenFailures.size(), 1u);
    ASSERT_TRUE(provider.events.tokenFailures[0]);
    EXPECT_TRUE(os::isUrlError(*provider.events.tokenFailures[0], os::UrlError::TimedOut));
    EXPECT_FALSE(provider.engine.requestToken());
}

TEST(SA_OAuthMicroblogEngine, RestoringTheLogin)
{
    os::TemporaryHome home;
    struct Case {
        std::optional<std::string> cache;
        bool authorized;
        std::optional<std::string> username;
    };
    // A login needs both a key and a secret that are not empty, while the username is read
    // regardless. The fourth row has a key but no secret: not authorized, yet the username is "x".
    const Case cases[] = {
        {std::nullopt, false, std::nullopt},
        {"", false, std::nullopt},
        {"oauth_token=&oauth_token_secret=&screen_name=x", false, "x"},
        {"oauth_token=k&screen_name=x", false, "x"},
        {"oauth_token=k&oauth_token_secret=s&screen_name=x", true, "x"},
    };
    for (const Case& c : cases) {
        // Overrides the lookup itself so that a row can answer nullopt as well as an empty string.
        struct Cache : EngineEvents {
            std::optional<std::string> answer;
            std::optional<std::string> cachedMicroblogOAuthDataForUsername(const std::optional<std::string>&) override
            {
                return answer;
            }
        } delegate;
        delegate.answer = c.cache;
        SA_OAuthMicroblogEngine engine(&delegate);
        EXPECT_EQ(engine.isAuthorized(), c.authorized) << c.cache.value_or("(none)");
        EXPECT_EQ(engine.username(), c.username);
        auto token = engine.getAccessToken();
        ASSERT_TRUE(token);
        // getAccessToken() gives a token object even without a login, and its key is then nullopt.
        // This holds for the row with only "oauth_token=k" too: half a login is not restored in
        // part.
        EXPECT_EQ(token->key().has_value(), c.authorized);
        EXPECT_TRUE(delegate.stored.empty()); // the stored string stays until the next store
    }
}

TEST(SA_OAuthMicroblogEngine, ClearingTheLogin)
{
    os::TemporaryHome home;
    test_support::EnvironmentScope host("VESPERINE_MICROBLOG_OAUTH_HOST", "oauth.example.test");
    EngineEvents delegate;
    delegate.cache = "oauth_token=k&oauth_token_secret=s&screen_name=x";
    SA_OAuthMicroblogEngine engine(&delegate);
    engine.setConsumerKey(ConsumerKey);
    engine.setConsumerSecret(ConsumerSecret);
    ASSERT_TRUE(engine.isAuthorized());
    // The engine has a login, a consumer and a PIN before the clearing, so the false answers below
    // come from clearAccessToken() and not from an engine that was never set up.
    ASSERT_TRUE(engine.consumer());
    engine.setPin("1");

    engine.clearAccessToken();
    // Empty data is stored under the old username, which the engine itself keeps: "" and "x" are
    // recorded as " for x".
    EXPECT_EQ(delegate.stored, std::vector<std::string>{" for x"});
    EXPECT_FALSE(engine.OAuthSetup());
    EXPECT_FALSE(engine.pin());
    EXPECT_EQ(engine.username(), "x");
    EXPECT_FALSE(engine.isAuthorized());

    // No request token: the page still opens, with an empty token.
    auto page = engine.authorizeURLRequest();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url().query(), "oauth_token=");
}

// The page the user signs in on: on the OAuth host, unless its own address
// is set (a test server's, say); none when neither is.
TEST(SA_OAuthMicroblogEngine, TheAuthorisationPageFollowsItsSettings)
{
    os::TemporaryHome home;
    struct Case {
        std::optional<std::string> host;
        std::optional<std::string> page;
        std::optional<std::string> expected;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, std::nullopt, std::nullopt},
             {"oauth.example.test", std::nullopt, "https://oauth.example.test/oauth/authorize"},
             {"oauth.example.test", "http://127.0.0.1:8080/authorize", "http://127.0.0.1:8080/authorize"},
             {std::nullopt, "http://127.0.0.1:8080/authorize", "http://127.0.0.1:8080/authorize"}}) {
        // Both variables are in place before the engine is built, so the result does not depend on
        // whether it reads them at construction or on first use.
        test_support::EnvironmentScope host("VESPERINE_MICROBLOG_OAUTH_HOST", c.host);
        test_support::EnvironmentScope page("VESPERINE_MICROBLOG_AUTHORIZE_URL", c.page);
        EngineEvents delegate;
        SA_OAuthMicroblogEngine engine(&delegate);
        const auto& url = engine.authorizeURL();
        EXPECT_EQ(url ? std::optional<std::string>(url->string()) : std::nullopt, c.expected);
    }
}

TEST(SA_OAuthMicroblogEngine, ConsumerNeedsKeyAndSecret)
{
    os::TemporaryHome home;
    test_support::EnvironmentScope host("VESPERINE_MICROBLOG_OAUTH_HOST", "oauth.example.test");
    EngineEvents delegate;
    SA_OAuthMicroblogEngine engine(&delegate);
    engine.setConsumerKey("key");
    // Must exist before getConsumer() runs, so that the failed assertion is recorded here. Only
    // the key was set, so the missing secret is what triggers it.
    os::AssertionCapture capture;
    EXPECT_FALSE(engine.getConsumer());
    ASSERT_EQ(capture.failures().size(), 1u);
    // The host in the message comes from the environment variable set above.
    EXPECT_EQ(capture.failures()[0].expression,
        "You must first set your Consumer Key and Consumer Secret properties. Visit "
        "http://oauth.example.test/oauth_clients/new to obtain these.");
    EXPECT_EQ(capture.failures()[0].function, "getConsumer");
    EXPECT_FALSE(engine.OAuthSetup());
}

TEST(SA_OAuthMicroblogEngine, UsernameFromTheAnswer)
{
    struct Case {
        std::optional<std::string> body;
        std::optional<std::string> username;
    };
    // A name must match whole, so "screen_names" does not count. A pair with a second "=" is
    // passed over, as is a part without one ("c"). The first match wins, and an empty value gives
    // "" rather than nullopt.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"a=1&screen_name=b&c", "b"},
        {"screen_name=a=b", std::nullopt},
        {"screen_name=", ""},
        {"oauth_token=t&screen_name=first&screen_name=second", "first"},
        {"screen_names=x", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SA_OAuthMicroblogEngine::extractUsernameFromHTTPBody(c.body), c.username) << c.body.value_or("");
}

}
