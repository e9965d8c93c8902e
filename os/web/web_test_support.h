#pragma once

// Shared by os/web's tests: a web view in the window of an application on
// virtual time, a delegate that writes down what it is told, and waiting
// for the engine (which works in real time, in other processes).

#include "os/core/RunLoop.h"
#include "os/ui/ui_test_support.h"
#include "os/web/WebView.h"
#include "os/web/web_engine.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace os::test {

// Skips the test when there is no display for the engine; fails it instead
// where one must exist (VESPERINE_EXPECT_DISPLAY, set by scripts/test).
#define SKIP_WITHOUT_WEB_ENGINE()                                                                                      \
    do {                                                                                                               \
        std::string reason;                                                                                            \
        if (!os::webEngineAvailable(&reason)) {                                                                        \
            if (std::getenv("VESPERINE_EXPECT_DISPLAY"))                                                               \
                FAIL() << "no web engine: " << reason;                                                                 \
            GTEST_SKIP() << "web views need a display: " << reason;                                                    \
        }                                                                                                              \
    } while (0)

// Writes down every call, one line each: "should-start 5 http://...",
// "did-start", "did-finish", "did-fail os.net -1004".
class RecordingWebDelegate : public WebViewDelegate {
public:
    bool webViewShouldStartLoadWithRequest(WebView&, const UrlRequest& request, WebViewNavigationType type) override
    {
        events.push_back("should-start " + std::to_string(static_cast<int>(type)) + " " + request.url().string());
        requests.push_back(request);
        return !refuse || !refuse(request);
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("did-start"); }
    void webViewDidFinishLoad(WebView&) override
    {
        events.push_back("did-finish");
        ++finished;
    }
    void webViewDidDrawPage(WebView&) override { ++drawn; }
    void webViewDidFailLoadWithError(WebView&, const Error& error) override
    {
        events.push_back("did-fail " + error.domain + " " + std::to_string(error.code));
        errors.push_back(error);
    }

    std::vector<std::string> events;
    std::vector<UrlRequest> requests;
    std::vector<Error> errors;
    int finished = 0;
    int drawn = 0;
    // Answers true for the requests to refuse.
    std::function<bool(const UrlRequest&)> refuse;
};

// Waits until the screen is the same over two looks a fifth of a second
// apart. The engine draws a page's first picture a moment after the page
// loaded (up to seconds on a loaded machine) and the screen stays still
// meanwhile: screenshotOfDrawnPage waits for the page itself.
inline std::shared_ptr<Image> steadyScreenshot(Driver& driver)
{
    auto previous = driver.screenshot()->pngData();
    for (int look = 0; look < 50; ++look) {
        RunLoop::main()->runUntilCondition([] { return false; }, 0.2);
        auto current = driver.screenshot()->pngData();
        if (current == previous)
            break;
        previous = std::move(current);
    }
    return driver.screenshot();
}

// The steady screen once the engine has drawn the page: `colour` (one the
// page paints) shows at `at`, waited for in real time up to `seconds`.
inline std::shared_ptr<Image> screenshotOfDrawnPage(Driver& driver, Point at, Rgba colour, double seconds = 30)
{
    RunLoop::main()->runUntilCondition(
        [&] { return pixelAt(*driver.screenshot(), static_cast<int>(at.x), static_cast<int>(at.y)) == colour; },
        seconds);
    return steadyScreenshot(driver);
}

class WebViewTest : public UiTest {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_WEB_ENGINE();
        webView = std::make_shared<WebView>(Rect{0, 20, 320, 460});
        webView->setDelegate(&delegate);
        window().addSubview(webView);
    }
    void TearDown() override
    {
        if (webView)
            webView->setDelegate(nullptr);
    }

    // Runs the main loop until `done()` (real time: the engine runs in
    // other processes); false after `seconds`.
    bool waitFor(const std::function<bool()>& done, double seconds = 30)
    {
        return RunLoop::main()->runUntilCondition(done, seconds);
    }
    // Loads `url` and waits until the page finished loading.
    bool loadAndWait(const std::string& url)
    {
        int before = delegate.finished;
        webView->loadRequest(UrlRequest(*Url::parse(url)));
        return waitFor([&] { return delegate.finished > before; });
    }

    std::shared_ptr<Image> steadyScreenshot() { return test::steadyScreenshot(driver); }

    test_support::LoopbackServer server;
    RecordingWebDelegate delegate;
    std::shared_ptr<WebView> webView;
};

} // namespace os::test
