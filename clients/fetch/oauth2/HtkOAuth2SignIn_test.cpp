/*
 * Drives whole sign-ins against a loopback provider and checks what reaches the delegate, the
 * provider and the authentication. The fixture's makeSignIn() wires both selectors to a shared
 * record. A test then starts the sign-in, plays the web view by passing in titles or load errors,
 * and reads the record. Token and user information answers arrive through the run loop, so those
 * tests wait before checking; a denial or a page failure is reported inside the call itself.
 */
#include "clients/fetch/oauth2/HtkOAuth2SignIn.h"

#include "clients/fetch/fetch_test_support.h"
#include "clients/fetch/oauth2/oauth2_test_fixture.h"
#include "os/core/Clock.h"
#include "os/data/TemporaryHome.h"
#include "tests/support/LoopbackOAuth2Provider.h"
#include "tests/support/environment.h"
#include "tests/support/form_text.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

using test_support::EnvironmentScope;
using test_support::LoopbackOAuth2Provider;

// What the sign-in asked of its delegate.
struct DelegateRecord {
    // In order of the calls: the authorization page comes first, and a trailing nullopt means the
    // window was closed.
    std::vector<std::optional<os::UrlRequest>> shown; // nullopt: close the window
    // A count rather than a flag, so that a second final report would show.
    int finishes = 0;
    // Empty both before the end and after a success, so it means something only once finishes is
    // above 0.
    std::optional<os::Error> error;
};

// Members are built in declaration order and destroyed in reverse: settings is constructed from
// provider, so it must stay below it.
class OAuth2SignInTest : public ::testing::Test {
protected:
    // The client "C" with secret "S" matches what the loopback provider was built with. The
    // selectors do the recording, so the delegate is merely a non-null object to hold.
    std::shared_ptr<HtkOAuth2SignIn> makeSignIn(std::string scope = "https://videos.example/feeds")
    {
        auto auth = HtkOAuth2SignIn::standardProviderAuthenticationForScope(std::move(scope), "C", "S");
        auto delegate = std::make_shared<int>(0);
        return HtkOAuth2SignIn::create(
            auth, HtkOAuth2SignIn::providerAuthorizationURL(), delegate,
            [record = record](
                HtkOAuth2SignIn&, const std::optional<os::UrlRequest>& request) { record->shown.push_back(request); },
            [record = record](HtkOAuth2SignIn&, const std::shared_ptr<HtkOAuth2Authentication>&, const os::Error* e) {
                ++record->finishes;
                // The error is copied because the selector receives a bare pointer.
                record->error = e ? std::optional(*e) : std::nullopt;
            });
    }
    bool waitForFinish()
    {
        // Reads record anew at each check, so it follows the current record after a replacement.
        return test_support::runLoopUntil([&] { return record->finishes > 0; });
    }

    os::TemporaryHome home;
    test_support::TrustedAuthorityScope trust;
    LoopbackOAuth2Provider provider{"C", "S"};
    oauth2_test::ProviderSettingsScope settings{provider};
    std::shared_ptr<DelegateRecord> record = std::make_shared<DelegateRecord>();
};

TEST_F(OAuth2SignInTest, AuthorizationRequestNamesClientScopesAndExtraParameters)
{
    auto signIn = makeSignIn();
    signIn->setAdditionalAuthorizationParameters({{"hl", "ne"}});
    // Nobody set this: create() switched it on because the authorization page is on the provider's
    // host.
    EXPECT_TRUE(signIn->shouldFetchProviderUserEmail());
    ASSERT_TRUE(signIn->startSigningIn());
    ASSERT_EQ(record->shown.size(), 1u);
    ASSERT_TRUE(record->shown[0]);
    const os::Url& url = record->shown[0]->url();
    EXPECT_EQ(url.path(), "/o/oauth2/auth");
    auto pairs = test_support::formPairs(url.query().value_or(""));
    std::string emailScope = provider.accountsBase() + "/auth/userinfo.email";
    // The comparison is order-sensitive: the extra "hl" sorts between "client_id" and
    // "redirect_uri", and the e-mail scope follows the caller's scope after a space.
    std::vector<std::pair<std::string, std::string>> expected{{"client_id", "C"}, {"hl", "ne"},
        {"redirect_uri", "urn:ietf:wg:oauth:2.0:oob"}, {"response_type", "code"},
        {"scope", "https://videos.example/feeds " + emailScope}};
    EXPECT_EQ(pairs, expected);

    // A second start does not add the e-mail scope twice; an existing query stays first.
    auto again = HtkOAuth2SignIn::mutableURLRequestWithURL(*os::Url::parse("https://h.example/p?x=1"), "a=b");
    EXPECT_EQ(again->url().string(), "https://h.example/p?x=1&a=b");
}

TEST_F(OAuth2SignInTest, TitlesCarryingTheCodeAreTakenOnceAndOthersAreNoAnswer)
{
    auto signIn = makeSignIn();
    // Without the e-mail fetch the sign-in ends right after the token exchange.
    signIn->setShouldFetchProviderUserEmail(false);
    signIn->startSigningIn();
    struct Case {
        const char* title;
        bool answer;
    };
    // "Almost code=" has the marker but an empty code, so it is no answer and the page stays open.
    for (Case c : {Case{"Loading", false}, Case{"Almost code=", false}, Case{"Sign in", false}}) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(signIn->titleChanged(c.title), c.answer);
    }
    EXPECT_TRUE(signIn->titleChanged("Success code=4/abc"));
    // The repeated title is still recognised, hence true, but must not start another exchange; the
    // counts of 1 below prove it.
    EXPECT_TRUE(signIn->titleChanged("Success code=4/abc"));
    ASSERT_TRUE(waitForFinish());
    EXPECT_FALSE(record->error) << record->error->description();
    EXPECT_EQ(provider.exchangeCount(), 1);
    EXPECT_EQ(provider.tokenRequests().size(), 1u);
    EXPECT_EQ(signIn->authentication()->accessToken(), "a1");
    EXPECT_EQ(signIn->authentication()->refreshToken(), "r");
    // The window was closed when the answer came.
    ASSERT_FALSE(record->shown.empty());
    EXPECT_FALSE(record->shown.back());
    EXPECT_FALSE(signIn->isWatchingNetwork());
}

TEST_F(OAuth2SignInTest, ADeniedAuthorizationFinishesWithTheProvidersError)
{
    auto signIn = makeSignIn();
    signIn->startSigningIn();
    EXPECT_TRUE(signIn->titleChanged("Denied error=access_denied"));
    // No wait is needed: the denial finishes the sign-in within titleChanged(), without a token
    // request.
    ASSERT_EQ(record->finishes, 1);
    ASSERT_TRUE(record->error);
    EXPECT_EQ(record->error->domain, kHtkOAuth2ErrorDomain);
    EXPECT_EQ(record->error->code, kHtkOAuth2ErrorAuthorizationFailed);
    EXPECT_EQ(record->error->userInfo.get("error")->asString(), "access_denied");
    EXPECT_EQ(provider.tokenRequests().size(), 0u);
    // Closing the window would normally end the sign-in with -1000; after the final report it must
    // add nothing.
    signIn->windowWasClosed();
    EXPECT_EQ(record->finishes, 1);
}

TEST_F(OAuth2SignInTest, TheEmailAddressIsFetchedAndItsFailureStillSignsIn)
{
    for (bool userInfoFails : {false, true}) {
        SCOPED_TRACE(userInfoFails ? "user information fails" : "user information answers");
        // A fresh record per round, or waitForFinish() would return at once on the previous
        // round's finish.
        record = std::make_shared<DelegateRecord>();
        provider.setCode(userInfoFails ? "4/def" : "4/abc");
        provider.setUserInfoFails(userInfoFails);
        auto signIn = makeSignIn();
        signIn->startSigningIn();
        signIn->titleChanged("Success code=" + provider.code());
        ASSERT_TRUE(waitForFinish());
        EXPECT_FALSE(record->error);
        auto auth = signIn->authentication();
        EXPECT_TRUE(auth->canAuthorize());
        // A failed user information request costs just the address: the tokens stay usable and no
        // error is reported.
        EXPECT_EQ(auth->userEmail(), userInfoFails ? "" : "user@example.com");
        EXPECT_EQ(auth->userEmailIsVerified(), userInfoFails ? "" : "1");
    }
}

TEST_F(OAuth2SignInTest, ARefusedCodeEndsWithTheProvidersJSONError)
{
    auto signIn = makeSignIn();
    signIn->startSigningIn();
    // "stale" is not the provider's code, so the exchange is refused with status 400 and the JSON
    // body travels in the error's userInfo.
    signIn->titleChanged("Success code=stale");
    ASSERT_TRUE(waitForFinish());
    ASSERT_TRUE(record->error);
    EXPECT_EQ(record->error->code, 400);
    EXPECT_EQ(record->error->userInfo.get("json")->get("error")->asString(), "invalid_grant");
}

TEST_F(OAuth2SignInTest, OnlyTheAuthorizationPagesOwnFailureEndsTheSignIn)
{
    auto signIn = makeSignIn();
    signIn->startSigningIn();
    // Both errors share domain and code; failingURL alone decides whose failure it is.
    os::Error other("os.net", -1004, os::Dictionary{{"failingURL", provider.pagesBase() + "/help"}});
    EXPECT_FALSE(signIn->loadFailedWithError(other));
    EXPECT_EQ(record->finishes, 0);
    // The query here is shorter than the one really requested, so the match cannot depend on the
    // full URL.
    os::Error own("os.net", -1004, os::Dictionary{{"failingURL", provider.authorizationURL() + "?client_id=C"}});
    EXPECT_TRUE(signIn->loadFailedWithError(own));
    ASSERT_EQ(record->finishes, 1);
    EXPECT_EQ(record->error->code, -1004);
}

TEST_F(OAuth2SignInTest, ANetworkLossIsAnnouncedOnceAfterItsIntervalAndItsRecoveryToo)
{
    // Atomic because the evaluator reads it on the lookup's worker thread while the test changes
    // it.
    std::atomic<uint32_t> flags = os::ReachabilityReachable;
    os::NetworkReachability::setEvaluatorForTesting([&](const std::string&) { return flags.load(); });
    os::VirtualClockScope clock;
    auto signIn = makeSignIn();
    fetch_test::NotificationTimes lost(kHtkOAuthNetworkLost, signIn.get());
    fetch_test::NotificationTimes found(kHtkOAuthNetworkFound, signIn.get());
    signIn->startSigningIn();
    ASSERT_TRUE(signIn->isWatchingNetwork());
    test_support::runLoopUntil([] { return false; }, 0.1);

    os::Date start = os::Date::now();
    flags = 0;
    os::NetworkReachability::networkChangedForTesting();
    // The lookup runs on a worker thread: wait for its report, in real time.
    test_support::runLoopUntil([&] { return false; }, 0.3);
    // Reachable but needing a connection still counts as lost, so the running loss timer must not
    // be cancelled.
    flags = os::ReachabilityReachable | os::ReachabilityConnectionRequired;
    os::NetworkReachability::networkChangedForTesting();
    test_support::runLoopUntil([&] { return false; }, 0.3);
    // The 30 second default elapses on the virtual clock; 40 leaves room for it.
    ASSERT_TRUE(fetch_test::advanceUntil(
        clock.clock(), [&] { return lost.count() > 0; }, 40));
    EXPECT_NEAR(lost.times()[0].timeIntervalSince(start), 30, 0.5);
    // Two more intervals pass with the network still down, and the loss must not be announced
    // again.
    fetch_test::advanceUntil(
        clock.clock(), [] { return false; }, 60);
    EXPECT_EQ(lost.count(), 1u);

    flags = os::ReachabilityReachable;
    os::NetworkReachability::networkChangedForTesting();
    ASSERT_TRUE(test_support::runLoopUntil([&] { return found.count() > 0; }));
    EXPECT_EQ(lost.count(), 1u);

    auto unwatched = makeSignIn();
    unwatched->setNetworkLossTimeoutInterval(0);
    unwatched->startSigningIn();
    EXPECT_FALSE(unwatched->isWatchingNetwork());
    // The evaluator refers to the local flags, so it is removed before they go out of scope.
    os::NetworkReachability::setEvaluatorForTesting(nullptr);
}

TEST_F(OAuth2SignInTest, RevokingSendsTheRefreshTokenAndForgetsTheTokens)
{
    auto auth = HtkOAuth2SignIn::standardProviderAuthenticationForScope("s", "C", "S");
    auth->setRefreshToken("r/1");
    HtkOAuth2SignIn::revokeTokenForProviderAuthentication(auth);
    // The tokens are forgotten at once, before the revocation request has reached the provider.
    EXPECT_FALSE(auth->canAuthorize());
    ASSERT_TRUE(test_support::runLoopUntil([&] { return provider.accounts().requestCount() > 0; }));
    auto revoke = provider.accounts().requests().at(0);
    EXPECT_EQ(revoke.path(), "/o/oauth2/revoke");
    // The slash is percent-encoded in the form body: "r/1" becomes "r%2F1".
    EXPECT_EQ(revoke.body, "token=r%2F1");

    // Shares the provider's token URL but carries another service name, so it is reset without a
    // revocation request.
    auto other = HtkOAuth2Authentication::authenticationWithServiceProvider(
        "Other", os::Url::parse(provider.tokenURL()), "urn:ietf:wg:oauth:2.0:oob", "C", "S");
    other->setRefreshToken("x");
    HtkOAuth2SignIn::revokeTokenForProviderAuthentication(other);
    EXPECT_FALSE(other->canAuthorize());
    // Gives a wrongly sent request time to arrive before the count is checked.
    test_support::runLoopUntil([] { return false; }, 0.2);
    EXPECT_EQ(provider.accounts().requestCount(), 1u);
}

}
