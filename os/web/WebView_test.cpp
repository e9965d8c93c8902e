/*
 * Drives a WebView against loopback servers and checks what comes out of it: the calls its
 * delegate recorded, the requests the servers saw, and the pixels, keyboard, cookies and
 * pasteboard. A typical test scripts replies with server.on, starts a load, lets waitFor run until
 * the awaited result is recorded, and then compares. The wait has to come before the reading,
 * because the page lives in another process and its answers arrive later. The WebViewTest cases
 * use the fixture's view, delegate, server and driver, so indexes into the recorded events and
 * requests count from the test's first load. The last test stands apart from the fixture and needs
 * a process in which the engine was not yet asked for.
 */
#include "os/web/WebView.h"

#include "os/core/NotificationCenter.h"
#include "os/net/HttpCookieStorage.h"
#include "os/net/url_error.h"
#include "os/services/Pasteboard.h"
#include "os/ui/Keyboard.h"
#include "os/web/web_test_support.h"
#include "tests/support/ScratchDirectory.h"
#include "tests/support/TestCertificateAuthority.h"
#include "tests/support/environment.h"

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves the declaration of environ to the program. It is handed to posix_spawnp below so
// that xclip inherits this program's display settings.
extern char** environ;

namespace os::test {
namespace {

using test_support::refusedPort;
using test_support::Reply;

// The text/html type makes the engine lay the body out as a page instead of showing its source as
// plain text.
Reply html(std::string body)
{
    return Reply::text(200, std::move(body), "text/html");
}

// Gives "" for a request without a body, so a refuse callback can search a plain GET as well as a
// POST without asking first.
std::string bodyText(const UrlRequest& request)
{
    return request.hasHttpBody() ? std::string(request.httpBody().begin(), request.httpBody().end()) : std::string();
}

TEST_F(WebViewTest, PageLoadIsAskedStartedAndFinishedInOrder)
{
    server.on("GET", "/page", html("<title>P</title><p>hello</p>"));
    ASSERT_TRUE(loadAndWait(server.url("/page")));
    // The number after should-start is the navigation type: 5 for a load the program asked for;
    // the tests below see 0 for a tapped link, 1 for a form and 2 for a move in the history.
    EXPECT_EQ(delegate.events,
        (std::vector<std::string>{"should-start 5 " + server.url("/page"), "did-start", "did-finish"}));
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(webView->request()->url().string(), server.url("/page"));
}

TEST_F(WebViewTest, TappedLinkIsAskedAsLinkClickedAndHistoryMoves)
{
    // With no body margin the link fills the view's first 80 points. The view starts 20 points
    // down the window, so a tap at y = 20 + 40 lands in the link's middle.
    server.on("GET", "/", html("<body style='margin:0'><a href='/next' style='display:block;height:80px'>next</a>"));
    server.on("GET", "/next", html("<p>next page</p>"));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    EXPECT_FALSE(webView->canGoBack());

    driver.tap({100, 20 + 40});
    ASSERT_TRUE(waitFor([&] { return delegate.finished == 2; }));
    // A plain load records three events, so entries 0 to 2 belong to the first page, 3 to 5 to the
    // tapped link, and the move back starts at 6.
    EXPECT_EQ(delegate.events.at(3), "should-start 0 " + server.url("/next"));

    ASSERT_TRUE(webView->canGoBack());
    webView->goBack();
    ASSERT_TRUE(waitFor([&] { return delegate.finished == 3; }));
    EXPECT_EQ(delegate.events.at(6), "should-start 2 " + server.url("/"));
    EXPECT_TRUE(webView->canGoForward());
}

TEST_F(WebViewTest, RefusedFormSubmissionCarriesItsFieldsAndNeverReachesTheServer)
{
    // The hidden field takes no room, so Allow covers 0 to 60 points of the page and Deny 60 to
    // 120. The tap at 20 + 90 hits the middle of Deny.
    server.on("GET", "/auth", html(R"(<body style='margin:0'><form method=post action='/authorize'>
        <input type=hidden name=oauth_token value='t 1&2'>
        <input type=submit name=allow value=Allow style='display:block;width:320px;height:60px'>
        <input type=submit name=deny value=Deny style='display:block;width:320px;height:60px'>
        </form>)"));
    // Asked for the load of /auth too: that GET has no body, so it passes, and the submission made
    // with the Deny button is what gets refused.
    delegate.refuse = [](const UrlRequest& request) { return bodyText(request).find("deny=") != std::string::npos; };
    ASSERT_TRUE(loadAndWait(server.url("/auth")));

    driver.tap({160, 20 + 90});
    // Waits for the second request, not for a finished load: a refused navigation brings no page.
    ASSERT_TRUE(waitFor([&] { return delegate.requests.size() == 2; }));
    const UrlRequest& submitted = delegate.requests.at(1);
    EXPECT_EQ(delegate.events.at(3), "should-start 1 " + server.url("/authorize"));
    EXPECT_EQ(submitted.httpMethod(), "POST");
    // Form encoding turns the space of "t 1&2" into + and its & into %26, which gives t+1%262. Of
    // the two buttons just the pressed one is part of the body.
    EXPECT_EQ(bodyText(submitted), "oauth_token=t+1%262&deny=Deny");
    EXPECT_EQ(submitted.valueForHttpHeaderField("Content-Type"), "application/x-www-form-urlencoded");

    // The page stays; nothing was posted.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.forms.length"), "1");
    // The server's own record shows that the refusal came before anything was sent.
    for (const auto& request : server.requests())
        EXPECT_NE(request.method, "POST");
}

TEST_F(WebViewTest, RedirectToAnApplicationSchemeIsOnlyAsked)
{
    server.on("GET", "/login", Reply::redirect(302, "snconnect://success#access_token=x"));
    delegate.refuse = [](const UrlRequest& request) { return request.url().scheme() == "snconnect"; };
    webView->loadRequest(UrlRequest(*Url::parse(server.url("/login"))));
    // The second request is recorded while the delegate is still being asked. Waiting for the load
    // to end as well gives an error that follows the refusal time to be recorded before the loop
    // below looks for it.
    ASSERT_TRUE(waitFor([&] { return delegate.requests.size() == 2 && !webView->isLoading(); }));

    EXPECT_EQ(delegate.requests.at(1).url().string(), "snconnect://success#access_token=x");
    // A run without errors passes as well; if the refusal is reported, it has to be as 102,
    // WebKit's code for a load interrupted by a policy decision.
    for (const Error& error : delegate.errors)
        EXPECT_TRUE(error.domain == WebViewErrorDomain && error.code == 102) << error.description();
    // The single request is the one for /login; the redirect's target is not an address to fetch.
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(WebViewTest, ScriptsAnswerTextAtOnce)
{
    server.on("GET", "/", html("<title>The title</title><p id=pin> 1234567 </p>"));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    // The web process answers within milliseconds, but a loaded machine can
    // hold it back for seconds: the answering scripts get ample time.
    webView->setScriptTimeout(30);
    struct Case {
        const char* script;
        const char* answer;
    };
    // Results come back as text: a number in digits, a boolean as "true", spaces kept as they
    // stand. A null result and a thrown error both give "", so a caller cannot tell them apart by
    // the answer.
    for (const Case& c : std::vector<Case>{
             {"document.title", "The title"},
             {"document.forms.length", "0"},
             {"document.getElementById('pin').innerHTML", " 1234567 "},
             {"var d = document.getElementById('none'); d;", ""},
             {"1 == 1", "true"},
             {"throw new Error('no')", ""},
             {"undefinedName.property", ""},
         })
        EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString(c.script), c.answer) << c.script;

    // A page that never answers: the wait ends at the time-out with "".
    webView->setScriptTimeout(1);
    // Kept as the last script of the test, because the endless loop keeps the page busy and later
    // scripts would have to wait behind it.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("while (true) {}"), "");
}

TEST_F(WebViewTest, RefusedPortFailsWithCannotConnect)
{
    // The closing slash is the path an address without one is given, so the failing address can be
    // compared as an exact string.
    std::string url = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/";
    webView->loadRequest(UrlRequest(*Url::parse(url)));
    // Waiting until loading has ended makes the count of did-finish below meaningful: a finish
    // reported right after the error would be in it.
    ASSERT_TRUE(waitFor([&] { return !delegate.errors.empty() && !webView->isLoading(); }));
    const Error& error = delegate.errors.front();
    EXPECT_EQ(error.domain, UrlErrorDomain);
    EXPECT_EQ(error.code, static_cast<int64_t>(UrlError::CannotConnectToHost)) << error.description();
    EXPECT_EQ(error.userInfo.get(FailingUrlKey)->asString(), url);
    EXPECT_EQ(std::count(delegate.events.begin(), delegate.events.end(), "did-finish"), 0);
}

// An address on a port the engine never connects to (9, the discard
// service) fails in words; the engine itself only shows an empty page.
TEST_F(WebViewTest, ARestrictedPortFailsInsteadOfShowingAnEmptyPage)
{
    webView->loadRequest(UrlRequest(*Url::parse("http://127.0.0.1:9/dialog/oauth")));
    ASSERT_TRUE(waitFor([&] { return !delegate.errors.empty(); }));
    const Error& error = delegate.errors.front();
    EXPECT_EQ(error.domain, WebViewErrorDomain);
    EXPECT_EQ(error.code, static_cast<int64_t>(WebViewError::CannotUseRestrictedPort));
    EXPECT_EQ(error.userInfo.get(FailingUrlKey)->asString(), "http://127.0.0.1:9/dialog/oauth");
    // A little more time for the engine's empty page to arrive; were it reported as a finished
    // load, the count below would show it.
    driver.advance(0.1);
    EXPECT_EQ(delegate.finished, 0);
    // The other side of the rule: an empty page that was asked for by its own address still
    // finishes as a normal load.
    EXPECT_TRUE(loadAndWait("about:blank"));
}

TEST_F(WebViewTest, TypedTextReachesTheFocusedFieldWithTheKeyboardUp)
{
    server.on("GET", "/", html("<body style='margin:0'><input id=f style='width:300px;height:40px'>"));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    EXPECT_FALSE(Keyboard::of(window()).isShown());

    // The field is 40 points high at the top of the page, so 20 + 20 is its middle. The tap has to
    // give the view the keyboard before typing can reach the page.
    driver.tap({100, 20 + 20});
    ASSERT_TRUE(waitFor([&] { return webView->isFirstResponder() && Keyboard::of(window()).isShown(); }));
    ASSERT_TRUE(driver.type("Hello, wörld"));
    ASSERT_TRUE(driver.pressBackspace());
    // Keys travel to the page process and take effect there later, so the value is polled. The ö
    // checks text beyond ASCII, and the backspace takes away the final d.
    ASSERT_TRUE(waitFor(
        [&] {
            return webView->stringByEvaluatingJavaScriptFromString("document.getElementById('f').value") ==
                "Hello, wörl";
        },
        10));
}

// However the web view that took the keyboard goes away (off the window
// with its screen, hidden, its page's field blurred), the keyboard goes
// with it, and the keyboard never stays up with nothing to type into.
TEST_F(WebViewTest, TheKeyboardGoesWithTheFocusedWebView)
{
    server.on("GET", "/", html("<body style='margin:0'><input id=f style='width:300px;height:40px'>"));
    // The first three ways act on the views, the last on the page alone: there the view learns
    // that typing ended from the page's own report. The screen is passed along because removing it
    // takes the web view away indirectly.
    const std::vector<std::pair<std::string, std::function<void(WebView&, View & screen)>>> ways{
        {"its screen leaves the window", [](WebView&, View& screen) { screen.removeFromSuperview(); }},
        {"it leaves its screen", [](WebView& web, View&) { web.removeFromSuperview(); }},
        {"it is hidden", [](WebView& web, View&) { web.setHidden(true); }},
        {"its field is blurred",
            [](WebView& web, View&) {
                web.stringByEvaluatingJavaScriptFromString("document.getElementById('f').blur()");
            }},
    };
    // Takes the fixture's view out of the window, so the taps below meet the view made in the
    // round and no other web view competes for the keyboard.
    webView->removeFromSuperview();
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        auto screen = std::make_shared<View>(Rect{0, 0, 320, 480});
        window().addSubview(screen);
        auto web = std::make_shared<WebView>(Rect{0, 20, 320, 460});
        web->setDelegate(&delegate);
        screen->addSubview(web);
        // The delegate serves all four rounds and its count keeps growing, so a round waits for an
        // increase and not for a fixed number.
        int before = delegate.finished;
        web->loadRequest(UrlRequest(*Url::parse(server.url("/"))));
        ASSERT_TRUE(waitFor([&] { return delegate.finished > before; }));
        driver.tap({100, 20 + 20});
        ASSERT_TRUE(waitFor([&] { return web->isFirstResponder() && Keyboard::of(window()).isShown(); }));

        leave(*web, *screen);
        // The result is dropped on purpose: the checks below report a keyboard that stayed up. The
        // extra time lets the slide end, since isHidden is expected once the keyboard is out of
        // sight.
        waitFor([&] { return !Keyboard::of(window()).isShown(); }, 10);
        driver.advance(Keyboard::SlideDuration + 0.1);
        EXPECT_FALSE(Keyboard::of(window()).isShown());
        EXPECT_TRUE(Keyboard::of(window()).isHidden());
        // Cut off before the view goes, so a late call from this round cannot raise the count the
        // next round waits on.
        web->setDelegate(nullptr);
        screen->removeFromSuperview();
        driver.advance(Keyboard::SlideDuration + 0.1);
    }
}

// The process ids of this program's page processes.
std::vector<pid_t> pageProcesses()
{
    std::vector<pid_t> found;
    // Entries of /proc that are no process have no readable stat file inside; the reading in the
    // condition below then fails and they are passed over.
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        pid_t parent = 0;
        // The kernel cuts a process name to 15 characters, so WebKitWebProcess appears without its
        // last s, in the parentheses stat puts around it. The parent check leaves out page
        // processes of other programs running on the machine.
        if (stat >> pid >> name >> state >> parent && parent == getpid() && name == "(WebKitWebProces)")
            found.push_back(static_cast<pid_t>(std::stoi(pid)));
    }
    return found;
}

// A page process killed while it shows the page: the delegate hears of it
// in words, and the next load starts another process.
TEST_F(WebViewTest, AKilledPageProcessIsToldAndTheNextLoadWorks)
{
    server.on("GET", "/", html("<p>here</p>"));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    std::vector<pid_t> processes = pageProcesses();
    ASSERT_FALSE(processes.empty());
    // Which process shows the page is not known here, so the whole list is killed. SIGKILL cannot
    // be caught, so a process gets no chance to say goodbye to the engine.
    for (pid_t process : processes)
        kill(process, SIGKILL);
    ASSERT_TRUE(waitFor([&] { return !delegate.errors.empty(); }));
    const Error& error = delegate.errors.front();
    EXPECT_EQ(error.domain, WebViewErrorDomain);
    EXPECT_EQ(error.code, static_cast<int64_t>(WebViewError::WebProcessTerminated));
    EXPECT_EQ(error.localizedDescription(), "The page stopped: the web engine's page process ended unexpectedly.");

    EXPECT_TRUE(loadAndWait(server.url("/")));
}

// A page process that ends as it starts, before it sends its process id,
// would make the engine end the program: the view's load fails in words
// instead, other views go on, and the view's next load starts another
// process.
TEST_F(WebViewTest, APageProcessThatDoesNotStartFailsTheLoadAndTheProgramGoesOn)
{
    server.on("GET", "/", html("<p>here</p>"));
    // The fixture's view gets its page process before the environment is changed, so it can serve
    // below as the view that goes on working.
    ASSERT_TRUE(loadAndWait(server.url("/")));
    auto failing = std::make_shared<WebView>(Rect{0, 20, 320, 460});
    RecordingWebDelegate failingDelegate;
    failing->setDelegate(&failingDelegate);
    window().addSubview(failing);
    {
        // A started process inherits LD_PRELOAD, so page processes begun inside this scope are the
        // ones affected. The error is awaited inside it; once it closes, the next load of the same
        // view starts a normal process.
        test_support::EnvironmentScope preload{"LD_PRELOAD", VESPERINE_PAGE_PROCESS_DIES_AT_START};
        failing->loadRequest(UrlRequest(*Url::parse(server.url("/"))));
        ASSERT_TRUE(waitFor([&] { return !failingDelegate.errors.empty(); }));
    }
    const Error& error = failingDelegate.errors.front();
    EXPECT_EQ(error.domain, WebViewErrorDomain);
    EXPECT_EQ(error.code, static_cast<int64_t>(WebViewError::WebProcessFailed));
    EXPECT_EQ(error.localizedDescription(), "Web pages cannot be shown: the web engine's page process did not start.");
    EXPECT_EQ(failingDelegate.finished, 0);
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.body.textContent"), "here");

    failing->loadRequest(UrlRequest(*Url::parse(server.url("/"))));
    EXPECT_TRUE(waitFor([&] { return failingDelegate.finished == 1; }));
    // failingDelegate is declared after the view and therefore destroyed before it; clearing the
    // pointer keeps the view from calling a delegate that is gone.
    failing->setDelegate(nullptr);
}

// A page loaded over one the engine has not painted yet leaves nothing on
// the screen; told that it was painted, a caller may load the next page at
// once and the first stays in sight meanwhile.
TEST_F(WebViewTest, APageSaidToBePaintedStaysInSightWhileTheNextLoads)
{
    server.on("GET", "/", html("<body style='background:rgb(20,120,220)'>"));
    Reply stalled = html("<p>late");
    stalled.stallBeforeHead = true;
    server.on("GET", "/late", stalled);
    ASSERT_TRUE(loadAndWait(server.url("/")));
    // The finished load is not enough here: the page may be loaded and still unpainted. The drawn
    // count is the signal after which the next load may begin.
    ASSERT_TRUE(waitFor([&] { return delegate.drawn == 1; }));
    webView->loadRequest(UrlRequest(*Url::parse(server.url("/late"))));
    auto shot = screenshotOfDrawnPage(driver, {160, 240}, Rgba{20, 120, 220, 255});
    EXPECT_EQ(pixelAt(*shot, 160, 240), (Rgba{20, 120, 220, 255})) << "nothing on the screen";
    // Still one: the stalled page has sent nothing, so the picture checked above belongs to the
    // first page.
    EXPECT_EQ(delegate.drawn, 1);
    server.releaseStalls();
}

// A notice in place of the page: drawn by the view, taking the touches
// meant for the page, gone with the next load.
TEST_F(WebViewTest, ANoticeStandsInForThePageUntilTheNextLoad)
{
    // The link fills the view's whole height of 460 points, so a touch that slipped through the
    // notice would start a navigation wherever it fell.
    server.on("GET", "/",
        html("<body style='margin:0'><a href='/next' style='display:block;height:460px;background:rgb(200,30,30)'>x"));
    server.on("GET", "/next", html("<p>next"));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    webView->showNotice("Could not open the sign-in page", "The server did not answer.");
    ASSERT_TRUE(webView->notice());
    auto shot = steadyScreenshot();
    // Ten points below the view's top, this pixel is the notice's light grey; the page under it
    // would show red, 200, 30, 30.
    EXPECT_EQ(pixelAt(*shot, 10, 30), (Rgba{243, 243, 243, 255}));
    driver.tap({160, 240});
    // Waits up to two seconds for something that should not happen. The one request expected
    // afterwards is the first load's.
    waitFor([&] { return delegate.requests.size() > 1; }, 2);
    EXPECT_EQ(delegate.requests.size(), 1u) << "a tap on the notice reached the page";

    ASSERT_TRUE(loadAndWait(server.url("/")));
    EXPECT_FALSE(webView->notice());
}

// A page on a server whose certificate a private authority signed: refused
// by the engine's own trust, shown once VESPERINE_CA_FILE names that
// authority, as os/net's loads trust it.
TEST_F(WebViewTest, PagesTrustTheAuthorityOfTheCaFileOnlyWhenItIsSet)
{
    test_support::LoopbackServer secure{test_support::LoopbackServer::Transport::Https};
    secure.on("GET", "/", html("<title>private</title>"));
    test_support::ScratchDirectory folder;
    const std::string authority = std::string(folder.path()) + "/authority.pem";
    // The stream is a temporary, closed at the end of this statement, so the certificate is
    // completely written before a load reads the file.
    std::ofstream(authority) << test_support::TestCertificateAuthority::shared().certificatePem();
    {
        // Unset explicitly, since the variable may already be set where the tests run, and the
        // first load would then succeed.
        test_support::EnvironmentScope unset{"VESPERINE_CA_FILE", std::nullopt};
        webView->loadRequest(UrlRequest(*Url::parse(secure.url("/"))));
        ASSERT_TRUE(waitFor([&] { return !delegate.errors.empty(); }));
        EXPECT_TRUE(isUrlError(delegate.errors.front(), UrlError::SecureConnectionFailed))
            << delegate.errors.front().description();
    }
    // The same view now loads the same address in the same process, so the variable has to take
    // effect after an earlier refusal and not just at the engine's start.
    test_support::EnvironmentScope caFile{"VESPERINE_CA_FILE", authority};
    ASSERT_TRUE(loadAndWait(secure.url("/")));
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "private");
    // The one error is from the first load: trusting the added authority must not leave a second
    // one behind.
    EXPECT_EQ(delegate.errors.size(), 1u);
}

TEST_F(WebViewTest, DragScrollsThePageWithTheFinger)
{
    std::string page = "<body style='margin:0'>";
    // Sixty lines of 40 points make 2400 points in a view 460 high, so the page can scroll 1940
    // and the drag of 300 does not run into its end.
    for (int i = 0; i < 60; ++i)
        page += "<p style='height:40px;margin:0'>Line " + std::to_string(i) + "</p>";
    server.on("GET", "/", html(page));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("window.scrollY"), "0");

    driver.drag({160, 400}, {160, 100});
    // The leading "0" keeps std::stoi from throwing when the script gives "": that reads as 0,
    // while "300" becomes "0300" and is still 300 in decimal.
    auto scrollY = [&] { return std::stoi("0" + webView->stringByEvaluatingJavaScriptFromString("window.scrollY")); };
    // 280 is the lower bound to wait for; the pause after it lets the scrolling settle, so that
    // going too far would also miss the 290 to 310 allowed below.
    ASSERT_TRUE(waitFor([&] { return scrollY() >= 280; }, 10)) << scrollY();
    RunLoop::main()->runUntilCondition([] { return false; }, 0.3);
    // The engine rounds its step; the page follows the finger within a few points.
    EXPECT_NEAR(scrollY(), 300, 10);
    EXPECT_FALSE(delegate.events.back().starts_with("should-start")) << "a drag is no click";
}

TEST_F(WebViewTest, ServedPageShowsAtTheViewsPlace)
{
    server.on("GET", "/", html(R"(<body style='margin:0;background:#f4f0e8;font:16px DejaVu Sans'>
        <div style='position:absolute;left:20px;top:40px;width:100px;height:80px;background:rgb(200,30,40)'></div>
        <p style='position:absolute;left:20px;top:140px;margin:0'>Served page</p>)"));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    // The box spans x 20 to 119 and, moved down by the view's 20 points, y 60 to 139, so (70, 100)
    // is near its middle. The four checks below take a corner pixel just inside the box and its
    // neighbour just outside.
    auto shot = screenshotOfDrawnPage(driver, {70, 20 + 80}, Rgba{200, 30, 40, 255});
    EXPECT_EQ(pixelAt(*shot, 20, 20 + 40), (Rgba{200, 30, 40, 255}));
    EXPECT_EQ(pixelAt(*shot, 119, 20 + 119), (Rgba{200, 30, 40, 255}));
    EXPECT_EQ(pixelAt(*shot, 19, 20 + 40), (Rgba{0xf4, 0xf0, 0xe8, 255}));
    EXPECT_EQ(pixelAt(*shot, 120, 20 + 119), (Rgba{0xf4, 0xf0, 0xe8, 255}));
    EXPECT_EQ(pixelAt(*shot, 10, 10), (Rgba{0, 0, 0, 255})) << "above the view the window shows";
    EXPECT_TRUE(matchesGolden(*shot, "web_view_page.png", 24, "os/web/testdata"));
}

// A frame of another origin inside the page cannot speak for it: its
// navigations to other schemes never reach the delegate, nor do its repeats
// of one the page made, while the page's own still do.
TEST_F(WebViewTest, OtherSchemesOnlyFromThePagesOwnOrigin)
{
    test_support::LoopbackServer other;
    std::string otherOrigin = other.url("/");
    otherOrigin.replace(otherOrigin.find("127.0.0.1"), 9, "localhost");
    // go() navigates a new child frame, a different path from setting location. The script ends by
    // opening the body, because go() appends to document.body.
    const std::string frameScript = "<script>function go(url) { var f = document.createElement('iframe'); "
                                    "f.src = url; document.body.appendChild(f); }</script><body>";
    // The steps are spread over time: a child frame at once, a repeat of the page's own address at
    // 300 ms, the frame itself at 600, and at 900 the image /done, which tells the test that the
    // earlier attempts were made.
    other.on("GET", "/frame",
        html(frameScript +
            "<script>go('amsg://frame/child');"
            "setTimeout(function () { go('amsg://page/one'); }, 300);"
            "setTimeout(function () { location = 'amsg://frame/self'; }, 600);"
            "setTimeout(function () { new Image().src = '/done'; }, 900);</script>"));
    other.on("GET", "/done", Reply::ok());
    struct Case {
        std::string what;
        std::string frames;
        std::vector<std::string> asked;
    };
    // With foreign frames present, page/one is expected once, so the frame's repeat must not show.
    // The page's move through location, page/self, is expected just in the case where it is alone.
    const std::vector<Case> cases{
        {"alone", "", {"amsg://page/one", "amsg://page/self"}},
        {"with frames of other origins",
            "<iframe src='" + otherOrigin +
                "frame'></iframe>"
                "<iframe sandbox='allow-scripts' srcdoc=\"<script>location='amsg://sandboxed/self'</script>\">"
                "</iframe>",
            {"amsg://page/one"}},
    };
    webView->setOtherSchemesOnlyFromPageOrigin(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases use the same server and delegate; records left from the first would be
        // counted in the second.
        other.clearRequests();
        delegate.requests.clear();
        server.on("GET", "/page",
            html(frameScript + c.frames +
                "<script>go('amsg://page/one'); setTimeout(function () { location = 'amsg://page/self'; }, 100);"
                "</script>"));
        ASSERT_TRUE(loadAndWait(server.url("/page")));
        if (!c.frames.empty()) {
            // Two requests are /frame and /done, so by now the foreign frame has tried everything.
            ASSERT_TRUE(waitFor([&] { return other.requestCount() == 2; }));
        }
        RunLoop::main()->runUntilCondition([] { return false; }, 1);
        std::vector<std::string> asked;
        for (const UrlRequest& request : delegate.requests) {
            // The delegate is asked about the http page as well, so the list is narrowed to the
            // scheme under test.
            if (request.url().scheme() == "amsg")
                asked.push_back(request.url().string());
        }
        EXPECT_EQ(asked, c.asked);
    }
}

// Until the engine has drawn a page the view shows what lies behind it,
// never a blank of its own.
TEST_F(WebViewTest, UntilItsPageIsDrawnTheViewShowsWhatLiesBehindIt)
{
    auto behind = std::make_shared<View>(Rect{0, 20, 320, 460});
    behind->setBackgroundColor(Paint::rgba(40 / 255.0, 90 / 255.0, 200 / 255.0));
    // Same rectangle as the web view and directly below it, so its blue is what a view without a
    // drawn page lets through.
    window().insertSubviewBelow(behind, webView.get());
    Reply held = html("<body style='margin:0;background:rgb(30,160,60)'>");
    held.holdBeforeHead = true;
    server.on("GET", "/", held);
    webView->loadRequest(UrlRequest(*Url::parse(server.url("/"))));
    // The request has arrived but its reply is held back, so the load is under way with no page to
    // draw.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    // Time for the engine to show its window and draw what it has.
    RunLoop::main()->runUntilCondition([] { return false; }, 1);
    EXPECT_EQ(pixelAt(*driver.screenshot(), 160, 240), (Rgba{40, 90, 200, 255}));

    server.releaseHeldReplies();
    auto shot = screenshotOfDrawnPage(driver, {160, 240}, Rgba{30, 160, 60, 255});
    EXPECT_EQ(pixelAt(*shot, 160, 240), (Rgba{30, 160, 60, 255}));
}

TEST_F(WebViewTest, AResizedViewLaysThePageOutAtItsNewSize)
{
    server.on("GET", "/", html("<body style='margin:0;background:rgb(30,160,60)'>"));
    // Resized before the load: the view then covers x 10 to 209 and y 30 to 179. The pixels
    // checked below are its first corner and a point close to the opposite one.
    webView->setFrame({10, 30, 200, 150});
    ASSERT_TRUE(loadAndWait(server.url("/")));
    // The new size reaches the page process later than the call that set it, so the page is asked
    // until it agrees.
    EXPECT_TRUE(waitFor([&] {
        return webView->stringByEvaluatingJavaScriptFromString("window.innerWidth + 'x' + window.innerHeight") ==
            "200x150";
    }));
    ASSERT_TRUE(waitFor([&] { return pixelAt(*driver.screenshot(), 205, 175) == Rgba{30, 160, 60, 255}; }));
    EXPECT_EQ(pixelAt(*driver.screenshot(), 10, 30), (Rgba{30, 160, 60, 255}));
}

// A screen makes its web view and loads the page before the view is in a
// window; the page shows once the view is put in.
TEST_F(WebViewTest, AViewLoadedBeforeItIsInAWindowShowsItsPage)
{
    // The fixture's view has been in the window already; a fresh one is needed to load without
    // ever having had a window.
    webView->removeFromSuperview();
    webView = std::make_shared<WebView>(Rect{0, 20, 320, 460});
    webView->setDelegate(&delegate);
    server.on("GET", "/", html("<body style='margin:0;background:rgb(30,160,60)'>"));
    ASSERT_TRUE(loadAndWait(server.url("/")));

    window().addSubview(webView);
    auto shot = screenshotOfDrawnPage(driver, {160, 240}, Rgba{30, 160, 60, 255});
    EXPECT_EQ(pixelAt(*shot, 160, 240), (Rgba{30, 160, 60, 255}));
    // This and the next line are opposite corners of the view: x runs from 0 to 319 and y from 20
    // to 20 + 460 - 1 = 479.
    EXPECT_EQ(pixelAt(*shot, 0, 20), (Rgba{30, 160, 60, 255}));
    EXPECT_EQ(pixelAt(*shot, 319, 479), (Rgba{30, 160, 60, 255}));
    EXPECT_EQ(pixelAt(*shot, 10, 10), (Rgba{0, 0, 0, 255})) << "above the view the window shows";
}

TEST_F(WebViewTest, PagesAndClientsShareOneCookieStore)
{
    // The store is shared by the whole program, so it is emptied here and again at the end to keep
    // cookies from passing between tests.
    HttpCookieStorage& storage = HttpCookieStorage::shared();
    storage.removeAllCookies();
    int served = 0;
    server.on("GET", "/", [&](const test_support::RecordedRequest&) {
        Reply reply = html("<p>signed in</p>");
        // The cookie is set by the first reply alone. Sent again on the reload, it would hide
        // whether the deletion had reached the page.
        if (served++ == 0)
            reply.setCookie("sid=abc; Path=/");
        return reply;
    });
    ASSERT_TRUE(loadAndWait(server.url("/")));
    Url url = *Url::parse(server.url("/"));
    // The cookie may reach the shared store after the page has finished, so it is waited for.
    ASSERT_TRUE(waitFor([&] { return !storage.cookiesForUrl(url).empty(); }));
    HttpCookie cookie = storage.cookiesForUrl(url).front();
    EXPECT_EQ(cookie.name, "sid");
    EXPECT_EQ(cookie.value, "abc");
    EXPECT_EQ(cookie.domain, "127.0.0.1");
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.cookie"), "sid=abc");

    // Deleted there, gone from the page; stored there, sent by the page.
    storage.deleteCookie(cookie);
    storage.setCookie({"client", "1", "127.0.0.1", "/", std::nullopt, false, false});
    int before = delegate.finished;
    webView->reload();
    ASSERT_TRUE(waitFor([&] { return delegate.finished > before; }));
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.cookie"), "client=1");
    // Checked on the server's side too: the script's view shows what the page can read, this
    // header what was really sent, without the deleted sid.
    EXPECT_EQ(server.requests().back().header("Cookie"), "client=1");
    storage.removeAllCookies();
}

// Text copied by another program, or from a page, becomes the general
// pasteboard's string, with the changed notice.
TEST_F(WebViewTest, GeneralPasteboardFollowsTheDesktopClipboard)
{
    std::vector<Value> notices;
    ObserverToken token = NotificationCenter::defaultCenter().addObserver(std::string(PasteboardChangedNotification),
        nullptr, [&](const Notification& n) { notices.push_back(n.userInfo); });

    pid_t xclip = 0;
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    // The child must not keep its copy of the pipe's writing end: xclip reads until the end of
    // input, which comes when the last writer closes.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    // With -quiet xclip stays in the foreground, so the process id from the spawn is the one that
    // owns the clipboard and can be stopped below.
    const char* argv[] = {"xclip", "-quiet", "-selection", "clipboard", nullptr};
    ASSERT_EQ(posix_spawnp(&xclip, "xclip", &actions, nullptr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    ASSERT_EQ(write(input[1], "PIN 7654321", 11), 11);
    // Ends xclip's input; it then offers the 11 bytes written above as the clipboard's text.
    close(input[1]);
    // Kept in a variable and asserted after the kill and waitpid, so that a failed wait does not
    // leave xclip running.
    bool arrived = waitFor([&] { return Pasteboard::general()->string() == "PIN 7654321"; });
    kill(xclip, SIGTERM);
    waitpid(xclip, nullptr, 0);
    ASSERT_TRUE(arrived);
    ASSERT_FALSE(notices.empty());
    const Value* added = notices.back().get(PasteboardChangedTypesAddedKey);
    ASSERT_TRUE(added && added->isArray());
    EXPECT_EQ(added->asArray().at(0).asString(), PasteboardPlainTextType);

    server.on("GET", "/", html("<p>Your PIN: <b id=pin>1234567</b></p>"));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    // Copying takes the page's selection, so the script selects the number first. It differs from
    // the text xclip offered, so the old string cannot satisfy the wait below.
    webView->stringByEvaluatingJavaScriptFromString("getSelection().selectAllChildren(document.getElementById('pin'))");
    webView->copy();
    EXPECT_TRUE(waitFor([&] { return Pasteboard::general()->string() == "1234567"; }));
}

// Runs last: once the engine answered in a process, its answer stays.
TEST(WebViewWithoutDisplay, LoadsFailWithAClearErrorAndScriptsAnswerNothing)
{
    if (webEngineAsked())
        GTEST_SKIP() << "the engine of this process was started already";
    // Both variables are taken away because GTK can reach a display through X11 or Wayland; one
    // left set could let the engine start.
    test_support::EnvironmentScope x11("DISPLAY", nullptr);
    test_support::EnvironmentScope wayland("WAYLAND_DISPLAY", nullptr);
    auto webView = std::make_shared<WebView>(Rect{0, 0, 320, 480});
    RecordingWebDelegate delegate;
    webView->setDelegate(&delegate);
    webView->loadRequest(UrlRequest(*Url::parse("http://127.0.0.1:9/")));
    EXPECT_TRUE(delegate.errors.empty()) << "reported later, not from inside the call";
    // The error is delivered from the run loop, so nothing is recorded until the loop runs.
    RunLoop::main()->runFor(0.1);
    ASSERT_EQ(delegate.errors.size(), 1u);
    EXPECT_EQ(delegate.errors[0].domain, WebViewErrorDomain);
    // Port 9 is one the engine refuses by itself, but the missing engine is what has to be
    // reported here, not the restricted port.
    EXPECT_EQ(delegate.errors[0].code, static_cast<int64_t>(WebViewError::EngineUnavailable));
    EXPECT_NE(delegate.errors[0].localizedDescription().find("no display"), std::string::npos)
        << delegate.errors[0].localizedDescription();
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.title"), "");
    EXPECT_FALSE(webView->canGoBack());
}

} // namespace
} // namespace os::test
