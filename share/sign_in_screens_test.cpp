// The sign-in screens as the share screens show them: the social network's
// login dialog over the snapshot screen, the microblog's PIN screen while
// its page loads.

#include "share/ZuTSnapshotViewController.h"

#include "clients/social/SNLoginDialog.h"
#include "clients/social/microblog/SA_OAuthMicroblogController.h"
#include "clients/social/microblog/microblog_test_token_server.h"

#include "os/graphics/Image.h"
#include "os/web/web_test_support.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

namespace {

using test_support::Reply;

struct NoLogin : SNLoginDialogDelegate {
    void snDialogLogin(const std::string&, std::optional<os::Date>) override { }
    void snDialogNotLogin(bool) override { }
};

class SignInScreensTest : public os::test::UiTest {
protected:
    void SetUp() override { SKIP_WITHOUT_WEB_ENGINE(); }

    test_support::LoopbackServer server;
};

TEST_F(SignInScreensTest, LoginDialogOverTheSnapshotScreen)
{
    server.on("GET", "/dialog/oauth",
        Reply::text(200, R"(<!DOCTYPE html><meta charset=utf-8><title>Log in</title>
<body style="margin:0;font:14px sans-serif;background:#fff">
<div style="background:#edeff4;padding:10px;color:#333">Log in to use your account with Vesperine.</div>
<form style="padding:10px" method=post action="/dialog/login">
<input name=email placeholder="Email or phone" style="width:95%;font-size:14px;margin-bottom:8px">
<input name=pass type=password placeholder="Password" style="width:95%;font-size:14px;margin-bottom:8px">
<input type=submit value="Log In" style="font-size:14px;background:#5b74a8;color:#fff;border:1px solid #29447e;padding:4px 12px">
</form>)",
            "text/html"));
    auto face = os::Image::fromFile(test_support::testDataPath("astronaut.png"));
    ASSERT_TRUE(face);
    auto share = std::make_shared<ZuTSnapshotViewController>(face);
    window().addSubview(share->view());

    NoLogin delegate;
    auto dialog = std::make_shared<SNLoginDialog>(server.url("/dialog/oauth"), nullptr, &delegate);
    dialog->show();
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition([&] { return dialog->title() == "Log in"; }, 30));
    driver.advance(0.5); // the bounce
    EXPECT_TRUE(os::test::matchesGolden(
        *os::test::steadyScreenshot(driver), "login_dialog_over_share.png", 8, "share/testdata"));
    dialog->dismiss(false);
}

TEST_F(SignInScreensTest, PinScreenWhileItsPageLoads)
{
    microblog_test::TokenServer provider;
    Reply stalled = Reply::text(200, "<p>late</p>", "text/html");
    stalled.stallBeforeHead = true;
    server.on("GET", "/oauth/authorize", stalled);
    provider.engine.setAuthorizeURL(os::Url::parse(server.url("/oauth/authorize")));
    std::shared_ptr<SA_OAuthMicroblogEngine> engine(std::shared_ptr<SA_OAuthMicroblogEngine>(), &provider.engine);

    auto root = std::make_shared<os::ViewController>();
    window().addSubview(root->view());
    auto screen = SA_OAuthMicroblogController::controllerToEnterCredentialsWithMicroblogEngine(engine, nullptr);
    ASSERT_TRUE(screen);
    root->presentViewController(screen, false);
    ASSERT_TRUE(os::RunLoop::main()->runUntilCondition(
        [&] { return !server.requests().empty() && screen->webView()->isLoading(); }, 30));
    driver.advance(0.5); // the box fades in
    EXPECT_TRUE(os::test::matchesGolden(*driver.screenshot(), "pin_screen_please_wait.png", 8, "share/testdata"));
    server.releaseStalls();
    root->dismissViewControllerAnimated(false);
}

}
