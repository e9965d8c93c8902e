/*
 * Runs the PIN sign-in screen against two local servers: `pages` serves what the web view shows,
 * `provider` answers the engine's token steps. A test registers its pages, calls present() to show
 * the screen and wait for the authorisation page, then acts as the user would through press(), the
 * pasteboard or cancel(). The results are read from the recorded outcomes, the number of
 * access-token requests and whether the screen is still presented. Page loads need waitFor(),
 * while a token step has ended by the time the call that set it off returns.
 */
#include "clients/social/microblog/SA_OAuthMicroblogController.h"
#include "clients/social/microblog/microblog_test_token_server.h"

#include "os/services/Pasteboard.h"
#include "os/ui/Toolbar.h"
#include "os/web/web_test_support.h"

#include <gtest/gtest.h>

namespace {

using microblog_test::ConsumerKey;
using microblog_test::ConsumerSecret;
using microblog_test::TokenServer;
using test_support::Reply;

// The prefix has no body tag, so a page such as AuthorizePage can bring its own with a style.
Reply html(std::string body)
{
    return Reply::text(200, "<!DOCTYPE html><meta charset=utf-8>" + std::move(body), "text/html");
}

// The authorisation page: a tall page with the service's form.
const std::string AuthorizePage =
    "<body style='margin:0;height:2000px'>"
    "<form method=post action='/authorize'><input type=hidden name=oauth_token value=rt-1>"
    "<input type=submit name=allow value=Allow><input type=submit name=deny value=Deny>"
    "</form>";

// Keeps the outcomes in order as text. Comparing the whole vector with a single entry proves both
// which outcome came and that no second one followed.
struct Outcomes : SA_OAuthMicroblogControllerDelegate {
    std::vector<std::string> events;
    void OAuthMicroblogControllerAuthenticatedWithUsername(
        SA_OAuthMicroblogController&, const std::optional<std::string>& username) override
    {
        // "nil" keeps a missing user name apart from an empty one.
        events.push_back("authenticated " + username.value_or("nil"));
    }
    void OAuthMicroblogControllerFailed(SA_OAuthMicroblogController&) override { events.push_back("failed"); }
    void OAuthMicroblogControllerCanceled(SA_OAuthMicroblogController&) override { events.push_back("canceled"); }
};

// `provider` is declared first and so destroyed last: `engine`, and through it the screen, points
// into it without owning it.
class PinScreenTest : public os::test::UiTest {
protected:
    void SetUp() override
    {
        // A skipped SetUp does not keep TearDown from running, which is one reason `screen` may be
        // null there.
        SKIP_WITHOUT_WEB_ENGINE();
        pages.on("GET", "/oauth/authorize", html(AuthorizePage));
        // Only the page the user sees is moved to `pages`; token requests are counted on
        // provider.server.
        provider.engine.setAuthorizeURL(os::Url::parse(pages.url("/oauth/authorize")));
        root->view()->setBackgroundColor(os::Paint::white());
        window().addSubview(root->view());
    }
    void TearDown() override
    {
        if (screen && root->presentedViewController())
            root->dismissViewControllerAnimated(false);
        // The general pasteboard is shared, so a PIN left on it would still be there for the next
        // test.
        os::Pasteboard::general()->setString("");
    }

    bool waitFor(const std::function<bool()>& done, double seconds = 30)
    {
        return os::RunLoop::main()->runUntilCondition(done, seconds);
    }
    // Presents the screen and waits until the authorisation page shows.
    void present()
    {
        screen = SA_OAuthMicroblogController::controllerToEnterCredentialsWithMicroblogEngine(engine, &outcomes);
        ASSERT_TRUE(screen);
        root->presentViewController(screen, false);
        ASSERT_TRUE(waitFor([&] { return finishedPages() == 1; }));
    }
    // Pages the screen has finished loading (the authorisation page is the
    // first).
    int finishedPages()
    {
        int count = 0;
        // A web engine may ask for the icon by itself, which is no page of the sign-in.
        for (const auto& request : pages.requests())
            count += request.path() != "/favicon.ico";
        // While the web view loads, the newest request is not a finished page: two requests and a
        // running load make 1. Before the first request arrives this gives -1, a value no test
        // waits for.
        return screen->webView()->isLoading() ? count - 1 : count;
    }
    // Presses a button of the page's form, as the user's tap would.
    void press(const std::string& name)
    {
        // A scripted click submits the form with the pressed button's pair, so "allow" sends
        // allow=Allow beside the hidden oauth_token. The name goes into the selector as it stands
        // and must be a plain word.
        screen->webView()->stringByEvaluatingJavaScriptFromString(
            "document.querySelector('[name=" + name + "]').click()");
    }
    int accessTokenRequests()
    {
        int count = 0;
        for (const auto& request : provider.server.requests())
            count += request.path() == "/oauth/access_token";
        return count;
    }
    // Whether the screen is still presented after `seconds` more.
    bool presentedAfter(double seconds)
    {
        // Time moves on before the look, so calls in a row add up.
        driver.advance(seconds);
        return root->presentedViewController() != nullptr;
    }

    TokenServer provider;
    // The aliasing constructor with an empty owner gives a pointer that never deletes: the engine
    // stays a member of `provider`.
    std::shared_ptr<SA_OAuthMicroblogEngine> engine{std::shared_ptr<SA_OAuthMicroblogEngine>(), &provider.engine};
    test_support::LoopbackServer pages;
    std::shared_ptr<os::ViewController> root = std::make_shared<os::ViewController>();
    std::shared_ptr<SA_OAuthMicroblogController> screen;
    Outcomes outcomes;
};

TEST_F(PinScreenTest, ThePinOfTheSecondPageSignsIn)
{
    // The first page holds a PIN too; it is not searched.
    pages.on("GET", "/oauth/authorize", html(AuthorizePage + "<div id='oauth-pin'>7654321</div>"));
    // The PIN stands between a line break and spaces; the engine must get the bare 1234567, as
    // checked below.
    pages.on("POST", "/authorize", html("<p>You may now sign in with<div id=\"oauth-pin\">\n 1234567 </div>"));
    present();
    EXPECT_TRUE(provider.engine.OAuthSetup()); // the request token was fetched
    // The test does not scroll, so the offset of 200 is the screen's doing; the page's 2000px give
    // it the room.
    ASSERT_TRUE(
        waitFor([&] { return screen->webView()->stringByEvaluatingJavaScriptFromString("window.scrollY") == "200"; }));
    EXPECT_EQ(accessTokenRequests(), 0);
    EXPECT_TRUE(outcomes.events.empty());

    press("allow");
    ASSERT_TRUE(waitFor([&] { return !outcomes.events.empty(); }));
    EXPECT_EQ(outcomes.events, std::vector<std::string>{"authenticated ann"});
    EXPECT_EQ(accessTokenRequests(), 1);
    EXPECT_TRUE(provider.engine.isAuthorized());
    // setAccessToken puts the PIN into the answer text when the answer lacks it, and the new token
    // is built from that text.
    EXPECT_EQ(provider.engine.getAccessToken()->pin(), "1234567");

    // The same PIN copied by the user changes nothing.
    os::Pasteboard::general()->setString("1234567");
    EXPECT_EQ(accessTokenRequests(), 1);
    EXPECT_EQ(outcomes.events.size(), 1u);

    // After a PIN the screen stays for a second: it is still there at 0.99, and gone once 1.01
    // seconds and the transition have passed.
    EXPECT_TRUE(presentedAfter(0.99));
    EXPECT_FALSE(presentedAfter(0.01 + os::ViewController::TransitionDuration + 0.01));
}

TEST_F(PinScreenTest, PinsAreSevenCharactersOfTheElementOrItsCode)
{
    present();
    // A web view of its own, with its own delegate, so loading the cases does not set off the
    // screen's page handling; only the search for the PIN is tried.
    auto page = std::make_shared<os::WebView>(os::Rect{0, 0, 320, 200});
    os::test::RecordingWebDelegate loads;
    page->setDelegate(&loads);
    // Length decides, not digits: "abcdefg" is accepted. In that case the element's whole text has
    // 16 characters, so the PIN can only come from the code element inside it.
    const struct {
        const char* html;
        std::optional<std::string> pin;
    } cases[] = {
        {"<div id=\"oauth-pin\">\n 1234567 </div>", "1234567"},
        {"<div id=\"oauth_pin\"><code>7654321</code></div>", "7654321"},
        {"<div id=\"oauth-pin\">12345678</div>", std::nullopt},
        {"<div id=\"oauth-pin\">12345678 <code>abcdefg</code></div>", "abcdefg"},
        {"<div id=\"oauth-pin\">123456</div>", std::nullopt},
        {"<p>1234567</p>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        // Waiting for a count above this one ties the wait to this case's load and not to the one
        // before.
        int before = loads.finished;
        page->loadHTMLString(c.html, std::nullopt);
        ASSERT_TRUE(waitFor([&] { return loads.finished > before; }));
        EXPECT_EQ(screen->locateAuthPinInWebView(*page), c.pin);
    }
    // `loads` is destroyed before `page`, so the web view must let go of it first.
    page->setDelegate(nullptr);
}

// The PIN is written with spaces and outside the known elements, so the screen cannot find it and
// offers the hint. A second such page must not add the bar again.
TEST_F(PinScreenTest, PagesWithoutFormsOrPinShowOneCopyHint)
{
    pages.on("POST", "/authorize", html("<p>Your PIN is 12 34 567</p><a id=next href='/again'>again</a>"));
    pages.on("GET", "/again", html("<p>Your PIN is 12 34 567</p>"));
    present();
    // pinCopyPromptBar() makes the bar when asked, but does not put it into the view; that is why
    // the count can start at 0.
    const auto hints = [&] {
        int count = 0;
        for (const auto& view : screen->view()->subviews())
            count += view == screen->pinCopyPromptBar();
        return count;
    };
    EXPECT_EQ(hints(), 0);
    press("allow");
    ASSERT_TRUE(waitFor([&] { return finishedPages() == 2; }));
    EXPECT_EQ(hints(), 1);
    screen->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('next').click()");
    ASSERT_TRUE(waitFor([&] { return finishedPages() == 3; }));
    EXPECT_EQ(hints(), 1);
    // Gives the slide time to end, so the position checked is where the bar comes to rest.
    driver.advance(0.5);
    EXPECT_EQ(screen->pinCopyPromptBar()->frame().y(), 44);
    driver.saveScreenshot(os::test::screenshotPath("pin_screen_copy_hint.png"));
    EXPECT_TRUE(outcomes.events.empty());
}

// The form's method is POST, so a server that saw none shows that the screen stopped the
// submission and took the press itself as the refusal.
TEST_F(PinScreenTest, DenyingFailsAtOnceWithoutPosting)
{
    present();
    press("deny");
    ASSERT_TRUE(waitFor([&] { return !outcomes.events.empty(); }));
    EXPECT_EQ(outcomes.events, std::vector<std::string>{"failed"});
    for (const auto& request : pages.requests())
        EXPECT_NE(request.method, "POST");
    EXPECT_TRUE(presentedAfter(0.99));
    EXPECT_FALSE(presentedAfter(0.01 + os::ViewController::TransitionDuration + 0.01));
}

// The ignored texts break one condition each: a letter among seven characters, eight digits, six
// digits. Nothing is waited for, because the notification and the token step both run inside
// setString().
TEST_F(PinScreenTest, PinsCopiedToThePasteboard)
{
    present();
    for (const char* ignored : {"123456a", "12345678", "123456"}) {
        os::Pasteboard::general()->setString(ignored);
        EXPECT_EQ(accessTokenRequests(), 0) << ignored;
    }
    EXPECT_TRUE(outcomes.events.empty());
    os::Pasteboard::general()->setString("1234567");
    EXPECT_EQ(outcomes.events, std::vector<std::string>{"authenticated ann"});
    EXPECT_EQ(accessTokenRequests(), 1);
}

// The page's PIN has the right form, so it is sent, and the token server turns it down. The single
// request shows that a refusal is not tried again.
TEST_F(PinScreenTest, ARefusedAccessTokenStepFails)
{
    pages.on("POST", "/authorize", html("<div id='oauth-pin'>7654321</div>")); // not the PIN issued
    present();
    press("allow");
    ASSERT_TRUE(waitFor([&] { return !outcomes.events.empty(); }));
    EXPECT_EQ(outcomes.events, std::vector<std::string>{"failed"});
    EXPECT_EQ(accessTokenRequests(), 1);
    EXPECT_FALSE(provider.engine.isAuthorized());
}

TEST_F(PinScreenTest, CancelEndsAtOnceAndAnAuthorisedEngineNeedsNoScreen)
{
    present();
    screen->cancel();
    EXPECT_EQ(outcomes.events, std::vector<std::string>{"canceled"});
    // Cancel has no second of delay, unlike a PIN or a denial: the transition alone is waited for.
    EXPECT_FALSE(presentedAfter(0.01 + os::ViewController::TransitionDuration + 0.01));

    // Signed in through the pasteboard, the engine needs no screen.
    screen.reset();
    // Cancelling left the engine without a login, so a new screen is made here; after the PIN
    // below none is.
    present();
    os::Pasteboard::general()->setString("1234567");
    ASSERT_TRUE(provider.engine.isAuthorized());
    EXPECT_FALSE(SA_OAuthMicroblogController::controllerToEnterCredentialsWithMicroblogEngine(engine, &outcomes));
}

// A page that cannot be shown (nothing answers; the service has no
// address) is said in its place, with no "Please Wait…" left; Cancel then
// reports a failure, not the user's choice.
TEST_F(PinScreenTest, APageThatCannotBeShownIsSaidAndLeavingIsAFailure)
{
    std::string gone;
    {
        // The server lives only to the end of the block, which leaves an address where nothing
        // answers.
        test_support::LoopbackServer closed;
        gone = closed.url("/oauth/authorize");
    }
    struct Case {
        std::optional<std::string> page;
        std::string title;
    };
    for (const Case& c :
        std::vector<Case>{{gone, "Could not open the sign-in page"}, {std::nullopt, "Microblog not set up"}}) {
        SCOPED_TRACE(c.title);
        // The recorder is shared by both cases, and the first leaves a "failed" in it.
        outcomes.events.clear();
        // Without a URL, authorizeURLRequest() returns null, so there is nothing to load and the
        // notice has to come without a failed load.
        provider.engine.setAuthorizeURL(c.page ? os::Url::parse(*c.page) : std::nullopt);
        screen = SA_OAuthMicroblogController::controllerToEnterCredentialsWithMicroblogEngine(engine, &outcomes);
        ASSERT_TRUE(screen);
        root->presentViewController(screen, false);
        ASSERT_TRUE(waitFor([&] { return screen->webView()->notice() != nullptr; }));
        driver.advance(1);
        EXPECT_EQ(screen->webView()->notice()->title(), c.title);
        EXPECT_EQ(screen->blockerView()->alpha(), 0);
        EXPECT_EQ(screen->webView()->alpha(), 1);
        // Showing the notice is not yet an outcome; the delegate hears of the failure when the
        // user leaves.
        EXPECT_TRUE(outcomes.events.empty());

        screen->cancel();
        EXPECT_EQ(outcomes.events, std::vector<std::string>{"failed"});
        EXPECT_FALSE(presentedAfter(0.01 + os::ViewController::TransitionDuration + 0.01));
    }
}

}
