/*
 * Drives an HtkOAuth2Authentication against a loopback provider that records the token requests it
 * gets, and compares those requests, the resulting headers and the token state with fixed
 * expectations. Tests that authorize go through the fixture's helper, which stores the callback's
 * answer in a shared record; the test then pumps the run loop until that record shows a call,
 * because a refresh is answered asynchronously. GoogleTest builds the fixture anew for each test,
 * so request and refresh counts start over there, but rows of a table inside one test share the
 * provider. The helper tests at the end work on strings and held state alone.
 */
#include "clients/fetch/oauth2/HtkOAuth2Authentication.h"

#include "clients/fetch/fetch_test_support.h"
#include "os/core/Clock.h"
#include "os/core/NotificationCenter.h"
#include "os/core/Thread.h"
#include "os/data/TemporaryHome.h"
#include "tests/support/LoopbackOAuth2Provider.h"
#include "tests/support/form_text.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using test_support::LoopbackOAuth2Provider;

constexpr const char* kNativeRedirect = "urn:ietf:wg:oauth:2.0:oob";

// What one authorization reported.
struct Authorized {
    // Doubles as the completion signal the waiting loops poll; a value above 1 would mean the
    // callback ran twice for one request.
    int calls = 0;
    std::optional<os::Error> error;
    std::string header;
    // Recorded inside the callback, so a test can compare it with the thread that asked.
    std::shared_ptr<os::Thread> thread;
};

class OAuth2AuthenticationTest : public ::testing::Test {
protected:
    std::shared_ptr<HtkOAuth2Authentication> makeAuth()
    {
        // The client identity must equal the pair the provider member is built with.
        return HtkOAuth2Authentication::authenticationWithServiceProvider(
            "Provider", os::Url::parse(provider.tokenURL()), kNativeRedirect, "C", "S");
    }

    // Authorizes a request for `url` and records the answer in `out`.
    std::shared_ptr<os::UrlRequest> authorize(
        HtkOAuth2Authentication& auth, const std::string& url, const std::shared_ptr<Authorized>& out)
    {
        auto request = std::make_shared<os::UrlRequest>(*os::Url::parse(url));
        // The lambda holds `out` by value, so the record stays alive even if the answer comes
        // after the caller has dropped its own pointer.
        auth.authorizeRequest(request,
            [out](HtkFetcherAuthorizationProtocol&, const std::shared_ptr<os::UrlRequest>& r, const os::Error* error) {
                ++out->calls;
                // The error comes as a pointer, so it is copied for checks made after the callback
                // returns; null becomes nullopt, which the tests read as success.
                out->error = error ? std::optional(*error) : std::nullopt;
                out->header = r ? r->valueForHttpHeaderField("Authorization").value_or("") : "";
                out->thread = os::Thread::current();
            });
        // The caller gets the very object that was queued, which matters because a waiting request
        // is not matched by its URL.
        return request;
    }

    std::shared_ptr<Authorized> authorizeAndWait(HtkOAuth2Authentication& auth, const std::string& url)
    {
        auto out = std::make_shared<Authorized>();
        authorize(auth, url, out);
        // The result of the wait is not checked here: on a timeout `calls` is still 0, and the
        // caller's expectations have to catch that.
        test_support::runLoopUntil([&] { return out->calls > 0; });
        return out;
    }

    // Members are built in this order and destroyed in reverse, so the home directory and the
    // trust scope are in place before the provider starts and outlast it.
    os::TemporaryHome home;
    test_support::TrustedAuthorityScope trust;
    LoopbackOAuth2Provider provider{"C", "S"};
};

TEST_F(OAuth2AuthenticationTest, CodeExchangeSendsTheFormBodyAndTakesTheJSONAnswer)
{
    auto auth = makeAuth();
    // With a code and no refresh token held, the token fetch becomes a code exchange, seen below
    // as grant_type=authorization_code.
    auth->setCode("K");
    auth->setScope("https://videos.example/feeds https://videos.example/auth/userinfo.email");
    provider.setCode("K");
    // Must be listening before the fetch starts, or the change from no refresh token to "r" would
    // go uncounted.
    fetch_test::NotificationTimes refreshTokenChanged(kHtkOAuth2RefreshTokenChanged, auth.get());

    std::optional<os::Error> error;
    bool finished = false;
    auto fetcher = auth->beginTokenFetchWithDelegate(
        [&](HtkOAuth2Authentication&, const std::shared_ptr<HtkHTTPFetcher>&, const os::Error* e) {
            finished = true;
            error = e ? std::optional(*e) : std::nullopt;
        });
    // Null would mean that no fetch is under way, and then waiting for `finished` would be
    // pointless.
    ASSERT_TRUE(fetcher);
    ASSERT_TRUE(test_support::runLoopUntil([&] { return finished; }));
    ASSERT_FALSE(error) << error->description();

    auto requests = provider.tokenRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // The fields stand in name order whatever order they were set in. Each ":" of the redirect
    // becomes %3A, and the space between the two scopes becomes %20, not "+".
    EXPECT_EQ(requests[0].body,
        "client_id=C&client_secret=S&code=K&grant_type=authorization_code&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%"
        "3Aoob&scope=https%3A%2F%2Fvideos.example%2Ffeeds%20https%3A%2F%2Fvideos.example%2Fauth%2Fuserinfo.email");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(requests[0].header("User-Agent").value_or("").starts_with("htk-oauth2"));

    EXPECT_EQ(auth->accessToken(), "a1");
    EXPECT_EQ(auth->refreshToken(), "r");
    ASSERT_TRUE(auth->expirationDate());
    // The date is worked out from the moment the answer is taken in, so a few seconds of tolerance
    // absorb the time since then.
    EXPECT_NEAR(auth->expirationDate()->timeIntervalSince(os::Date::now()), 3600, 5);
    EXPECT_EQ(refreshTokenChanged.count(), 1u);

    // A later answer without a lifetime leaves no stale expiry; the same
    // refresh token again is no change.
    auth->setKeysForResponseDictionary(os::Dictionary{{"access_token", "a2"}, {"refresh_token", "r"}});
    // Had the first answer's 3600 seconds survived, "a2" would be judged by the lifetime of "a1".
    EXPECT_FALSE(auth->expirationDate());
    EXPECT_EQ(auth->accessToken(), "a2");
    EXPECT_EQ(refreshTokenChanged.count(), 1u);
}

TEST_F(OAuth2AuthenticationTest, RefreshesOnlyWhenTheTokenIsAboutToExpireAndCanBeRefreshed)
{
    struct Case {
        const char* name;
        std::optional<double> expiresInSeconds; // nullopt: no expiry known
        bool hasRefreshToken;
        bool refreshes;
    };
    // The rows sit on both sides of the 60 second margin: 59 refreshes, 61 does not. An unknown
    // expiry counts as due when a refresh token is held. In the last row the token ran out 100
    // seconds ago, but with nothing to refresh it with it is sent as it is.
    const Case cases[] = {
        {"expiring in 59 s", 59, true, true},
        {"expiring in 61 s", 61, true, false},
        {"no expiry known", std::nullopt, true, true},
        {"expired, no refresh token", -100, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto auth = makeAuth();
        provider.acceptAccessToken("old");
        auth->setAccessToken("old");
        if (c.hasRefreshToken)
            auth->setRefreshToken("r");
        if (c.expiresInSeconds)
            auth->setExpirationDate(os::Date::now().addingSeconds(*c.expiresInSeconds));
        // The provider lives through all rows and its count keeps growing, so each row checks the
        // difference. For the same reason the expected header asks for the current token instead
        // of naming one.
        int before = provider.refreshCount();

        auto out = authorizeAndWait(*auth, provider.userInfoURL());
        EXPECT_EQ(out->calls, 1);
        EXPECT_FALSE(out->error);
        EXPECT_EQ(provider.refreshCount() - before, c.refreshes ? 1 : 0);
        EXPECT_EQ(out->header, c.refreshes ? "Bearer " + provider.currentAccessToken() : "Bearer old");
    }
}

TEST_F(OAuth2AuthenticationTest, RequestsDuringARefreshWaitForItAndAreAnsweredInOrder)
{
    auto auth = makeAuth();
    auth->setRefreshToken("r");
    fetch_test::NotificationTimes refreshed(kHtkOAuth2AccessTokenRefreshed, auth.get());
    std::vector<int> order;
    auto first = std::make_shared<Authorized>();
    auto second = std::make_shared<Authorized>();
    auto firstRequest = authorize(*auth, provider.userInfoURL(), first);
    // Asked before the run loop has turned, so the first request's refresh is still under way and
    // this one has to queue behind it.
    authorize(*auth, provider.userInfoURL(), second);
    EXPECT_TRUE(auth->isAuthorizingRequest(*firstRequest));
    // A new request with the same URL is not the queued object, so it does not count as being
    // authorized.
    EXPECT_FALSE(auth->isAuthorizingRequest(os::UrlRequest(firstRequest->url())));

    // Waiting for the second answer is enough: answers follow arrival order, so the first must
    // have come by then.
    ASSERT_TRUE(test_support::runLoopUntil([&] { return second->calls > 0; }));
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(provider.tokenRequests().size(), 1u);
    EXPECT_EQ(first->header, "Bearer a1");
    EXPECT_EQ(second->header, "Bearer a1");
    EXPECT_EQ(refreshed.count(), 1u);
    EXPECT_FALSE(auth->isAuthorizingRequest(*firstRequest));
}

TEST_F(OAuth2AuthenticationTest, ARefusedRefreshFailsTheWaitingRequestsWithTheProvidersAnswer)
{
    auto auth = makeAuth();
    auth->setRefreshToken("r");
    provider.setRefreshRefused(true);
    auto first = std::make_shared<Authorized>();
    auto second = std::make_shared<Authorized>();
    authorize(*auth, provider.userInfoURL(), first);
    authorize(*auth, provider.userInfoURL(), second);
    ASSERT_TRUE(test_support::runLoopUntil([&] { return second->calls > 0; }));

    // One refused refresh answers both waiting requests, each with the HTTP status as the code and
    // the provider's parsed JSON body in the user information.
    for (const auto& out : {first, second}) {
        ASSERT_TRUE(out->error);
        EXPECT_EQ(out->error->domain, kHtkHTTPFetcherStatusDomain);
        EXPECT_EQ(out->error->code, 400);
        const os::Value* json = out->error->userInfo.get(kHtkOAuth2ErrorJSONKey);
        ASSERT_TRUE(json);
        EXPECT_EQ(json->get("error")->asString(), "invalid_grant");
        EXPECT_EQ(out->header, "");
    }
    // Refused refreshes are counted too, so 1 shows that the 400 was not retried and that the
    // second request started no refresh of its own.
    EXPECT_EQ(provider.refreshCount(), 1);
}

TEST_F(OAuth2AuthenticationTest, OnlyHttpsRequestsAreAuthorizedUnlessAllAreAllowed)
{
    struct Case {
        const char* url;
        bool allowAll;
        int64_t code; // 0: authorized
    };
    // The upper-case row shows that the scheme is compared without regard to case.
    const Case cases[] = {
        {"http://127.0.0.1/feed", false, kHtkOAuth2ErrorUnauthorizableRequest},
        {"HTTPS://127.0.0.1/feed", false, 0},
        {"http://127.0.0.1/feed", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto auth = makeAuth();
        // A lone access token, without a refresh token, is used directly, so no token request is
        // made and nothing needs to listen at these URLs.
        auth->setAccessToken("t");
        auth->setShouldAuthorizeAllRequests(c.allowAll);
        auto out = authorizeAndWait(*auth, c.url);
        EXPECT_EQ(out->error ? out->error->code : 0, c.code);
        EXPECT_EQ(out->header, c.code ? "" : "Bearer t");
    }
}

TEST_F(OAuth2AuthenticationTest, TokensWithControlCharactersAreNoTokens)
{
    auto auth = makeAuth();
    // Decodes to "evil", CR, LF and "X-Injected: 1"; written into a header, the part after the
    // line break would become a header of its own.
    auth->setKeysForResponseString("access_token=evil%0D%0AX-Injected%3A%201");
    EXPECT_EQ(auth->accessToken(), "");
    EXPECT_FALSE(auth->canAuthorize());
    auto out = authorizeAndWait(*auth, "https://127.0.0.1/feed");
    ASSERT_TRUE(out->error);
    // With the token counted as absent and no refresh token to get another, the request fails
    // instead of going out without a header.
    EXPECT_EQ(out->error->code, kHtkOAuth2ErrorAuthorizationFailed);
    EXPECT_EQ(out->header, "");
}

TEST_F(OAuth2AuthenticationTest, CallbacksComeOnTheThreadThatAsked)
{
    auto auth = makeAuth();
    auth->setRefreshToken("r");
    auto fromWorker = std::make_shared<Authorized>();
    // Set after the callback has filled the record, so once the main thread reads true it can also
    // read the record's plain fields.
    std::atomic<bool> workerDone = false;
    auto worker = os::detachThread([&] {
        authorize(*auth, provider.userInfoURL(), fromWorker);
        // The answer is delivered through the run loop of the thread that asked, so the worker
        // must run its own; the limit of 20 seconds lets it end even if no answer comes.
        os::RunLoop::current()->runUntilCondition([&] { return fromWorker->calls > 0; }, 20);
        workerDone = true;
    });
    ASSERT_TRUE(test_support::runLoopUntil([&] { return workerDone.load(); }));
    EXPECT_EQ(fromWorker->thread, worker);
    EXPECT_EQ(fromWorker->header, "Bearer a1");
}

TEST_F(OAuth2AuthenticationTest, PersistenceStringKeepsTheLastingPart)
{
    auto auth = makeAuth();
    auth->setKeysForResponseDictionary(os::Dictionary{{"access_token", "a"}, {"refresh_token", "r"}, {"scope", "s"},
        {"email", "e"}, {"isVerified", "1"}, {"expires_in", 3600}});
    // The access token and its lifetime are left out, since the refresh token can fetch new ones.
    EXPECT_EQ(
        auth->persistenceResponseString(), "email=e&isVerified=1&refresh_token=r&scope=s&serviceProvider=Provider");

    auth->setRefreshToken(std::nullopt);
    EXPECT_EQ(
        auth->persistenceResponseString(), "access_token=a&email=e&isVerified=1&scope=s&serviceProvider=Provider");

    // Reading it back restores the refresh token and announces it.
    auto restored = makeAuth();
    fetch_test::NotificationTimes changed(kHtkOAuth2RefreshTokenChanged, restored.get());
    // "r%2F1" has to come back as "r/1". The string brings no access token, so the restored object
    // can authorize but must refresh first.
    restored->setKeysForPersistenceResponseString(
        "email=e&isVerified=1&refresh_token=r%2F1&scope=s&serviceProvider=Provider");
    EXPECT_EQ(restored->refreshToken(), "r/1");
    EXPECT_EQ(restored->userEmail(), "e");
    EXPECT_TRUE(restored->canAuthorize());
    EXPECT_TRUE(restored->shouldRefreshAccessToken());
    EXPECT_EQ(changed.count(), 1u);
}

TEST_F(OAuth2AuthenticationTest, AResourceRefusingTheOldTokenGetsOneRefreshThroughTheFetcher)
{
    provider.acceptAccessToken("old");
    // Takes only the provider's current token, so "old" gets a 401 here.
    provider.accounts().on("GET", "/feed", [&](const test_support::RecordedRequest& r) {
        std::string current = "Bearer " + provider.currentAccessToken();
        return r.header("Authorization") == current ? test_support::Reply::ok("feed")
                                                    : test_support::Reply::text(401, "expired");
    });
    auto auth = makeAuth();
    auth->setRefreshToken("r");
    auth->setAccessToken("old");
    // An hour is well outside the refresh margin, so the authorizer sees no reason to refresh by
    // itself; only the 401 can lead to it.
    auth->setExpirationDate(os::Date::now().addingSeconds(3600));

    os::VirtualClockScope clock;
    auto fetcher = fetch_test::fetcherFor(provider.accounts().url("/feed"));
    fetcher->setAuthorizer(auth);
    auto outcome = fetch_test::beginRecording(*fetcher);
    // The network answers in real time, the retry waits in virtual time.
    for (int step = 0; step < 200 && !outcome->finished(); ++step) {
        test_support::runLoopUntil([&] { return outcome->finished(); }, 0.05);
        os::RunLoop::current()->advanceVirtualTime(clock.clock(), 0.5);
    }
    ASSERT_TRUE(outcome->finished());
    EXPECT_FALSE(outcome->error) << outcome->error->description();
    EXPECT_EQ(outcome->text(), "feed");
    EXPECT_EQ(provider.refreshCount(), 1);
    EXPECT_EQ(auth->accessToken(), "a1");
}

TEST(OAuth2AuthenticationHelpers, EncodeAndDecodeFormText)
{
    EXPECT_EQ(HtkOAuth2Authentication::encodedQueryParametersForDictionary({{"b", "x y"}, {"Alpha", "1"}}),
        "Alpha=1&b=x%20y");
    EXPECT_EQ(HtkOAuth2Authentication::encodedQueryParametersForDictionary({}), "");
    EXPECT_EQ(HtkOAuth2Authentication::encodedOAuthValueForString("!*'();:@&=+$,/?%#[]~-_."),
        "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%25%23%5B%5D~-_.");
    EXPECT_EQ(HtkOAuth2Authentication::scopeWithStrings({"a", "b"}), "a b");
    EXPECT_EQ(HtkOAuth2Authentication::scopeWithStrings({}), "");

    // "v" keeps "a=b" because only the first "=" splits, and the second "n" wins. "+" stays a plus
    // sign, while %20 becomes a space.
    auto answer = HtkOAuth2Authentication::dictionaryWithResponseString("flag&v=a=b&n=1&n=2&sp=a+b%20c");
    EXPECT_EQ(answer.get("flag")->asString(), "");
    EXPECT_EQ(answer.get("v")->asString(), "a=b");
    EXPECT_EQ(answer.get("n")->asString(), "2");
    EXPECT_EQ(answer.get("sp")->asString(), "a+b c");
    // The byte 0xFF cannot occur in UTF-8, so the whole answer is rejected, not just the one
    // value.
    EXPECT_FALSE(HtkOAuth2Authentication::dictionaryWithResponseData(std::vector<uint8_t>{'a', '=', 0xFF}));
}

TEST(OAuth2AuthenticationHelpers, DescriptionNeverShowsSecrets)
{
    auto auth = std::make_shared<HtkOAuth2Authentication>();
    auth->setAccessToken("secret-access");
    auth->setRefreshToken("secret-refresh");
    auth->setErrorString("invalid_grant");
    std::string text = auth->description();
    // Both tokens contain the word "secret", so a single search covers them; the error string is
    // no secret and appears in clear.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_NE(
        text.find("accessToken=\"_snip_\", refreshToken=\"_snip_\", errorString=\"invalid_grant\""), std::string::npos)
        << text;
}

TEST(OAuth2AuthenticationHelpers, FormAnswersGiveTheirLifetimeAndResetForgetsTokens)
{
    auto auth = std::make_shared<HtkOAuth2Authentication>();
    auth->setScope("s");
    // In form encoding the lifetime arrives as the text "120", and it must still yield an
    // expiration date.
    auth->setKeysForResponseString("access_token=a&expires_in=120&refresh_token=r");
    ASSERT_TRUE(auth->expirationDate());
    EXPECT_NEAR(auth->expirationDate()->timeIntervalSince(os::Date::now()), 120, 5);
    // True because "r" is held; the access token and its date are dropped so that the next
    // authorization refreshes.
    EXPECT_EQ(auth->primeForRefresh(), true);
    EXPECT_EQ(auth->accessToken(), "");
    EXPECT_FALSE(auth->expirationDate());

    auth->reset();
    EXPECT_FALSE(auth->canAuthorize());
    EXPECT_EQ(auth->scope(), "s");
    // After the reset no refresh token is left, so the answer is false, not nullopt.
    EXPECT_EQ(auth->primeForRefresh(), false);

    // Nothing to exchange: no fetch, no callback.
    bool called = false;
    EXPECT_FALSE(auth->beginTokenFetchWithDelegate(
        [&](HtkOAuth2Authentication&, const std::shared_ptr<HtkHTTPFetcher>&, const os::Error*) { called = true; }));
    // A caller that gets null in this case must not wait for its callback.
    EXPECT_FALSE(called);
}

}
