/*
 * Runs dialog panels against a loopback HTTP server: a test registers its pages, shows a plain or
 * a login panel, taps it at window points and compares the delegate calls that were recorded. The
 * fixture holds the server, the recording delegates and the current panel. Page loads and delegate
 * calls are awaited on the main run loop, while animations are stepped through with
 * driver.advance, so their timing can be checked to a hundredth of a second.
 */
#include "clients/social/SNDialog.h"

#include "clients/social/SNLoginDialog.h"
#include "clients/social/SocialNet.h"

#include "os/core/log.h"
#include "os/net/HttpCookieStorage.h"
#include "os/ui/Button.h"
#include "os/web/web_test_support.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace {

using test_support::EnvironmentScope;
using test_support::Reply;

Reply html(std::string body)
{
    return Reply::text(200, "<!DOCTYPE html><meta charset=utf-8>" + std::move(body), "text/html");
}

// A block 100 points high at the top of the page that the tests tap.
std::string tapTarget(const std::string& element)
{
    return "<body style='margin:0'>" + element;
}

// Writes each call with its argument as a string into one list, so a single comparison checks
// which calls came, what they carried and in what order.
struct RecordingDialogDelegate : SNDialogDelegate {
    std::vector<std::string> events;
    std::optional<os::Error> error;
    std::optional<bool> openExternally;

    void dialogDidComplete(SNDialog&) override { events.push_back("complete"); }
    void dialogCompleteWithUrl(const os::Url& url) override { events.push_back("complete-url " + url.string()); }
    void dialogDidNotCompleteWithUrl(const std::optional<os::Url>& url) override
    {
        events.push_back("not-complete-url " + (url ? url->string() : std::string("none")));
    }
    void dialogDidNotComplete(SNDialog&) override { events.push_back("not-complete"); }
    void dialogDidFailWithError(SNDialog&, const os::Error& failure) override
    {
        events.push_back("fail " + std::to_string(failure.code));
        error = failure;
    }
    std::optional<bool> dialogShouldOpenURLInExternalBrowser(SNDialog&, const os::Url& url) override
    {
        events.push_back("external? " + url.string());
        return openExternally;
    }
};

struct RecordingLoginDelegate : SNLoginDialogDelegate {
    std::vector<std::string> events;
    std::optional<os::Date> date;
    void snDialogLogin(const std::string& token, std::optional<os::Date> expirationDate) override
    {
        events.push_back("login " + token);
        date = expirationDate;
    }
    void snDialogNotLogin(bool cancelled) override { events.push_back(cancelled ? "not-login yes" : "not-login no"); }
};

class SNDialogTest : public os::test::UiTest {
protected:
    void SetUp() override { SKIP_WITHOUT_WEB_ENGINE(); }
    void TearDown() override
    {
        // A failed ASSERT leaves a test early with its panel still up. Taking it off here without
        // animation keeps it out of the next test.
        if (dialog && dialog->isShowing())
            dialog->dismiss(false);
    }

    bool waitFor(const std::function<bool()>& done, double seconds = 30)
    {
        return os::RunLoop::main()->runUntilCondition(done, seconds);
    }
    // Shows `panel` for the page at `path` and waits until it has loaded.
    void show(std::shared_ptr<SNDialog> panel, const std::string& path)
    {
        dialog = std::move(panel);
        finished = 0;
        dialog->show();
        // A view that has not begun to load is not loading either, so request() is checked too. A
        // timeout here returns only from this helper, not from the calling test.
        ASSERT_TRUE(waitFor([&] { return dialog->webView()->request() && !dialog->webView()->isLoading(); })) << path;
        driver.advance(0.5); // the bounce
    }
    std::shared_ptr<SNLoginDialog> loginDialog(const std::string& path)
    {
        return std::make_shared<SNLoginDialog>(server.url(path), nullptr, &login);
    }
    std::shared_ptr<SNDialog> plainDialog(const std::string& path)
    {
        return std::make_shared<SNDialog>(server.url(path), nullptr, &plain);
    }
    // The window point 50 points into the page's top.
    os::Point pageTop()
    {
        // Converting to a null view gives window coordinates, which is what driver.tap takes. The
        // 50 points below reach the middle of the 100-point block at the page's top.
        os::Rect frame = dialog->webView()->convertRectToView(dialog->webView()->bounds(), nullptr);
        return {frame.x() + frame.width() / 2, frame.y() + 50};
    }

    test_support::LoopbackServer server;
    RecordingDialogDelegate plain;
    RecordingLoginDelegate login;
    // Declared after the delegates, so it is released before them; the panel holds them as raw
    // pointers.
    std::shared_ptr<SNDialog> dialog;
    int finished = 0;
};

TEST_F(SNDialogTest, LoginEndsOnTheSuccessRedirectByLinkFormOrServerRedirect)
{
    // The values sit behind "#", not in a query, so the token has to be found in the whole text of
    // the URL.
    const std::string success = "snconnect://success#access_token=T&expires_in=0";
    server.on("GET", "/link", html(tapTarget("<a href='" + success + "' style='display:block;height:100px'>go</a>")));
    server.on("GET", "/form",
        html(tapTarget("<form method=post action='" + success +
            "'><input type=submit name=ok value=OK style='display:block;width:100%;height:100px'></form>")));
    // The form on /redirect submits to this address, so the success URL arrives as a server's 302
    // and not from the page itself.
    server.on("GET", "/moved", Reply::redirect(302, success));
    server.on("GET", "/redirect",
        html(tapTarget("<form action='/moved'><input type=submit value=On "
                       "style='display:block;width:100%;height:100px'></form>")));
    server.on("GET", "/lifetimeless",
        html(tapTarget("<a href='snconnect://success#access_token=U' style='display:block;height:100px'>go</a>")));
    const struct {
        const char* path;
        const char* token;
    } cases[] = {{"/link", "T"}, {"/form", "T"}, {"/redirect", "T"}, {"/lifetimeless", "U"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        login.events.clear();
        show(loginDialog(c.path), c.path);
        driver.tap(pageTop());
        ASSERT_TRUE(waitFor([&] { return !login.events.empty(); }));
        EXPECT_EQ(login.events, std::vector<std::string>{std::string("login ") + c.token});
        // Holds for both kinds of link: expires_in=0 and a missing lifetime each give the distant
        // future.
        EXPECT_EQ(login.date, os::Date::distantFuture());
        // Fades out in 0.3 s.
        driver.advance(0.29);
        // At 0.29 s the fade of 0.3 s is nearly over: the panel is almost transparent but still on
        // the window. The next step reaches 0.31 s, when it must be gone.
        EXPECT_TRUE(dialog->isShowing());
        EXPECT_LT(dialog->alpha(), 0.1);
        driver.advance(0.02);
        EXPECT_FALSE(dialog->isShowing());
        EXPECT_FALSE(dialog->superview());
    }
}

TEST_F(SNDialogTest, CancelRedirectsCloseButtonAndOtherRedirects)
{
    // An error_code turns the cancel into a failure, so the first case expects no cancel calls at
    // all. The close button has no URL to report, hence "none".
    const struct {
        const char* redirect; // empty: the close button
        std::vector<std::string> events;
    } cases[] = {
        {"snconnect://cancel?error_code=190&error_msg=x%20y", {"fail 190"}},
        {"snconnect://cancel", {"not-complete-url snconnect://cancel", "not-complete"}},
        {"", {"not-complete-url none", "not-complete"}},
        {"snconnect://x", {"complete-url snconnect://x", "complete"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.redirect);
        // Clears the events only; the error recorded by the first case stays for the checks after
        // the loop.
        plain.events.clear();
        server.on("GET", "/page",
            html(tapTarget(std::string("<a href='") + c.redirect + "' style='display:block;height:100px'>go</a>")));
        show(plainDialog("/page"), c.redirect);
        if (*c.redirect)
            driver.tap(pageTop());
        else
            driver.tap(dialog->convertPointToView(dialog->closeButton()->center(), nullptr));
        // Waits for the full number of events, since an outcome can consist of two calls. The
        // comparison that follows then checks their order.
        ASSERT_TRUE(waitFor([&] { return plain.events.size() == c.events.size(); }));
        EXPECT_EQ(plain.events, c.events);
        driver.advance(0.31);
        EXPECT_FALSE(dialog->isShowing());
    }
    // The first case's error.
    ASSERT_TRUE(plain.error);
    EXPECT_EQ(plain.error->domain, SNErrorDomain);
    EXPECT_EQ(plain.error->code, 190);
    ASSERT_TRUE(plain.error->userInfo.get("error_msg"));
    // The redirect carried "x%20y", so the escape has been decoded by the time it reaches
    // userInfo.
    EXPECT_EQ(plain.error->userInfo.get("error_msg")->asString(), "x y");
}

TEST_F(SNDialogTest, TappedLinksLeaveForTheBrowserAndFormsStayInThePanel)
{
    // Names a harmless program as the opener, so a link that leaves the panel starts no browser
    // during the test.
    EnvironmentScope opener{"VESPERINE_URL_OPENER", "/bin/true"};
    server.on("GET", "/page",
        html("<title>First</title>" +
            tapTarget("<a href='http://elsewhere.test/page' style='display:block;height:100px'>away</a>"
                      "<form method=post action='/next'><input type=submit value=Next "
                      "style='display:block;width:100%;height:100px'></form>")));
    server.on("POST", "/next", html("<title>Second page</title><p>next</p>"));

    // Covers an explicit no and no opinion: false must keep the link from opening, while nullopt
    // lets it go to the browser.
    for (std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        SCOPED_TRACE(answer ? "delegate says no" : "delegate silent");
        plain.events.clear();
        plain.openExternally = answer;
        show(plainDialog("/page"), "/page");
        EXPECT_EQ(dialog->title(), "First");
        os::LogCapture log;
        EnvironmentScope video{"SDL_VIDEODRIVER", "x11"};
        driver.tap(pageTop());
        ASSERT_TRUE(waitFor([&] { return !plain.events.empty(); }));
        // The delegate is asked exactly once in both passes, whatever it answers.
        EXPECT_EQ(plain.events, std::vector<std::string>{"external? http://elsewhere.test/page"});
        // The log line must appear exactly when the delegate was silent: with false, has_value()
        // is true and the line has to be absent.
        EXPECT_EQ(log.contains("openURL: http://elsewhere.test/page handed to /bin/true"), !answer.has_value());
        EXPECT_TRUE(dialog->isShowing());
        dialog->dismiss(false);
    }

    show(plainDialog("/page"), "/page");
    os::Point form = pageTop();
    // The link fills the first 100 points and the submit button the next 100. Starting at 50, the
    // added 100 lands at 150, in the middle of the button.
    driver.tap({form.x, form.y + 100});
    ASSERT_TRUE(waitFor([&] { return dialog->title() == "Second page"; }));
    EXPECT_TRUE(dialog->isShowing());
    // The new title alone would not show how the page was fetched; the last request proves that
    // the form was really posted.
    EXPECT_EQ(server.requests().back().method, "POST");
}

// A page that cannot be shown (nothing answers; the network's pages have
// no address) is said in the panel's page, and the panel stays until the
// user closes it: then it ends with the failure, never as a success or a
// cancel.
TEST_F(SNDialogTest, APageThatCannotBeShownIsSaidUntilThePanelIsClosed)
{
    // Takes an address from a server that is destroyed at the end of the block, so nothing answers
    // there and the connection fails.
    std::string gone;
    {
        test_support::LoopbackServer closed;
        gone = closed.url("/login");
    }
    EnvironmentScope noPages{"VESPERINE_SOCIAL_DIALOG_URL", ""};
    SocialNet session("123", nullptr);
    struct Case {
        const char* name;
        // A function, so that each panel is made inside the loop, after the recorded events were
        // cleared.
        std::function<std::shared_ptr<SNDialog>()> make;
        std::string title;
        std::string detailStart;
        std::vector<std::string> plainEvents;
        std::vector<std::string> loginEvents;
    };
    const std::vector<Case> cases{
        {"a plain page nobody serves", [&] { return std::make_shared<SNDialog>(gone, nullptr, &plain); },
            "Could not open the page", "Could not connect", {"fail -1004"}, {}},
        {"a login page nobody serves", [&] { return std::make_shared<SNLoginDialog>(gone, nullptr, &login); },
            "Could not open the sign-in page", "Could not connect", {}, {"not-login no"}},
        {"a login page without an address",
            [&] {
                // The session makes this panel itself and is never given the recording delegates,
                // so both expected lists for this case are empty.
                session.setSessionDelegate(nullptr);
                session.authorizeWithSNAppAuth(false, false);
                return session.loginDialog();
            },
            "Social network not set up", "Its sign-in page has no address yet. Set it with:\n\nsocialDialogURL in ", {},
            {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plain.events.clear();
        login.events.clear();
        dialog = c.make();
        // A panel that make() already put on the window is not shown a second time.
        if (!dialog->isShowing())
            dialog->show();
        ASSERT_TRUE(waitFor([&] { return dialog->webView()->notice() != nullptr; }));
        // Well beyond the 0.3 s of a dismissal, so a panel that closed by itself would be gone by
        // now.
        driver.advance(1);
        EXPECT_TRUE(dialog->isShowing());
        EXPECT_EQ(dialog->webView()->notice()->title(), c.title);
        // rfind from position 0 can match only at the start, so this compares the beginning and
        // leaves the rest of the text open.
        EXPECT_EQ(dialog->webView()->notice()->detail().rfind(c.detailStart, 0), 0u)
            << dialog->webView()->notice()->detail();
        // Nothing may be reported while the notice shows; the outcome comes with the tap on the
        // close button below.
        EXPECT_TRUE(plain.events.empty() && login.events.empty());

        driver.tap(dialog->convertPointToView(dialog->closeButton()->center(), nullptr));
        driver.advance(SNDialog::DismissDuration + 0.01);
        EXPECT_FALSE(dialog->isShowing());
        EXPECT_EQ(plain.events, c.plainEvents);
        EXPECT_EQ(login.events, c.loginEvents);
    }
}

TEST_F(SNDialogTest, LogoutRemovesTheLoginSitesCookiesFromThePages)
{
    server.on("GET", "/set", html("<p>set</p>").setCookie("c_user=42; Path=/"));
    // The script copies the cookies the page can see into its title, which the test can read
    // through title().
    server.on("GET", "/show", html("<title>none</title><script>document.title = document.cookie || 'none'</script>"));
    EnvironmentScope site{"VESPERINE_SOCIAL_LOGIN_URL", server.url("/")};
    // The storage is shared by the whole process, so cookies left by earlier tests are dropped
    // first.
    os::HttpCookieStorage::shared().removeAllCookies();

    show(plainDialog("/set"), "/set");
    dialog->dismiss(false);
    show(plainDialog("/show"), "/show");
    // Shows that the cookie reaches a second panel before logout; without this, the "none" at the
    // end would prove nothing.
    EXPECT_EQ(dialog->title(), "c_user=42");
    dialog->dismiss(false);

    struct Logout : SNSessionDelegate {
        bool done = false;
        void snDidLogout() override { done = true; }
    } delegate;
    SocialNet session("123", nullptr);
    session.logout(&delegate);
    // Checked without running the loop, so logout has to call the delegate before it returns.
    EXPECT_TRUE(delegate.done);
    EXPECT_TRUE(os::HttpCookieStorage::shared().cookiesForUrl(*os::Url::parse(server.url("/"))).empty());
    // The storage was checked directly above; a fresh panel now checks that a page no longer sees
    // the cookie either.
    show(plainDialog("/show"), "/show");
    EXPECT_EQ(dialog->title(), "none");
}

}
