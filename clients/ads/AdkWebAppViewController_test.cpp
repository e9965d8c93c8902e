/*
 * Runs the web-app screen against a local test server and real page scripts. The pages record the
 * events they are sent, and the tests compare that record with the view hierarchy, pictures of the
 * screen and what the application's delegate hears. Loading and drawing happen asynchronously, so
 * the tests wait for a condition before they check or tap.
 */
#include "clients/ads/AdkWebAppViewController.h"

#include "clients/ads/AdkBrowserController.h"
#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkOpener.h"
#include "clients/ads/AdkWebAppWebViewDelegate.h"
#include "clients/ads/AdkWebView.h"
#include "clients/ads/ad_page_test_support.h"
#include "clients/ads/ad_screen_test_support.h"

#include "os/ui/BarButtonItem.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"

#include <gtest/gtest.h>

namespace os::test {
namespace {

class AdkWebAppViewControllerTest : public ads_test::AdScreenTest {
protected:
    // Joins the page's own `events` array with commas, so two events read as "expanding,onshow".
    // The record lives in the page and would be lost if the page were loaded again.
    std::string events(AdkWebView& view) { return view.stringByEvaluatingJavaScriptFromString("events.join()"); }
    // The screen once the engine drew the event-recording page at `at`.
    std::shared_ptr<Image> screenshotOfPage(Point at)
    {
        return screenshotOfDrawnPage(driver, at, ads_test::EventRecordingPageColour);
    }
    // A new web-app screen showing `page`, presented over the application.
    std::weak_ptr<AdkWebAppViewController> presentWebApp(const std::string& page)
    {
        // The route is set anew on each call, so a test can present different pages in turn. The
        // load starts before presenting, which works because the web view exists from
        // construction. The result is weak: after return, the screen's hold on itself is what
        // keeps it alive.
        server.on("GET", "/app", ads_test::html(page));
        auto screen = std::make_shared<AdkWebAppViewController>();
        screen->setAdController(&ad);
        screen->load(*Url::parse(server.url("/app")));
        screen->presentFromViewController(root.get());
        return screen;
    }

    // Handed to screens as a plain pointer, so it is a member of the fixture and outlives the
    // local screens of a test body.
    ads_test::FakeAdObject ad;
    std::vector<std::string> opened;
};

// The banner's web view fills the screen and goes back; the page hears of
// each step, and a picture holds the banner's place until the screen goes.
TEST_F(AdkWebAppViewControllerTest, AnExpandedBannerGoesBackToItsPlace)
{
    // A strip along the bottom, from y = 430 to 480, that is easy to tell from the full-screen
    // frame.
    const Rect bannerFrame{0, 430, 320, 50};
    auto banner = std::make_shared<AdkWebView>(bannerFrame);
    AdkWebViewDelegate bannerDelegate{std::make_unique<ads_test::RecordingOpener>(opened)};
    banner->setDelegate(&bannerDelegate);
    window().addSubview(banner);
    server.on("GET", "/ad", ads_test::html(ads_test::EventRecordingPage));
    banner->loadRequest(UrlRequest(*Url::parse(server.url("/ad"))));
    // The page must be loaded before the takeover, since its script is what records "expanding".
    ASSERT_TRUE(waitFor([&] { return bannerDelegate.hasLoadedAtLeastOnce(); }));

    // Held strongly, unlike in the other tests, so that the screen can be examined after it has
    // closed and freed at a chosen moment.
    auto screen = std::make_shared<AdkWebAppViewController>(banner);
    screen->setAdController(&ad);
    screen->presentFromViewController(root.get());
    settleScreens();
    ASSERT_NE(screen->bannerScreenshot(), nullptr);
    EXPECT_EQ(screen->bannerScreenshot()->superview(), &window());
    EXPECT_EQ(screen->bannerScreenshot()->frame(), bannerFrame);
    EXPECT_EQ(banner->superview(), screen->view().get());
    EXPECT_EQ(banner->frame(), screenBounds());
    // During the expansion the screen's delegate stands in for the banner's; the banner's own is
    // expected back after closing.
    EXPECT_EQ(banner->delegate(), screen->webViewDelegate());
    ASSERT_TRUE(waitFor([&] { return events(*banner) == "expanding,onshow"; })) << events(*banner);
    EXPECT_TRUE(matchesGolden(*screenshotOfPage({160, 240}), "ad_expanded_banner.png", 24, "clients/ads/testdata"));

    screen->relinquishScreen();
    settleScreens();
    // Superview, frame and delegate are what saveState() recorded in the constructor and
    // restoreState() brought back.
    EXPECT_EQ(banner->superview(), &window());
    EXPECT_EQ(banner->frame(), bannerFrame);
    EXPECT_EQ(banner->delegate(), &bannerDelegate);
    // "collapsed" arrives although the web view has already left the screen, because the screen
    // keeps its pointer to it.
    EXPECT_EQ(events(*banner), "expanding,onshow,onhide,collapsed");
    EXPECT_EQ(screen->bannerScreenshot()->superview(), &window()) << "the picture stays while the screen lives";
    // The point (160, 470) lies inside the banner's strip, so it shows that the page is drawn
    // there again.
    EXPECT_TRUE(
        matchesGolden(*screenshotOfPage({160, 470}), "ad_banner_after_expansion.png", 24, "clients/ads/testdata"));
    // The weak pointer shows that the window's reference went too: the screen's destructor has to
    // take the picture out of its superview.
    std::weak_ptr<ImageView> picture = screen->bannerScreenshot();
    screen.reset();
    EXPECT_TRUE(picture.expired());
    // The delegate is a local that is destroyed before `banner`, so the web view must not keep
    // pointing at it.
    banner->setDelegate(nullptr);
}

TEST_F(AdkWebAppViewControllerTest, TheCloseButtonSitsWhereTheAdKindWantsIt)
{
    struct Case {
        bool mraid;
        Rect frame;
        const char* golden;
    };
    // The MRAID frame follows from the 320-wide screen: 320 - 50 = 270. That case has no picture
    // to compare with.
    for (Case c : {Case{false, {0, 0, 32, 32}, "ad_web_app.png"}, Case{true, {270, 0, 50, 50}, nullptr}}) {
        SCOPED_TRACE(c.mraid);
        // Set before presenting, because the button's frame is chosen once, on the first
        // appearance.
        ad.mraid = c.mraid;
        auto screen = presentWebApp(ads_test::EventRecordingPage);
        settleScreens();
        ASSERT_FALSE(screen.expired());
        AdkWebView& page = *screen.lock()->webView();
        // A web view the screen made itself hears no "expanding", so "onshow" stands alone.
        ASSERT_TRUE(waitFor([&] { return events(page) == "onshow"; })) << events(page);
        EXPECT_EQ(screen.lock()->closeButton()->frame(), c.frame);
        if (c.golden) {
            EXPECT_TRUE(matchesGolden(*screenshotOfPage({160, 240}), c.golden, 24, "clients/ads/testdata"));
        }
        // Taps the middle of the expected frame, (16, 16) or (295, 25), which also proves that the
        // button lies above the page and takes the touch.
        driver.tap({c.frame.origin.x + c.frame.size.width / 2, c.frame.origin.y + c.frame.size.height / 2});
        settleScreens();
        EXPECT_TRUE(screen.expired());
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
}

// A tap on the web app's page opens the in-app browser over it: the
// application hears of the outer screen alone, and the status bar and the
// idle timer follow the outer screen alone.
TEST_F(AdkWebAppViewControllerTest, ABrowserOpenedFromTheWebAppLeavesTheApplicationToIt)
{
    struct Heard : AdkInterstitialDelegate {
        void interstitialWillPresentScreen(AdkInterstitial*) override { events.push_back("willPresent"); }
        void interstitialWillDismissScreen(AdkInterstitial*) override { events.push_back("willDismiss"); }
        void interstitialDidDismissScreen(AdkInterstitial*) override { events.push_back("didDismiss"); }
        std::vector<std::string> events;
    } heard;
    auto manager = std::make_shared<AdkDelegateManager>();
    manager->setInterstitialDelegate(&heard);
    // Both start switched off, so the checks at the end can tell that closing the web app put them
    // back.
    application.setStatusBarHidden(false);
    application.setIdleTimerDisabled(false);
    server.on("GET", "/landing", ads_test::html("<p>landing page</p>"));
    // The page's link asks for the in-app browser with a=browser and names the page to show in u.
    const std::string link = "amsg://h/open?a=browser&u=" + server.url("/landing");
    // The link fills y = 100 to 300, clear of the close button in the top left corner, and the tap
    // at (160, 200) lands in its middle.
    server.on("GET", "/app",
        ads_test::html("<body style='margin:0;background:#2a6f4e'><a href='" + link +
            "' style='display:block;margin-top:100px;height:200px;color:#fff'>offer</a></body>"));
    auto made = std::make_shared<AdkWebAppViewController>();
    made->setAdController(&ad);
    made->setDelegateManager(manager);
    made->load(*Url::parse(server.url("/app")));
    made->presentFromViewController(root.get());
    std::weak_ptr<AdkWebAppViewController> webApp = made;
    made.reset();
    settleScreens();
    // Called only for its wait; the picture is dropped. The point lies below the link, where the
    // page's plain background shows.
    screenshotOfPage({160, 400});
    ASSERT_TRUE(waitFor([&] { return webApp.lock()->webViewDelegate()->hasLoadedAtLeastOnce(); }));

    driver.tap({160, 200});
    // The browser is presented by the web app, not by the root, which is why it does not count as
    // a first screen.
    ASSERT_TRUE(waitFor([&] { return webApp.lock()->presentedViewController() != nullptr; }));
    settleScreens();
    // The cast leaves the pointer empty if something other than the browser was presented, and the
    // next check catches that.
    std::weak_ptr<AdkBrowserController> browser =
        std::dynamic_pointer_cast<AdkBrowserController>(webApp.lock()->presentedViewController()->shared_from_this());
    ASSERT_FALSE(browser.expired());
    ASSERT_TRUE(waitFor([&] {
        auto requests = server.requests();
        return std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.path() == "/landing"; });
    })) << "the browser loads the page";
    // Still a single entry: the browser's own presentation must not reach the delegate.
    EXPECT_EQ(heard.events, std::vector<std::string>{"willPresent"});
    EXPECT_TRUE(application.isStatusBarHidden());
    EXPECT_TRUE(application.isIdleTimerDisabled());

    // Done closes the browser alone.
    auto done = browser.lock()->toolbar()->doneItem()->view();
    // Converts the button's bounds out of the toolbar's coordinates, since the driver taps at a
    // point on the screen.
    Rect onScreen = done->convertRectToView(done->bounds(), nullptr);
    driver.tap({onScreen.origin.x + onScreen.size.width / 2, onScreen.origin.y + onScreen.size.height / 2});
    settleScreens();
    EXPECT_TRUE(browser.expired());
    ASSERT_FALSE(webApp.expired());
    EXPECT_EQ(heard.events, std::vector<std::string>{"willPresent"});
    EXPECT_TRUE(application.isStatusBarHidden());
    EXPECT_TRUE(application.isIdleTimerDisabled());

    // The middle of the web app's 32 x 32 close button.
    driver.tap({16, 16});
    settleScreens();
    EXPECT_TRUE(webApp.expired());
    EXPECT_EQ(heard.events, (std::vector<std::string>{"willPresent", "willDismiss", "didDismiss"}));
    EXPECT_FALSE(application.isStatusBarHidden());
    EXPECT_FALSE(application.isIdleTimerDisabled());
}

// Back from the background, a web app stays only when the ad itself sent
// the user to another application.
TEST_F(AdkWebAppViewControllerTest, ComingBackClosesTheScreenUnlessTheAdLeftTheApplication)
{
    // The server holds this reply back, so the page never finishes loading while the cases run.
    test_support::Reply stalled = test_support::Reply::ok();
    stalled.stallBeforeHead = true;
    server.on("GET", "/never", stalled);
    struct Case {
        const char* name;
        bool loads;
        bool openedApplication;
        bool stays;
    };
    // The last case also marks an application as opened, yet the screen must close: a page of its
    // own that never loaded is decided before the opener is asked.
    for (Case c : {Case{"opened an application", true, true, true}, Case{"nothing opened", true, false, false},
             Case{"never loaded", false, true, false}}) {
        SCOPED_TRACE(c.name);
        std::weak_ptr<AdkWebAppViewController> screen;
        if (c.loads) {
            screen = presentWebApp("<p>page</p>");
            ASSERT_TRUE(waitFor([&] {
                auto* delegate = screen.lock()->webViewDelegate();
                // The delegate is null until the screen first appears, so the wait has to allow
                // for that.
                return delegate && delegate->hasLoadedAtLeastOnce();
            }));
        } else {
            auto never = std::make_shared<AdkWebAppViewController>();
            never->load(*Url::parse(server.url("/never")));
            never->presentFromViewController(root.get());
            screen = never;
        }
        settleScreens();
        // Sets the opener's flag directly, in place of really leaving for another application.
        screen.lock()->webViewDelegate()->opener().setDidOpenAnotherApplication(c.openedApplication);
        driver.setInBackground(true);
        driver.setInBackground(false);
        settleScreens();
        EXPECT_EQ(!screen.expired(), c.stays);
        if (auto kept = screen.lock()) {
            // The decision to stay uses the flag up, so it must read false afterwards.
            EXPECT_FALSE(kept->webViewDelegate()->opener().didOpenAnotherApplication());
            // Closes the kept screen so that the root is free to present the next case's screen.
            kept->relinquishScreen();
            settleScreens();
        }
    }
    // Lets the held reply go once no case needs it any more.
    server.releaseStalls();
}

} // namespace
} // namespace os::test
