/*
 * Drives the in-app browser against a test server and checks its toolbar, its navigation counters
 * and its icons. The first test holds back a reply to look at the loading state, releases it,
 * follows a link, goes back and closes the screen with a tap. The second hands made-up navigations
 * straight to a web view delegate and reads the shared statistics. The last needs no screen and
 * decodes the built-in images at two densities.
 */
#include "clients/ads/AdkBrowserController.h"

#include "clients/ads/AdkBrowserWebViewDelegate.h"
#include "clients/ads/AdkIntrinsicImages.h"
#include "clients/ads/AdkWebView.h"
#include "clients/ads/ad_screen_test_support.h"
#include "clients/ads/adk_intrinsic_image_data.h"

#include "os/ui/ActivityIndicatorView.h"
#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/Toolbar.h"

#include <gtest/gtest.h>

namespace os::test {
namespace {

// Adds to the screen test a way to open the browser and a handle on the one toolbar item that
// changes with loading.
class AdkBrowserControllerTest : public ads_test::AdScreenTest {
protected:
    // The result is weak so that the test does not keep the browser alive by itself; once
    // presented, it lives on through the screen, and an expired pointer proves that closing freed
    // it.
    std::weak_ptr<AdkBrowserController> openBrowser(const std::string& path, std::optional<Url> referrer)
    {
        auto browser = std::make_shared<AdkBrowserController>();
        // Loading before presenting takes the path where the URL is stored until the screen is
        // built.
        browser->load(*Url::parse(server.url(path)), referrer);
        browser->presentFromViewController(root.get());
        return browser;
    }
    std::shared_ptr<BarButtonItem> middleItem(AdkBrowserController& browser)
    {
        // The bar holds nine items, so index 4 is the middle: back, space, forward, space, then
        // the reload item or the spinner.
        return browser.toolbar()->bar()->items().at(4);
    }
};

TEST_F(AdkBrowserControllerTest, TheToolbarFollowsTheLoads)
{
    test_support::Reply slow = ads_test::html(
        "<body style='margin:0;background:#f4efe6;font:18px DejaVu Sans'><h3 style='margin:40px 20px'>Offer</h3>"
        "<a id='next' href='/next' style='margin:20px'>More</a></body>");
    // Holding the reply before its head keeps the page loading until releaseHeldReplies(), so the
    // checks of the spinner do not race the server.
    slow.holdBeforeHead = true;
    server.on("GET", "/landing", slow);
    server.on("GET", "/next", ads_test::html("<p>second page</p>"));

    auto browser = openBrowser("/landing", Url::parse("http://ads.test/p/q?x=1"));
    settleScreens();
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    auto shown = browser.lock();
    ASSERT_NE(shown, nullptr);
    // The two frames meet without a gap: the web view spans 0 to 437 and the bar 437 to 481.
    EXPECT_EQ(shown->webView()->frame(), (Rect{0, 0, 320, 437}));
    EXPECT_EQ(shown->toolbar()->bar()->frame(), (Rect{0, 437, 320, 44}));
    // The referrer given above has a path and a query too; only its host may arrive.
    EXPECT_EQ(server.requests().at(0).header("Referer"), "ads.test");
    EXPECT_EQ(middleItem(*shown), shown->toolbar()->spinnerItem());
    EXPECT_TRUE(shown->toolbar()->spinner()->isAnimating());
    EXPECT_FALSE(shown->toolbar()->safariItem()->isEnabled());
    EXPECT_FALSE(shown->toolbar()->backButton()->isEnabled());
    EXPECT_TRUE(matchesGolden(*driver.screenshot(), "ad_browser_loading.png", 24, "clients/ads/testdata"));

    server.releaseHeldReplies();
    ASSERT_TRUE(waitFor([&] { return !shown->webView()->isLoading(); }));
    EXPECT_EQ(middleItem(*shown), shown->toolbar()->reloadItem());
    EXPECT_FALSE(shown->toolbar()->spinner()->isAnimating());
    EXPECT_TRUE(shown->toolbar()->safariItem()->isEnabled());
    // The end of loading does not prove that the page is painted, so the shot is asked for with a
    // point and the page's background colour, f4efe6, to look for there.
    auto loaded = screenshotOfDrawnPage(driver, {160, 300}, Rgba{0xf4, 0xef, 0xe6, 255});
    EXPECT_TRUE(matchesGolden(*loaded, "ad_browser_loaded.png", 24, "clients/ads/testdata"));

    // The server sees the second request before the view hears that its
    // load started: the wait is for the second page's load to end.
    shown->webView()->stringByEvaluatingJavaScriptFromString("document.getElementById('next').click()");
    // isLoading() alone could still be false from the first page, so the view's request must also
    // have moved on to the second.
    ASSERT_TRUE(waitFor([&] {
        const auto request = shown->webView()->request();
        return request && request->url().path() == "/next" && !shown->webView()->isLoading();
    }));
    EXPECT_EQ(server.requestCount(), 2);
    EXPECT_TRUE(shown->toolbar()->backButton()->isEnabled());
    EXPECT_FALSE(shown->toolbar()->forwardButton()->isEnabled());
    // The forward button turning on is the sign that the move back took place, as there was
    // nothing ahead before it.
    shown->back();
    ASSERT_TRUE(
        waitFor([&] { return shown->toolbar()->forwardButton()->isEnabled() && !shown->webView()->isLoading(); }));

    // Done closes the browser.
    auto done = shown->toolbar()->doneItem()->view();
    // The tap needs a place on the screen, so the button's bounds are converted out of the bar and
    // their centre is tapped.
    Rect onScreen = done->convertRectToView(done->bounds(), nullptr);
    driver.tap({onScreen.origin.x + onScreen.size.width / 2, onScreen.origin.y + onScreen.size.height / 2});
    // The test's own strong reference must go before the check below, or the browser would stay
    // alive whatever the tap did.
    shown.reset();
    settleScreens();
    EXPECT_TRUE(browser.expired());
}

// Link and form navigations to web pages are counted by scheme; reloads,
// history moves and the page's own loads are not.
TEST_F(AdkBrowserControllerTest, NavigationsToWebPagesAreCounted)
{
    server.on("GET", "/p", ads_test::html("<p>page</p>"));
    auto browser = openBrowser("/p", std::nullopt);
    settleScreens();
    auto shown = browser.lock();
    ASSERT_TRUE(waitFor([&] { return !shown->webView()->isLoading(); }));
    // A delegate made by hand for the same browser. Calling it directly means the counts do not
    // depend on the web view starting these loads.
    AdkBrowserWebViewDelegate delegate(*shown);
    using T = WebViewNavigationType;
    struct Case {
        const char* url;
        T type;
    };
    // The two http entries count, one with its scheme in capitals, and so does the https one. The
    // ftp entry is a link but fails on its scheme, and the other three fail on their type.
    for (Case c : {Case{"http://a.test/1", T::LinkClicked}, Case{"HTTP://a.test/2", T::FormSubmitted},
             Case{"https://a.test/3", T::LinkClicked}, Case{"http://a.test/4", T::Reload},
             Case{"http://a.test/5", T::BackForward}, Case{"http://a.test/6", T::Other},
             Case{"ftp://a.test/7", T::LinkClicked}}) {
        delegate.shouldStartLoad(*shown->webView(), UrlRequest(*Url::parse(c.url)), c.type, false);
    }
    auto& statistics = AdkStatistics::sharedStatistics().core();
    // `plpnc` takes the http navigations, cases 1 and 2; `plpsnc` takes the https one, case 3.
    EXPECT_EQ(statistics.numberForKey("plpnc")->toInteger(), 2);
    EXPECT_EQ(statistics.numberForKey("plpsnc")->toInteger(), 1);
    shown->relinquishScreen();
    settleScreens();
}

TEST(AdkIntrinsicImagesTest, ImagesAreDecodedForTheScreensDensity)
{
    // `make` is a plain function pointer, which works because the lambdas below capture nothing;
    // one with a capture would not convert.
    struct Case {
        std::shared_ptr<Image> (*make)(double density);
        double density;
        int pixels;
    };
    // The density is used twice: to choose between the two encodings, and to turn the decoded
    // pixels into points.
    auto back = [](double density) {
        return AdkIntrinsicImages::createImageFromEncoding(
            AdkIntrinsicImages::chooseImage(
                adk_intrinsic_image_data::kBrowserBack, adk_intrinsic_image_data::kBrowserBack2x, density),
            density);
    };
    auto close = [](double density) {
        return AdkIntrinsicImages::createImageFromEncoding(
            AdkIntrinsicImages::chooseImage(
                adk_intrinsic_image_data::kCloseButton, adk_intrinsic_image_data::kCloseButton2x, density),
            density);
    };
    // 54 pixels at density 2 make 27 points, the same as 27 pixels at density 1, so an icon gains
    // detail without growing. For the close button it is 50 / 2 = 25.
    for (Case c : {Case{back, 1, 27}, Case{back, 2, 54}, Case{close, 1, 25}, Case{close, 2, 50}}) {
        auto image = c.make(c.density);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pixelWidth(), c.pixels);
        EXPECT_EQ(image->size().width, c.pixels / c.density);
    }
    // The arrow is white on clear, pointing left: its tip near the left
    // edge at mid-height, nothing at the right edge.
    auto arrow = back(1);
    EXPECT_EQ(pixelAt(*arrow, 15, 13), (Rgba{255, 255, 255, 255}));
    // Only alpha is compared for the clear points, since the colour under a fully transparent
    // pixel does not show.
    EXPECT_EQ(pixelAt(*arrow, 22, 13).a, 0);
    EXPECT_EQ(pixelAt(*arrow, 15, 3).a, 0);
    // Input that is not base64, and base64 that holds no image, both give null, so callers have to
    // allow for a missing image.
    EXPECT_EQ(AdkIntrinsicImages::createImageFromEncoding("not base64 at all!", 1), nullptr);
    EXPECT_EQ(AdkIntrinsicImages::createImageFromEncoding("aGVsbG8=", 1), nullptr);
}

} // namespace
} // namespace os::test
