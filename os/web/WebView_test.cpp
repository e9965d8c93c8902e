#include "os/web/WebView.h"

#include "os/net/url_error.h"
#include "os/ui/Keyboard.h"
#include "os/web/web_test_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace os::test {
namespace {

using test_support::Reply;

Reply html(std::string body)
{
    return Reply::text(200, std::move(body), "text/html");
}

// A port on 127.0.0.1 where nothing listens.
int refusedPort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

std::string bodyText(const UrlRequest& request)
{
    return request.hasHttpBody() ? std::string(request.httpBody().begin(), request.httpBody().end()) : std::string();
}

TEST_F(WebViewTest, PageLoadIsAskedStartedAndFinishedInOrder)
{
    server.on("GET", "/page", html("<title>P</title><p>hello</p>"));
    ASSERT_TRUE(loadAndWait(server.url("/page")));
    EXPECT_EQ(delegate.events,
        (std::vector<std::string>{"should-start 5 " + server.url("/page"), "did-start", "did-finish"}));
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(webView->request()->url().string(), server.url("/page"));
}

TEST_F(WebViewTest, TappedLinkIsAskedAsLinkClickedAndHistoryMoves)
{
    server.on("GET", "/", html("<body style='margin:0'><a href='/next' style='display:block;height:80px'>next</a>"));
    server.on("GET", "/next", html("<p>next page</p>"));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    EXPECT_FALSE(webView->canGoBack());

    driver.tap({100, 20 + 40});
    ASSERT_TRUE(waitFor([&] { return delegate.finished == 2; }));
    EXPECT_EQ(delegate.events.at(3), "should-start 0 " + server.url("/next"));

    ASSERT_TRUE(webView->canGoBack());
    webView->goBack();
    ASSERT_TRUE(waitFor([&] { return delegate.finished == 3; }));
    EXPECT_EQ(delegate.events.at(6), "should-start 2 " + server.url("/"));
    EXPECT_TRUE(webView->canGoForward());
}

TEST_F(WebViewTest, RefusedFormSubmissionCarriesItsFieldsAndNeverReachesTheServer)
{
    server.on("GET", "/auth", html(R"(<body style='margin:0'><form method=post action='/authorize'>
        <input type=hidden name=oauth_token value='t 1&2'>
        <input type=submit name=allow value=Allow style='display:block;width:320px;height:60px'>
        <input type=submit name=deny value=Deny style='display:block;width:320px;height:60px'>
        </form>)"));
    delegate.refuse = [](const UrlRequest& request) { return bodyText(request).find("deny=") != std::string::npos; };
    ASSERT_TRUE(loadAndWait(server.url("/auth")));

    driver.tap({160, 20 + 90});
    ASSERT_TRUE(waitFor([&] { return delegate.requests.size() == 2; }));
    const UrlRequest& submitted = delegate.requests.at(1);
    EXPECT_EQ(delegate.events.at(3), "should-start 1 " + server.url("/authorize"));
    EXPECT_EQ(submitted.httpMethod(), "POST");
    EXPECT_EQ(bodyText(submitted), "oauth_token=t+1%262&deny=Deny");
    EXPECT_EQ(submitted.valueForHttpHeaderField("Content-Type"), "application/x-www-form-urlencoded");

    // The page stays; nothing was posted.
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("document.forms.length"), "1");
    for (const auto& request : server.requests())
        EXPECT_NE(request.method, "POST");
}

TEST_F(WebViewTest, RedirectToAnApplicationSchemeIsOnlyAsked)
{
    server.on("GET", "/login", Reply::redirect(302, "snconnect://success#access_token=x"));
    delegate.refuse = [](const UrlRequest& request) { return request.url().scheme() == "snconnect"; };
    webView->loadRequest(UrlRequest(*Url::parse(server.url("/login"))));
    ASSERT_TRUE(waitFor([&] { return delegate.requests.size() == 2 && !webView->isLoading(); }));

    EXPECT_EQ(delegate.requests.at(1).url().string(), "snconnect://success#access_token=x");
    for (const Error& error : delegate.errors)
        EXPECT_TRUE(error.domain == WebViewErrorDomain && error.code == 102) << error.description();
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(WebViewTest, ScriptsAnswerTextAtOnce)
{
    server.on("GET", "/", html("<title>The title</title><p id=pin> 1234567 </p>"));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    webView->setScriptTimeout(1);
    struct Case {
        const char* script;
        const char* answer;
    };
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
    EXPECT_EQ(webView->stringByEvaluatingJavaScriptFromString("while (true) {}"), "");
}

TEST_F(WebViewTest, RefusedPortFailsWithCannotConnect)
{
    std::string url = "http://127.0.0.1:" + std::to_string(refusedPort()) + "/";
    webView->loadRequest(UrlRequest(*Url::parse(url)));
    ASSERT_TRUE(waitFor([&] { return !delegate.errors.empty() && !webView->isLoading(); }));
    const Error& error = delegate.errors.front();
    EXPECT_EQ(error.domain, UrlErrorDomain);
    EXPECT_EQ(error.code, static_cast<int64_t>(UrlError::CannotConnectToHost)) << error.description();
    EXPECT_EQ(error.userInfo.get(FailingUrlKey)->asString(), url);
    EXPECT_EQ(std::count(delegate.events.begin(), delegate.events.end(), "did-finish"), 0);
}

TEST_F(WebViewTest, TypedTextReachesTheFocusedFieldWithTheKeyboardUp)
{
    server.on("GET", "/", html("<body style='margin:0'><input id=f style='width:300px;height:40px'>"));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    EXPECT_FALSE(Keyboard::of(window()).isShown());

    driver.tap({100, 20 + 20});
    ASSERT_TRUE(waitFor([&] { return webView->isFirstResponder() && Keyboard::of(window()).isShown(); }));
    ASSERT_TRUE(driver.type("Hello, wörld"));
    ASSERT_TRUE(driver.pressBackspace());
    ASSERT_TRUE(waitFor(
        [&] {
            return webView->stringByEvaluatingJavaScriptFromString("document.getElementById('f').value") ==
                "Hello, wörl";
        },
        10));
}

TEST_F(WebViewTest, ServedPageShowsAtTheViewsPlace)
{
    server.on("GET", "/", html(R"(<body style='margin:0;background:#f4f0e8;font:16px DejaVu Sans'>
        <div style='position:absolute;left:20px;top:40px;width:100px;height:80px;background:rgb(200,30,40)'></div>
        <p style='position:absolute;left:20px;top:140px;margin:0'>Served page</p>)"));
    ASSERT_TRUE(loadAndWait(server.url("/")));
    // The page is drawn by the engine a moment after it loaded.
    ASSERT_TRUE(waitFor([&] { return pixelAt(*driver.screenshot(), 70, 20 + 80) == Rgba{200, 30, 40, 255}; }));
    auto shot = driver.screenshot();
    EXPECT_EQ(pixelAt(*shot, 20, 20 + 40), (Rgba{200, 30, 40, 255}));
    EXPECT_EQ(pixelAt(*shot, 119, 20 + 119), (Rgba{200, 30, 40, 255}));
    EXPECT_EQ(pixelAt(*shot, 19, 20 + 40), (Rgba{0xf4, 0xf0, 0xe8, 255}));
    EXPECT_EQ(pixelAt(*shot, 120, 20 + 119), (Rgba{0xf4, 0xf0, 0xe8, 255}));
    EXPECT_EQ(pixelAt(*shot, 10, 10), (Rgba{0, 0, 0, 255})) << "above the view the window shows";
    EXPECT_TRUE(matchesGolden(*shot, "web_view_page.png", 24, "os/web/testdata"));
}

} // namespace
} // namespace os::test
