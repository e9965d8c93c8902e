// The sign-in screens as the share screens show them (the social network's
// login dialog over the snapshot screen, the microblog's PIN screen, the
// video site's OAuth 2 screen): how they look, with the keyboard up and with
// the words they show when their page cannot be shown.

#include "share/ZuTSnapshotViewController.h"

#include "clients/fetch/oauth2/HtkOAuth2ViewControllerTouch.h"
#include "clients/social/SNLoginDialog.h"
#include "clients/social/SocialNet.h"
#include "clients/social/microblog/SA_OAuthMicroblogController.h"
#include "clients/social/microblog/microblog_test_token_server.h"

#include "os/data/atomic_file.h"
#include "os/graphics/Image.h"
#include "os/ui/Application.h"
#include "os/ui/Keyboard.h"
#include "os/ui/NavigationBar.h"
#include "os/web/web_test_support.h"
#include "tests/support/environment.h"
#include "tests/support/golden_image.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

namespace {

using test_support::EnvironmentScope;
using test_support::Reply;

// A one-page form taller than the room the keyboard leaves.
const std::string FormPage = R"(<!DOCTYPE html><meta charset=utf-8><title>Log in</title>
<body style="margin:0;font:15px sans-serif;background:#fff">
<div style="background:#edeff4;padding:10px;color:#333;height:120px">Log in to use your account with Vesperine.</div>
<form style="padding:10px" method=post action="/login">
<p>Email<br><input id=email name=email style="width:90%;font-size:15px">
<p style="margin-top:140px">Password<br><input name=pass type=password style="width:90%;font-size:15px">
<p><input id=login type=submit value="Log In" style="font-size:15px;padding:4px 12px">
</form>)";

struct NoLogin : SNLoginDialogDelegate {
    void snDialogLogin(const std::string&, std::optional<os::Date>) override { }
    void snDialogNotLogin(bool) override { }
};

class SignInScreensTest : public os::test::UiTest {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_WEB_ENGINE();
        server.on("GET", "/form", Reply::text(200, FormPage, "text/html"));
        // The share screens show the status bar.
        application.setStatusBarHidden(false);
    }
    void TearDown() override
    {
        if (dialog && dialog->isShowing())
            dialog->dismiss(false);
        if (pin && root->presentedViewController())
            root->dismissViewControllerAnimated(false);
        if (oauth && oauth->isViewLoaded())
            oauth->view()->removeFromSuperview();
    }

    bool waitFor(const std::function<bool()>& done, double seconds = 30)
    {
        return os::RunLoop::main()->runUntilCondition(done, seconds);
    }
    bool loaded(os::WebView& web)
    {
        return waitFor([&] { return web.request() && !web.isLoading() && !web.notice(); });
    }

    void showShareScreen()
    {
        auto face = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
        share = std::make_shared<ZuTSnapshotViewController>(face);
        window().addSubview(share->view());
    }
    // The login dialog over the snapshot screen, its page at `url`.
    os::WebView& showSocial(const std::string& url)
    {
        showShareScreen();
        dialog = std::make_shared<SNLoginDialog>(url, nullptr, &noLogin);
        dialog->show();
        driver.advance(0.5); // the bounce
        return *dialog->webView();
    }
    // The PIN screen presented as the snapshot screen presents it.
    os::WebView& showPin(std::optional<os::Url> page)
    {
        provider.engine.setAuthorizeURL(std::move(page));
        window().addSubview(root->view());
        pin = SA_OAuthMicroblogController::controllerToEnterCredentialsWithMicroblogEngine(engine, nullptr);
        root->presentViewController(pin, false);
        return *pin->webView();
    }
    // The OAuth 2 screen as the movie screen shows it.
    os::WebView& showOAuth2(const std::string& url)
    {
        oauth = HtkOAuth2ViewControllerTouch::controllerWithAuthentication(
            HtkOAuth2SignIn::standardProviderAuthenticationForScope("s", "C", "S"), os::Url::parse(url), "",
            std::shared_ptr<HtkOAuth2ViewControllerTouchDelegate>(), nullptr);
        oauth->setInitialHTMLString(
            "<html><body bgcolor=silver><div align=center>Loading sign-in page...</div></body></html>");
        application.setStatusBarHidden(true);
        window().addSubview(oauth->view());
        oauth->viewWillAppear(false);
        oauth->viewDidAppear(false);
        driver.advance(0.1);
        return *oauth->webView();
    }
    os::WebView& show(const std::string& screen, const std::string& url)
    {
        if (screen == "social")
            return showSocial(url);
        if (screen == "pin")
            return showPin(os::Url::parse(url));
        return showOAuth2(url);
    }

    ::testing::AssertionResult looksLike(const std::string& golden)
    {
        return os::test::matchesGolden(*os::test::steadyScreenshot(driver), golden, 8, "share/testdata");
    }
    // A screen for people to look at, not compared: its text holds a path
    // of this machine, or the engine draws it in its own time.
    void keep(const std::string& name)
    {
        auto png = os::test::steadyScreenshot(driver)->pngData();
        os::writeFileAtomically(test_support::screenshotPath(name), std::span<const uint8_t>(png.data(), png.size()));
    }

    test_support::LoopbackServer server;
    NoLogin noLogin;
    std::shared_ptr<ZuTSnapshotViewController> share;
    std::shared_ptr<SNDialog> dialog;
    microblog_test::TokenServer provider;
    std::shared_ptr<SA_OAuthMicroblogEngine> engine{std::shared_ptr<SA_OAuthMicroblogEngine>(), &provider.engine};
    std::shared_ptr<os::ViewController> root = std::make_shared<os::ViewController>();
    std::shared_ptr<SA_OAuthMicroblogController> pin;
    std::shared_ptr<HtkOAuth2ViewControllerTouch> oauth;
    std::unique_ptr<SocialNet> session;
};

// Each screen with a one-page form: the page shows below the screen's bar
// (not under the status bar), and with the keyboard up it ends where the
// keyboard begins, so that scrolled to its end the Log In button is above
// the keyboard.
TEST_F(SignInScreensTest, EverySignInScreenLeavesRoomForTheKeyboard)
{
    // The page's grey header, at the right of the page's top.
    const os::test::Rgba header{237, 239, 244, 255};
    for (const std::string screen : {"social", "pin", "oauth2"}) {
        SCOPED_TRACE(screen);
        os::WebView& web = show(screen, server.url("/form"));
        ASSERT_TRUE(loaded(web));
        ASSERT_TRUE(waitFor([&] { return web.stringByEvaluatingJavaScriptFromString("document.title") == "Log in"; }));
        const os::Rect whole = web.convertRectToView(web.bounds(), nullptr);
        if (screen == "pin") {
            // The screen's own bar sits below the status bar; its first page
            // fades in, scrolled down by 200 points.
            EXPECT_EQ(pin->navigationBar()->convertRectToView(pin->navigationBar()->bounds(), nullptr).y(), 20);
            driver.advance(0.5);
            web.stringByEvaluatingJavaScriptFromString("window.scrollTo(0, 0)");
        }
        os::test::screenshotOfDrawnPage(driver, {whole.maxX() - 10, whole.y() + 100}, header);
        EXPECT_TRUE(looksLike("sign_in_" + screen + ".png"));

        double fieldTop = std::stod(web.stringByEvaluatingJavaScriptFromString(
            "String(document.getElementById('email').getBoundingClientRect().top)"));
        driver.tap({whole.x() + 60, whole.y() + fieldTop + 8});
        ASSERT_TRUE(waitFor([&] { return os::Keyboard::of(window()).isShown(); }));
        driver.advance(os::Keyboard::SlideDuration + 0.05);
        const double keyboardTop = 480 - os::Keyboard::Height;
        const os::Rect page = web.convertRectToView(web.bounds(), nullptr);
        EXPECT_EQ(page.maxY(), keyboardTop);

        // Scrolled to its end, as a finger would, the form's last button
        // shows above the keyboard.
        double bottom = 0;
        ASSERT_TRUE(waitFor([&] {
            web.stringByEvaluatingJavaScriptFromString("window.scrollTo(0, document.body.scrollHeight)");
            bottom = std::stod(web.stringByEvaluatingJavaScriptFromString(
                "String(document.getElementById('login').getBoundingClientRect().bottom)"));
            return page.y() + bottom <= keyboardTop;
        })) << "the Log In button stays under the keyboard, its bottom at "
            << page.y() + bottom << ", the page's height "
            << web.stringByEvaluatingJavaScriptFromString("String(window.innerHeight)");
        // Back at the field being typed in, for people to look at.
        web.stringByEvaluatingJavaScriptFromString(
            "document.getElementById('email').scrollIntoView({block: 'nearest'})");
        keep("sign_in_" + screen + "_keyboard.png");

        web.resignFirstResponder();
        driver.advance(os::Keyboard::SlideDuration + 0.05);
        EXPECT_EQ(web.convertRectToView(web.bounds(), nullptr), whole);
        TearDown();
        application.setStatusBarHidden(false);
    }
}

// The PIN screen while its page loads: its bar below the status bar, the
// "Please Wait…" box under the picture behind the page, nothing black
// below.
TEST_F(SignInScreensTest, PinScreenWhileItsPageLoads)
{
    Reply stalled = Reply::text(200, "<p>late</p>", "text/html");
    stalled.stallBeforeHead = true;
    server.on("GET", "/oauth/authorize", stalled);
    os::WebView& web = showPin(os::Url::parse(server.url("/oauth/authorize")));
    ASSERT_TRUE(waitFor([&] { return server.requestCount() > 0 && web.isLoading(); }));
    driver.advance(0.5); // the box fades in
    EXPECT_TRUE(looksLike("pin_screen_please_wait.png"));
    server.releaseStalls();
}

// What each screen says when its page cannot be shown: nothing answers, or
// the service has no address. The words are the screen's, in place of the
// page, and the screen's own way back stays.
TEST_F(SignInScreensTest, EachScreenSaysWhyItsPageCannotBeShown)
{
    std::string gone;
    {
        test_support::LoopbackServer closed;
        gone = closed.url("/login");
    }
    EnvironmentScope noSocialPages{"VESPERINE_SOCIAL_DIALOG_URL", ""};
    EnvironmentScope noVideoPage{std::string(HtkOAuth2Provider::AuthorizationURLSetting.environment), std::nullopt};
    struct Case {
        std::string golden;
        std::function<os::WebView&()> show;
        std::string title;
    };
    const std::vector<Case> cases{
        {"sign_in_social_failed.png", [&]() -> os::WebView& { return showSocial(gone); },
            "Could not open the sign-in page"},
        {"sign_in_social_not_set_up.png",
            [&]() -> os::WebView& {
                showShareScreen();
                session = std::make_unique<SocialNet>("123", nullptr);
                session->authorizeWithSNAppAuth(false, false);
                dialog = session->loginDialog();
                driver.advance(0.5);
                return *dialog->webView();
            },
            "Social network not set up"},
        {"sign_in_pin_failed.png", [&]() -> os::WebView& { return showPin(os::Url::parse(gone)); },
            "Could not open the sign-in page"},
        {"sign_in_pin_not_set_up.png", [&]() -> os::WebView& { return showPin(std::nullopt); }, "Microblog not set up"},
        {"sign_in_oauth2_failed.png", [&]() -> os::WebView& { return showOAuth2(gone); },
            "Could not open the sign-in page"},
        {"sign_in_oauth2_not_set_up.png",
            [&]() -> os::WebView& {
                oauth = HtkOAuth2ViewControllerTouch::controllerWithScope(
                    "s", "C", "S", "", std::shared_ptr<HtkOAuth2ViewControllerTouchDelegate>(), nullptr);
                application.setStatusBarHidden(true);
                window().addSubview(oauth->view());
                oauth->viewWillAppear(false);
                oauth->viewDidAppear(false);
                return *oauth->webView();
            },
            "Video site not set up"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        os::WebView& web = c.show();
        ASSERT_TRUE(waitFor([&] { return web.notice() != nullptr; }));
        driver.advance(1);
        EXPECT_EQ(web.notice()->title(), c.title);
        // The words of a service not set up name this machine's settings file.
        if (c.golden.find("not_set_up") != std::string::npos)
            keep(c.golden);
        else
            EXPECT_TRUE(looksLike(c.golden));
        TearDown();
        application.setStatusBarHidden(false);
    }
}

}
