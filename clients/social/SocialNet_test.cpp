/*
 * Drives SocialNet through its public calls and checks what reaches the delegate, other
 * applications, the dialogs and a server. The fixture replaces the multitasking answer with a flag
 * and sets the addresses through the environment, so a test can choose its way through the login
 * flow; opened URLs are read back from the log. The request test does without the fixture: it
 * talks to a loopback server and turns the run loop until its delegate has an answer.
 */
#include "clients/social/SocialNet.h"

#include "os/core/Clock.h"
#include "os/core/log.h"
#include "os/net/HttpCookieStorage.h"
#include "os/ui/ui_test_support.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

using test_support::EnvironmentScope;
using test_support::LoopbackServer;
using test_support::Reply;

// Keeps the callbacks as text in the order they come, so comparing the whole list also shows an
// extra or a missing one.
struct RecordingSession : SNSessionDelegate {
    std::vector<std::string> events;
    void snDidLogin() override { events.push_back("login"); }
    void snDidNotLogin(bool cancelled) override { events.push_back(cancelled ? "not-login yes" : "not-login no"); }
    void snDidLogout() override { events.push_back("logout"); }
};

// A session of the application "123" on virtual time, in an application
// whose window takes the login dialog.
class SocialNetTest : public os::test::UiTest {
protected:
    SocialNetTest()
    {
        // The lambda reads the flag at the time of each login, so a test can switch it on after
        // the session is built.
        session.setMultitaskingQuery([this] { return multitasking; });
    }
    ~SocialNetTest() override
    {
        // The body runs before the members and the UI base are destroyed, so the dialog leaves the
        // window while both still exist. A test that showed none has a null pointer here.
        if (auto dialog = session.loginDialog())
            dialog->dismiss(false);
    }

    // The URLs handed to other applications or the browser while `run` runs.
    std::vector<std::string> openedURLs(const std::function<void()>& run)
    {
        // The capture has to exist before `run`, or the lines would be missed.
        os::LogCapture log;
        run();
        std::vector<std::string> urls;
        // The prefix "openURL: " is nine characters long. A line with another space after it holds
        // more than a URL and is not counted.
        for (const auto& line : log.lines())
            if (line.starts_with("openURL: ") && line.find(' ', 9) == std::string::npos)
                urls.push_back(line.substr(9));
        return urls;
    }

    // A fixed address lets the tests write out the expected URLs in full.
    EnvironmentScope dialogs{"VESPERINE_SOCIAL_DIALOG_URL", "http://127.0.0.1:9/dialog/"};
    // The browser and the network's application "open" (a stand-in opener,
    // the display's window driver) so that the flow can be followed.
    EnvironmentScope video{"SDL_VIDEODRIVER", "x11"};
    EnvironmentScope opener{"VESPERINE_URL_OPENER", "/bin/true"};
    // The second scheme is the one used when a suffix is set.
    EnvironmentScope schemes{"VESPERINE_INSTALLED_URL_SCHEMES", "snauth,snauth2"};
    // Off at first, so a login ends in the dialog unless a test says otherwise.
    bool multitasking = false;
    RecordingSession delegate;
    // Declared last, so it is destroyed first: the delegate it points to, the flag and the
    // environment settings outlive it.
    SocialNet session{"123", &delegate};
};

TEST_F(SocialNetTest, TheSessionIsValidWhileItsDateLiesAhead)
{
    // On virtual time the first case lies exactly on the boundary: a date equal to now must
    // already count as expired.
    const os::Date now = os::Date::now();
    const struct {
        std::optional<std::string> token;
        std::optional<os::Date> date;
        bool valid;
    } cases[] = {
        {"T", now, false},
        {"T", now.addingSeconds(-1), false},
        {"T", now.addingSeconds(1), true},
        {"T", os::Date::distantFuture(), true},
        {"T", std::nullopt, false},
        {std::nullopt, os::Date::distantFuture(), false},
    };
    for (const auto& c : cases) {
        session.setAccessToken(c.token);
        session.setExpirationDate(c.date);
        EXPECT_EQ(session.isSessionValid(), c.valid) << c.token.value_or("-") << " " << (c.date ? "date" : "none");
    }
}

TEST_F(SocialNetTest, RedirectsCompleteOrFailTheLogin)
{
    const os::Date now = os::Date::now();
    // `taken` is the expected answer of handleOpenURL, `event` the one callback expected (null for
    // none), and `date` matters for logins only. The third case has no fragment, so its query is
    // read. The last two must be refused: one has a longer id, the other holds the right text but
    // does not begin with it.
    const struct {
        const char* url;
        bool taken;
        const char* event;
        std::optional<os::Date> date;
    } cases[] = {
        {"sn123://authorize#access_token=T&expires_in=0", true, "login", os::Date::distantFuture()},
        {"sn123://authorize#access_token=T&expires_in=3600", true, "login", now.addingSeconds(3600)},
        {"sn123://authorize?access_token=T&expires_in=3600", true, "login", now.addingSeconds(3600)},
        {"sn123://authorize#access_token=T", true, "login", os::Date::distantFuture()},
        {"sn123://authorize#error_code=190&error=access_denied", true, "not-login no", std::nullopt},
        {"sn123://authorize#error=access_denied", true, "not-login yes", std::nullopt},
        {"sn123://authorize", true, "not-login yes", std::nullopt},
        {"sn123://authorize#error=invalid_scope", true, "not-login no", std::nullopt},
        {"sn1234://authorize#access_token=T", false, nullptr, std::nullopt},
        {"http://example.org/sn123://authorize#access_token=T", false, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Cleared for each case, or a token left by the case before would hide a login that stored
        // nothing.
        session.setAccessToken(std::nullopt);
        session.setExpirationDate(std::nullopt);
        delegate.events.clear();
        EXPECT_EQ(session.handleOpenURL(*os::Url::parse(c.url)), c.taken);
        EXPECT_EQ(delegate.events, c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
        // A string_view must not be made from a null pointer, so a case without an event is
        // compared as an empty text.
        if (std::string_view(c.event ? c.event : "") == "login") {
            EXPECT_EQ(session.accessToken(), "T");
            EXPECT_EQ(session.expirationDate(), c.date);
        } else {
            // Neither a failed login nor a refused URL may leave a token behind.
            EXPECT_FALSE(session.accessToken());
        }
    }
}

TEST_F(SocialNetTest, ServiceErrorsTurnToTheBrowserOrTheDialog)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "the browser opens only on a display";
    multitasking = true;
    auto opened = openedURLs([&] {
        EXPECT_TRUE(session.handleOpenURL(*os::Url::parse("sn123://authorize#error=service_disabled_use_browser")));
    });
    EXPECT_EQ(opened,
        std::vector<std::string>{"http://127.0.0.1:9/dialog/oauth?client_id=123&type=user_agent"
                                 "&redirect_uri=sn123%3A%2F%2Fauthorize&display=touch&sdk=ios"});
    // The browser took the login, so no dialog was made.
    EXPECT_FALSE(session.loginDialog());

    // Now the browser must be passed over as well, although multitasking is still on, which leaves
    // the dialog.
    opened = openedURLs(
        [&] { EXPECT_TRUE(session.handleOpenURL(*os::Url::parse("sn123://authorize#error=service_disabled"))); });
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(session.loginDialog());
    EXPECT_TRUE(session.loginDialog()->isShowing());
    EXPECT_EQ(session.loginDialog()->superview(), &window());
    // Both answers only restarted the login, so the delegate has heard nothing so far.
    EXPECT_TRUE(delegate.events.empty());
}

TEST_F(SocialNetTest, TheSuffixNamesTheApplicationAndTheRedirect)
{
    // The network's application opens at the first try, so the browser is not reached and each
    // case yields one URL.
    multitasking = true;
    session.setPermissions(std::vector<std::string>{"publish_stream", "user_photos"});
    // An empty suffix and none must give the same result: "snauth" without local_client_id. The
    // redirect stays the dialog's in all three, because only the browser gets the session's own
    // URL. The comma between the permissions appears escaped as %2C.
    const struct {
        std::optional<std::string> suffix;
        const char* appURL;
        const char* ownBase;
    } cases[] = {
        {"lite",
            "snauth2://authorize?client_id=123&type=user_agent&redirect_uri=snconnect%3A%2F%2Fsuccess"
            "&display=touch&sdk=ios&scope=publish_stream%2Cuser_photos&local_client_id=lite",
            "sn123lite://authorize"},
        {"",
            "snauth://authorize?client_id=123&type=user_agent&redirect_uri=snconnect%3A%2F%2Fsuccess"
            "&display=touch&sdk=ios&scope=publish_stream%2Cuser_photos",
            "sn123://authorize"},
        {std::nullopt,
            "snauth://authorize?client_id=123&type=user_agent&redirect_uri=snconnect%3A%2F%2Fsuccess"
            "&display=touch&sdk=ios&scope=publish_stream%2Cuser_photos",
            "sn123://authorize"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suffix.value_or("none"));
        // authorize replaces the stored permissions with its argument, so the session's own list
        // is passed back in to keep the scope.
        auto opened = openedURLs([&] { session.authorize(session.permissions(), c.suffix); });
        EXPECT_EQ(opened, std::vector<std::string>{c.appURL});
        EXPECT_EQ(session.getOwnBaseUrl(), c.ownBase);
    }
    // With a suffix set, the URL without it no longer matches, even though the application id is
    // the same.
    session.setUrlSchemeSuffix("lite");
    EXPECT_FALSE(session.handleOpenURL(*os::Url::parse("sn123://authorize#access_token=T")));
    EXPECT_TRUE(session.handleOpenURL(*os::Url::parse("sn123lite://authorize#access_token=T")));
}

TEST_F(SocialNetTest, WithoutMultitaskingTheLoginIsTheDialog)
{
    // The flag is still off, so neither the application nor the browser may be opened.
    auto opened = openedURLs([&] { session.authorize(std::nullopt); });
    EXPECT_TRUE(opened.empty());
    ASSERT_TRUE(session.loginDialog());
    // The session hands out the base type; the login delegate is found only on SNLoginDialog.
    auto* dialog = dynamic_cast<SNLoginDialog*>(session.loginDialog().get());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->loginDelegate(), &session);
    // No permissions and no suffix were given, so neither scope nor local_client_id appears.
    EXPECT_EQ(SNDialog::generateURL("http://127.0.0.1:9/dialog/oauth", dialog->params().get())->string(),
        "http://127.0.0.1:9/dialog/oauth?client_id=123&type=user_agent&redirect_uri=snconnect%3A%2F%2Fsuccess"
        "&display=touch&sdk=ios");

    // The dialog's login reaches the session's delegate.
    dialog->loginDelegate()->snDialogLogin("T", os::Date::distantFuture());
    EXPECT_TRUE(session.isSessionValid());
    EXPECT_EQ(delegate.events, std::vector<std::string>{"login"});
}

TEST_F(SocialNetTest, DialogsOfOtherActionsCarryTheApplicationAndTheToken)
{
    // "%7C" is the escape of "|". The session decodes the token for the dialog and the URL escapes
    // it again, so it must appear escaped once below.
    session.setAccessToken("AB%7CC");
    session.setExpirationDate(os::Date::distantFuture());
    struct Recorder : SNDialogDelegate {
    } dialogDelegate;
    session.dialog("feed", &dialogDelegate);
    ASSERT_TRUE(session.currentDialog());
    EXPECT_EQ(session.currentDialog()->delegate(), &dialogDelegate);
    // A bare "x:" as the address leaves only the parameters to compare, in the order in which they
    // were set.
    EXPECT_EQ(SNDialog::generateURL("x:", session.currentDialog()->params().get())->string(),
        "x:?display=touch&sdk=2&redirect_uri=snconnect%3A%2F%2Fsuccess&app_id=123&access_token=AB%7CC");
    // Dismissed before the next call, which lets go of the session's pointer to this dialog.
    session.currentDialog()->dismiss(false);

    // For a login the session itself listens and the delegate passed in is ignored. The token is
    // still valid, but the login page must not get it.
    session.dialog("oauth", &dialogDelegate);
    auto* login = dynamic_cast<SNLoginDialog*>(session.currentDialog().get());
    ASSERT_TRUE(login);
    EXPECT_EQ(login->loginDelegate(), &session);
    EXPECT_EQ(login->delegate(), nullptr);
    EXPECT_EQ(SNDialog::generateURL("x:", login->params().get())->string(),
        "x:?display=touch&sdk=2&redirect_uri=snconnect%3A%2F%2Fsuccess&type=user_agent");
    login->dismiss(false);
}

TEST_F(SocialNetTest, LogoutDropsTheTokenAndTheLoginSitesCookies)
{
    EnvironmentScope site{"VESPERINE_SOCIAL_LOGIN_URL", "http://login.socialnet.test/"};
    auto& storage = os::HttpCookieStorage::shared();
    // The storage is shared by the whole process, so cookies left by other tests would upset the
    // count below.
    storage.removeAllCookies();
    const auto cookie = [](const char* header, const char* url) {
        return *os::HttpCookie::parseSetCookie(header, *os::Url::parse(url), os::Date::now());
    };
    // The first cookie belongs to the login host and the second to its parent domain, so both
    // apply to the login site; the third belongs to another host and must survive.
    storage.setCookie(cookie("c_user=1; Path=/", "http://login.socialnet.test/"));
    storage.setCookie(cookie("xs=2; Domain=socialnet.test; Path=/", "http://login.socialnet.test/"));
    storage.setCookie(cookie("keep=3; Path=/", "http://other.test/"));
    session.setAccessToken("T");
    session.setExpirationDate(os::Date::distantFuture());

    // A second recorder shows that the event goes to the delegate passed to logout and not to the
    // one set before.
    RecordingSession other;
    session.logout(&other);
    EXPECT_FALSE(session.accessToken());
    EXPECT_FALSE(session.expirationDate());
    EXPECT_EQ(session.sessionDelegate(), &other);
    EXPECT_EQ(other.events, std::vector<std::string>{"logout"});
    ASSERT_EQ(storage.cookies().size(), 1u);
    EXPECT_EQ(storage.cookies()[0].name, "keep");
    storage.removeAllCookies();
}

// Failure sets the flag too, so a failed request ends the wait at once; what was sent is checked
// on the server's side.
struct DoneDelegate : SNRequestDelegate {
    bool done = false;
    void requestDidLoad(SNRequest&, const os::Value&) override { done = true; }
    void requestDidFailWithError(SNRequest&, const os::Error&) override { done = true; }
};

TEST(SocialNetRequests, StandardParametersAndTheTokenWhileValid)
{
    LoopbackServer server;
    server.on("GET", "/me/albums", Reply::text(200, "{\"data\":[]}", "text/javascript"));
    server.on("GET", "/method/photos.get", Reply::text(200, "{}", "text/javascript"));
    // Both addresses end in a slash, because the session puts the path or method name directly
    // after them.
    EnvironmentScope graph{"VESPERINE_SOCIAL_GRAPH_URL", server.url("/")};
    EnvironmentScope rest{"VESPERINE_SOCIAL_REST_URL", server.url("/method/")};
    SocialNet session("123", nullptr);
    // A failed ASSERT leaves only this lambda, not the test; the count of requests further down
    // stops the test if one did not arrive.
    const auto run = [](const std::shared_ptr<SNRequest>& request, DoneDelegate& delegate) {
        ASSERT_TRUE(request);
        EXPECT_EQ(request->delegate(), &delegate);
        ASSERT_TRUE(test_support::runLoopUntil([&] { return delegate.done; }));
    };

    DoneDelegate first;
    session.setAccessToken("T");
    // The token is there but ran out five seconds ago, so the first request must go without it.
    session.setExpirationDate(os::Date::now().addingSeconds(-5));
    run(session.requestWithGraphPath("me/albums", &first), first);

    DoneDelegate second;
    session.setExpirationDate(os::Date::distantFuture());
    // The test keeps the object to see that "method" was taken out of the caller's own parameters;
    // the name moves into the path instead.
    auto params = std::make_shared<SNParams>(SNParams{{"method", "photos.get"}, {"aid", "7"}});
    auto request = session.requestWithParams(params, &second);
    EXPECT_EQ(session.lastRequest(), request);
    EXPECT_FALSE(params->get("method"));
    run(request, second);

    // The first request was finished before the second began, so the order in this list is
    // certain.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/me/albums?format=json&sdk=ios&sdk_version=2");
    EXPECT_EQ(requests[1].target, "/method/photos.get?aid=7&format=json&sdk=ios&sdk_version=2&access_token=T");

    os::LogCapture log;
    // Only "aid" is given, so no request starts and the result is null.
    EXPECT_FALSE(session.requestWithParams(std::make_shared<SNParams>(SNParams{{"aid", "7"}}), &second));
    EXPECT_TRUE(log.contains("API Method must be specified"));
}

}
