/*
 * Exercises the sign-in screen against a loopback provider and a file keychain, first its keychain
 * functions alone, then the whole screen in a web engine. show() builds the controller, puts its
 * view in the window and makes the appearance calls by hand; the provider's answers then drive the
 * screen while waitFor() runs the main loop. Results reach the test through the shared Owner:
 * cancels from the delegate call, finishes and the error from the completion handler. A provider's
 * answer, an environment value or the clock must therefore be arranged before show().
 */
#include "clients/fetch/oauth2/HtkOAuth2ViewControllerTouch.h"

#include "clients/fetch/oauth2/HtkOAuth2Keychain.h"
#include "clients/fetch/oauth2/oauth2_test_fixture.h"
#include "os/data/TemporaryHome.h"
#include "os/web/web_test_support.h"
#include "tests/support/LoopbackOAuth2Provider.h"
#include "tests/support/environment.h"
#include "tests/support/form_text.h"

#include <gtest/gtest.h>

namespace {

using test_support::EnvironmentScope;
using test_support::LoopbackOAuth2Provider;

constexpr const char* kItem = "videoSiteAuthDefaultKey";
// Silver is #C0C0C0, the colour the loading test looks for at one pixel, so a new background here
// needs a new value there and a new golden image.
constexpr const char* kLoadingHTML =
    "<html><body bgcolor=silver><div align=center>Loading sign-in page...</div></body></html>";

// The owner of the screen: what it was told.
struct Owner : HtkOAuth2ViewControllerTouchDelegate {
    void HtkOAuth2ViewControllerTouchCancelled() override { ++cancels; }
    int cancels = 0;
    // Counted by the completion handler that show() installs, not by a delegate call.
    int finishes = 0;
    // A copy of the last finish's error, since the handler only gets a pointer; nullopt when that
    // finish succeeded.
    std::optional<os::Error> error;
};

// No web engine needed: the keychain side of the screen.
class OAuth2KeychainStoreTest : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each starts with a fresh home and no stored
    // item.
    os::TemporaryHome home;
    EnvironmentScope keychain{"VESPERINE_KEYCHAIN", "file"};
};

// Follows one item through save, second save, restore, removal and the refusal to save.
TEST_F(OAuth2KeychainStoreTest, SavedTokensComeBackAndOnlyTheLastingPartIsStored)
{
    using Screen = HtkOAuth2ViewControllerTouch;
    // With nothing stored the restore still gives an object, which is dereferenced here, but one
    // that cannot authorize.
    EXPECT_FALSE(Screen::isAuthorizedFromKeychainForName(kItem, "C", "S"));
    EXPECT_FALSE(Screen::authForProviderFromKeychainForName(kItem, "C", "S")->canAuthorize());

    auto auth = HtkOAuth2SignIn::standardProviderAuthenticationForScope("s", "C", "S");
    // The access token and its 3600 s lifetime are given here only to show that they are not
    // stored.
    auth->setKeysForResponseDictionary(
        os::Dictionary{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 3600}, {"email", "e"}});
    ASSERT_TRUE(Screen::saveParamsToKeychainForName(kItem, auth));
    ASSERT_TRUE(Screen::saveParamsToKeychainForName(kItem, auth));
    // One item: the first removal finds it, the second finds nothing.
    auto stored = HtkOAuth2Keychain::defaultKeychain()->passwordForService(kItem, "OAuth");
    // The keys are in alphabetical order, so the whole string can be compared. Neither
    // access_token nor expires_in is among them.
    EXPECT_EQ(stored, "email=e&refresh_token=r&scope=s&serviceProvider=Provider");
    EXPECT_TRUE(Screen::isAuthorizedFromKeychainForName(kItem, "C", "S"));
    auto restored = Screen::authForProviderFromKeychainForName(kItem, "C", "S");
    EXPECT_EQ(restored->refreshToken(), "r");
    EXPECT_EQ(restored->accessToken(), "");
    // Only the refresh token came back, so a new access token has to be fetched before the first
    // authorized request.
    EXPECT_TRUE(restored->shouldRefreshAccessToken());
    EXPECT_TRUE(Screen::removeAuthFromKeychainForName(kItem));
    EXPECT_FALSE(Screen::removeAuthFromKeychainForName(kItem));

    // An authentication that cannot authorize leaves no item.
    ASSERT_TRUE(Screen::saveParamsToKeychainForName(kItem, auth));
    // Takes the tokens away, so the next save returns false and also removes the item stored just
    // above.
    auth->reset();
    EXPECT_FALSE(Screen::saveParamsToKeychainForName(kItem, auth));
    EXPECT_FALSE(Screen::isAuthorizedFromKeychainForName(kItem, "C", "S"));

    os::Error error;
    // The empty second argument is the service name; an item without one is refused and the reason
    // is put in the error.
    EXPECT_FALSE(HtkOAuth2Keychain::defaultKeychain()->setPassword("x", "", std::nullopt, "OAuth", &error));
    EXPECT_EQ(error.code, kHtkOAuth2KeychainErrorBadArguments);
}

// Members are destroyed in reverse order: the screen goes before the settings, the provider and
// the temporary home it was using.
class OAuth2ScreenTest : public os::test::UiTest {
protected:
    void SetUp() override
    {
        // Leaves SetUp before an owner exists. gtest still calls TearDown after a skip, which is
        // why that method checks for a null screen.
        SKIP_WITHOUT_WEB_ENGINE();
        owner = std::make_shared<Owner>();
    }
    // The tests that loop also call this between passes. Clearing the screen makes the later call
    // by gtest do nothing.
    void TearDown() override
    {
        if (screen && screen->isViewLoaded())
            screen->view()->removeFromSuperview();
        screen = nullptr;
    }

    // The screen as the movie share screen shows it.
    void show(double lossInterval = 30, const char* initialHTML = kLoadingHTML)
    {
        // The handler holds the Owner that was current when the screen was made. The looping tests
        // put a new one in `owner` for each pass, so a late finish of an earlier screen cannot be
        // counted for the next.
        auto record = owner;
        screen =
            HtkOAuth2ViewControllerTouch::controllerWithScope("https://videos.example/feeds", "C", "S", kItem, owner,
                [record](HtkOAuth2ViewControllerTouch&, const std::shared_ptr<HtkOAuth2Authentication>&,
                    const os::Error* error) {
                    ++record->finishes;
                    record->error = error ? std::optional(*error) : std::nullopt;
                });
        // These three settings come before the view is first asked for, so they are in place when
        // the first page loads.
        screen->signIn()->setAdditionalAuthorizationParameters({{"hl", "ne"}});
        screen->setInitialHTMLString(initialHTML);
        screen->setNetworkLossTimeoutInterval(lossInterval);
        window().addSubview(screen->view());
        // No navigation controller holds the screen here, so the test makes the calls that start
        // the sign-in.
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
        // The page request follows the initial page after 0.05 s.
        driver.advance(0.1);
    }
    // Runs the main loop until the condition holds and tells whether it did; false means the time
    // ran out. Page loads and completion handlers need this loop to run.
    bool waitFor(const std::function<bool()>& done, double seconds = 30)
    {
        return os::RunLoop::main()->runUntilCondition(done, seconds);
    }
    std::optional<std::string> storedItem()
    {
        return HtkOAuth2Keychain::defaultKeychain()->passwordForService(kItem, "OAuth");
    }

    os::TemporaryHome home;
    EnvironmentScope keychain{"VESPERINE_KEYCHAIN", "file"};
    test_support::TrustedAuthorityScope trust;
    LoopbackOAuth2Provider provider{"C", "S"};
    // Reads the provider's addresses in its constructor, so it must be declared after the
    // provider.
    oauth2_test::ProviderSettingsScope settings{provider};
    std::shared_ptr<Owner> owner;
    std::shared_ptr<HtkOAuth2ViewControllerTouch> screen;
};

// Runs a complete sign-in twice with the same provider and keychain. The second pass shows that a
// failed user information request costs only the e-mail address, not the sign-in.
TEST_F(OAuth2ScreenTest, TheProvidersPageSignsInAndTheTokensGoToTheKeychain)
{
    for (bool userInfoFails : {false, true}) {
        SCOPED_TRACE(userInfoFails ? "user information fails" : "user information answers");
        provider.setUserInfoFails(userInfoFails);
        provider.setCode(userInfoFails ? "4/def" : "4/abc");
        // Drops the earlier pass's page requests, so that requests().at(0) below is the first of
        // this pass.
        provider.pages().clearRequests();
        owner = std::make_shared<Owner>();
        show();
        ASSERT_TRUE(waitFor([&] { return owner->finishes > 0; }));
        EXPECT_FALSE(owner->error) << owner->error->description();

        auto page = provider.pages().requests().at(0);
        auto query = test_support::formPairs(page.query());
        std::vector<std::string> names;
        for (auto& [name, value] : query)
            names.push_back(name);
        // "hl" comes from the additional parameters set in show(); the other names are the
        // screen's own.
        EXPECT_EQ(names, (std::vector<std::string>{"client_id", "hl", "redirect_uri", "response_type", "scope"}));
        // Nothing resets the exchange count between passes: 1 after the first, 2 after the second.
        EXPECT_EQ(provider.exchangeCount(), userInfoFails ? 2 : 1);
        auto stored = storedItem();
        ASSERT_TRUE(stored);
        EXPECT_NE(stored->find("refresh_token=r"), std::string::npos);
        // The address must be there in the first pass and missing in the second, where it also
        // must not linger from the item stored before.
        EXPECT_EQ(stored->find("email=") != std::string::npos, !userInfoFails);
        TearDown();
    }
}

TEST_F(OAuth2ScreenTest, TheScreenShowsTheProvidersPageUnderItsTopBar)
{
    // Keeps the provider's page standing, so that it can be looked at and no finish arrives.
    provider.setAuthorizationPageAnswers(false);
    show();
    ASSERT_TRUE(waitFor([&] { return screen->webView()->request() && !screen->webView()->isLoading(); }));
    // The initial page has no title, so this title proves that the provider's page has taken its
    // place.
    ASSERT_TRUE(waitFor(
        [&] { return screen->webView()->stringByEvaluatingJavaScriptFromString("document.title") == "Sign in"; }));
    // The engine paints a moment after the load: wait for the page's own bar.
    EXPECT_TRUE(waitFor([&] {
        // Samples the point (160, 54).
        return os::test::pixelAt(*driver.screenshot(), 160, 44 + 10) == os::test::Rgba{0x5b, 0x6b, 0x7a, 255};
    }));
    auto shot = os::test::steadyScreenshot(driver);
    EXPECT_TRUE(os::test::matchesGolden(*shot, "oauth2_sign_in.png", 12, "clients/fetch/oauth2/testdata"));
    EXPECT_EQ(owner->finishes, 0);
    EXPECT_FALSE(screen->backButton()->isEnabled());
}

TEST_F(OAuth2ScreenTest, ADeniedOrFailedSignInLeavesTheKeychainAsItWas)
{
    // Stands for an earlier sign-in. It is stored once, and both cases must leave it untouched.
    HtkOAuth2Keychain::defaultKeychain()->setPassword("refresh_token=old", kItem, std::nullopt, "OAuth");
    // A code of 0 marks the case where the page fails to load; the loop picks the expected course
    // by it.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string domain;
        int64_t code;
    };
    test_support::LoopbackServer closed;
    std::string closedBase = closed.url("");
    const Case cases[] = {
        {"denied",
            [&] {
                provider.pages().on("GET", "/o/oauth2/auth",
                    test_support::Reply::text(
                        200, "<html><head><title>Denied error=access_denied</title></head></html>", "text/html"));
            },
            std::string(kHtkOAuth2ErrorDomain), kHtkOAuth2ErrorAuthorizationFailed},
        {"page fails to load",
            [&] { provider.pages().on("GET", "/o/oauth2/auth", test_support::Reply{.closeWithoutAnswer = true}); }, "",
            0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner = std::make_shared<Owner>();
        c.arrange();
        show();
        // A page that fails is said on the screen; the owner hears of it
        // when the user goes back. A refusal ends the screen at once.
        if (!c.code) {
            ASSERT_TRUE(waitFor([&] { return screen->webView()->notice() != nullptr; }));
            EXPECT_EQ(screen->webView()->notice()->title(), "Could not open the sign-in page");
            EXPECT_EQ(owner->finishes, 0);
            // After a failed load, going back reports a finish with the error and not a cancel.
            screen->backPressed();
            EXPECT_EQ(owner->cancels, 0);
        }
        ASSERT_TRUE(waitFor([&] { return owner->finishes > 0; }));
        ASSERT_TRUE(owner->error);
        if (c.code) {
            EXPECT_EQ(owner->error->code, c.code);
        }
        EXPECT_EQ(storedItem(), "refresh_token=old");
        // Neither case yields a code, so no token may have been asked for.
        EXPECT_EQ(provider.tokenRequests().size(), 0u);
        TearDown();
    }
}

// Without an address for the provider's page the screen says how to set
// one, loads nothing, and going back reports the failure.
TEST_F(OAuth2ScreenTest, AProviderWithoutAnAddressIsSaidToBeNotSetUp)
{
    // Takes away the page address that the fixture's settings had put in the environment; it must
    // happen before show().
    EnvironmentScope noPage{std::string(HtkOAuth2Provider::AuthorizationURLSetting.environment), std::nullopt};
    show();
    ASSERT_TRUE(screen->webView()->notice());
    EXPECT_EQ(screen->webView()->notice()->title(), "Video site not set up");
    // rfind with position 0 can only match at the start, so a result of 0 means that the detail
    // begins with this text.
    EXPECT_EQ(screen->webView()->notice()->detail().rfind(
                  "Its sign-in page has no address yet. Set it with:\n\noauth2AuthorizationURL in ", 0),
        0u)
        << screen->webView()->notice()->detail();
    // The condition never holds, so the loop runs for the full 0.3 s. A request sent late would
    // have time to arrive and spoil the zero count.
    os::RunLoop::main()->runUntilCondition([] { return false; }, 0.3);
    EXPECT_EQ(provider.pages().requestCount(), 0u);
    EXPECT_EQ(owner->finishes, 0);
    screen->backPressed();
    EXPECT_EQ(owner->finishes, 1);
    ASSERT_TRUE(owner->error);
    EXPECT_EQ(owner->error->code, kHtkOAuth2ErrorUnauthorizableRequest);
}

// Until the provider's page comes, the screen shows its title and the
// initial page, never a blank one.
TEST_F(OAuth2ScreenTest, TheTitleAndTheInitialPageShowWhileThePageLoads)
{
    test_support::Reply stalled = test_support::Reply::text(200, "<title>late</title>", "text/html");
    // The server takes the request but holds back its answer, which keeps the initial page on the
    // screen for the picture.
    stalled.stallBeforeHead = true;
    provider.pages().on("GET", "/o/oauth2/auth", stalled);
    show();
    EXPECT_EQ(screen->titleLabel()->text(), "Sign In");
    // Once the request has arrived the provider's page is truly being waited for, so the picture
    // shows that state.
    ASSERT_TRUE(waitFor([&] { return provider.pages().requestCount() > 0; }));
    auto shot = os::test::screenshotOfDrawnPage(driver, {160, 300}, os::test::Rgba{0xc0, 0xc0, 0xc0, 255});
    EXPECT_EQ(os::test::pixelAt(*shot, 160, 300), (os::test::Rgba{0xc0, 0xc0, 0xc0, 255})) << "a blank first page";
    EXPECT_TRUE(os::test::matchesGolden(*shot, "oauth2_loading.png", 12, "clients/fetch/oauth2/testdata"));
    // Lets the held answer go before the provider is destroyed.
    provider.pages().releaseStalls();
}

TEST_F(OAuth2ScreenTest, AWrongClockShowsTheWarningAndLoadsNothing)
{
    time.clock().setNow(os::Date::fromUnixTime(1262304000.0)); // 2010-01-01
    show();
    // The warning is itself a page in the web view, so its text is read through JavaScript.
    ASSERT_TRUE(waitFor([&] {
        return screen->webView()
                   ->stringByEvaluatingJavaScriptFromString("document.body.innerText")
                   .find("System Clock Incorrect") != std::string::npos;
    }));
    os::RunLoop::main()->runUntilCondition([] { return false; }, 0.3);
    EXPECT_EQ(provider.pages().requestCount(), 0u);
    EXPECT_EQ(owner->finishes, 0);
}

TEST_F(OAuth2ScreenTest, TheBackButtonOnlyTellsTheOwnerAndASecondFinishIsIgnored)
{
    // A page that does not answer cannot finish the sign-in, so the finishes counted here come
    // from the direct calls below.
    provider.setAuthorizationPageAnswers(false);
    show();
    auto back = screen->topBarBackButton();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->currentTitle(), "Back");
    os::Rect frame = back->frame();
    // Taps the middle of the button's frame, so the press travels the same way as a user's.
    driver.tap({frame.x() + frame.width() / 2, frame.y() + frame.height() / 2});
    EXPECT_EQ(owner->cancels, 1);
    EXPECT_EQ(owner->finishes, 0);

    auto auth = screen->authentication();
    auth->setRefreshToken("r");
    screen->signInFinished(auth, nullptr);
    // An authentication without tokens would remove the stored item if it were saved. The item
    // still being there at the end shows that the second finish did not reach the keychain either.
    auth->reset();
    screen->signInFinished(auth, nullptr);
    EXPECT_EQ(owner->finishes, 1);
    EXPECT_TRUE(storedItem());
}

}
