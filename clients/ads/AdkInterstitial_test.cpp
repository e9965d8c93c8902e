/*
 * Loads interstitials from a local test server, presents them on a simulated screen and checks
 * what the application sees. The base fixture registers the server's replies and gives the
 * interstitial a delegate that records callbacks as text, and the tests compare that list as a
 * whole, so a missing, extra or misordered callback fails. Replies and the mediation factory are
 * set before a load starts, and the run loop is turned before results are read. A second fixture
 * adds the launch case, where the window's own views are taken off and must come back unchanged.
 * Screens are compared with stored pictures as well.
 */
#include "clients/ads/AdkInterstitial.h"

#include "clients/ads/AdkInterstitialAppController.h"
#include "clients/ads/AdkJavaScriptController.h"
#include "clients/ads/AdkMRAIDInterceptor.h"
#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkNotificationCenter.h"
#include "clients/ads/AdkObjectPrivate.h"
#include "clients/ads/AdkURLConnection.h"
#include "clients/ads/AdkWebAppViewController.h"
#include "clients/ads/AdkWebView.h"
#include "clients/ads/ad_load_test_support.h"
#include "clients/ads/ad_screen_test_support.h"

#include "os/core/log.h"
#include "os/graphics/BitmapContext.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

namespace os::test {
namespace {

using test_support::Reply;

// A full-screen creative: a dark field with a headline and an offer.
constexpr std::string_view InterstitialPage =
    "<body style='margin:0;background:#1d2b4f;font:22px DejaVu Sans;color:#fff;text-align:center'>"
    "<h1 style='margin:170px 0 12px;font-size:30px'>Vesperine Pro</h1>"
    "<p style='margin:0;color:#f5c542'>All faces, no limits</p></body>";
// The page's background #1d2b4f as a pixel value; the two must change together. The screenshots
// pass it with the point (160, 400), which lies below the page's text.
constexpr Rgba InterstitialPageColour{0x1d, 0x2b, 0x4f, 255};

// Turns each callback into a short text in the order of arrival, so one comparison covers both
// what was called and when.
class RecordingInterstitialDelegate : public AdkInterstitialDelegate {
public:
    void interstitialDidReceiveAd(AdkInterstitial*) override { events.push_back("received"); }
    void interstitialDidFailToReceiveAdWithError(AdkInterstitial*, const Error& error) override
    {
        // The code is kept because the tests tell failures apart by it: error 6 is recorded as
        // "failed 6".
        events.push_back("failed " + std::to_string(error.code));
    }
    void interstitialWillPresentScreen(AdkInterstitial*) override { events.push_back("will present"); }
    void interstitialWillDismissScreen(AdkInterstitial*) override { events.push_back("will dismiss"); }
    void interstitialDidDismissScreen(AdkInterstitial*) override { events.push_back("did dismiss"); }
    std::vector<std::string> events;
};

// A mediation glue whose networks deliver the interstitial at once.
class DeliveringGlue : public AdkMediationGlue {
public:
    // Holds references, so the ad and the list of calls must be alive whenever the interstitial
    // requests or presents.
    DeliveringGlue(AdkObjectPrivate& ad, std::vector<std::string>& calls)
        : m_ad(ad)
        , m_calls(calls)
    {
    }
    // Answers inside the request itself: the ad is moved to StateAdShown first and didReceiveAd
    // follows, so the delegate hears of an ad whose state is already set.
    Start requestAd(const AdkAdType& type, const std::string&, const Dictionary&) override
    {
        m_calls.push_back(type.isInterstitial() ? "request interstitial" : "request banner");
        m_ad.changeState(AdkAdObject::StateAdShown);
        m_ad.delegateManager()->didReceiveAd();
        return {};
    }
    bool changeAdTypeTo(const AdkAdType&) override { return true; }
    void presentInterstitialFromRootViewController(ViewController* controller) override
    {
        // A lost controller gets a text of its own, so a comparison with "present" also proves
        // that the controller was handed on.
        m_calls.push_back(controller ? "present" : "present without controller");
    }
    void cancel() override { }

private:
    AdkObjectPrivate& m_ad;
    std::vector<std::string>& m_calls;
};

// The common ground of the tests: a server that answers for the core script and the ad, and a
// fresh interstitial with the recording delegate. A test that needs another page calls serveAd
// again before it loads.
class AdkInterstitialTest : public ads_test::AdScreenTest {
protected:
    void SetUp() override
    {
        ads_test::AdScreenTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it uses what the base did not prepare.
        if (IsSkipped())
            return;
        // A load runs through the core script before the ad is asked for, so this reply is needed
        // even by tests that care just for the ad page.
        server.on("GET", std::string(AdkNetworkUtilities::SDKJavaScriptPath),
            Reply::text(200, std::string(ads_test::CoreScript), "text/javascript"));
        serveAd(ads_test::html(ads_test::EventRecordingPage));
        // The script controller is shared by the whole process. Without the reset, a test would go
        // on with the script and hidden page of the test before it, and a script it serves itself
        // might not be used.
        AdkJavaScriptController::clear();
        AdkURLConnection::clearCache();
        driver.setActive(true);
        interstitial = std::make_shared<AdkInterstitial>();
        interstitial->setAdUnitID("a19c4e07b2d5f68");
        interstitial->setDelegate(&delegate);
    }
    void TearDown() override
    {
        // The factory is static and one test's factory captures that test's local list by
        // reference. Left in place, it would be called by a later test after the list is gone.
        AdkObjectPrivate::setMediationGlueFactory(nullptr);
        interstitial.reset();
        AdkJavaScriptController::clear();
        ads_test::AdScreenTest::TearDown();
    }
    void serveAd(Reply reply) { server.on("GET", "/ad", std::move(reply)); }
    // Waits for at least `count` events, so an unexpected extra one does not make the wait fail;
    // the exact list is for the caller to compare.
    bool waitForEvents(size_t count)
    {
        return waitFor([&] { return delegate.events.size() >= count; });
    }
    // Lets the run loop turn for a moment, for things that must not happen.
    void settle()
    {
        // The condition is false throughout, so the wait uses up its full 0.3 s, and its result
        // says nothing and is dropped.
        waitFor([] { return false; }, 0.3);
    }
    // Compares the whole path and adds one for each match, so asking for "/ad" does not count a
    // request to "/ads".
    size_t requestsTo(std::string_view path) const
    {
        size_t count = 0;
        for (const auto& request : server.requests())
            count += request.path() == path;
        return count;
    }
    // Null when nothing is presented and also when the presented controller is of another type, so
    // one null check in a test covers both.
    AdkWebAppViewController* presentedScreen() const
    {
        return dynamic_cast<AdkWebAppViewController*>(root->presentedViewController());
    }

    // Points the media host at the test server while the fixture lives. The server belongs to a
    // base class and so exists before this member is initialised.
    test_support::EnvironmentScope mediaHost{"VESPERINE_AD_MEDIA_HOST", server.url("")};
    // Declared before the interstitial that is given its address, so it is destroyed after it.
    RecordingInterstitialDelegate delegate;
    std::shared_ptr<AdkInterstitial> interstitial;
};

// Loaded first, shown once: the impressions count when it shows, and every
// later present or load only reports code 6.
TEST_F(AdkInterstitialTest, ALoadedInterstitialShowsOnceOverTheScreen)
{
    // The header names an address to be fetched as the impression; requests to "/seen" then show
    // when the impression was counted.
    serveAd(ads_test::html(std::string(InterstitialPage)).header("X-Adk-Tracking-Urls", server.url("/seen")));
    interstitial->loadRequest(AdkRequest::request());
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(delegate.events, std::vector<std::string>{"received"});
    EXPECT_TRUE(interstitial->isReady());
    // Held here because the ad object gives its page up when it presents; the pointer lets the
    // test recognise the page on the screen afterwards.
    std::shared_ptr<AdkWebView> page = interstitial->objectPrivate().sharedWebView();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->superview(), nullptr) << "an interstitial's page is never placed in the application";
    // An impression sent too early could still be on its way, so the run loop turns before zero is
    // expected.
    settle();
    EXPECT_EQ(requestsTo("/seen"), 0u);

    interstitial->presentFromRootViewController(root.get());
    settleScreens();
    EXPECT_TRUE(interstitial->hasBeenUsed());
    AdkWebAppViewController* screen = presentedScreen();
    ASSERT_NE(screen, nullptr);
    // The loaded page itself moves to the screen: same object, now placed in the screen's view,
    // filling it, and no longer held by the ad object.
    EXPECT_EQ(screen->webView(), page);
    EXPECT_EQ(page->superview(), screen->view().get());
    EXPECT_EQ(page->frame(), screenBounds());
    EXPECT_EQ(interstitial->objectPrivate().sharedWebView(), nullptr);
    // A plain interstitial closes at the top left. The button is 32 x 32, so the later tap at (16,
    // 16) hits its centre.
    EXPECT_EQ(screen->closeButton()->frame(), (Rect{0, 0, 32, 32}));
    ASSERT_TRUE(waitFor([&] { return requestsTo("/seen") == 1; }));
    EXPECT_TRUE(matchesGolden(*screenshotOfDrawnPage(driver, {160, 400}, InterstitialPageColour), "ad_interstitial.png",
        24, "clients/ads/testdata"));

    // Capturing starts here, so the log holds what the two refused calls write and nothing of the
    // first load.
    LogCapture log;
    interstitial->presentFromRootViewController(root.get());
    auto again = AdkRequest::request();
    interstitial->loadRequest(again);
    settle();
    // The refused present and the refused load add one "failed 6" each, and there is no second
    // "will present".
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"received", "will present", "failed 6", "failed 6"}));
    EXPECT_TRUE(
        log.contains("<Provider> Request Error: Will not send request because interstitial object has been used."))
        << log.lines().front();
    // The refused request is still stored as the interstitial's request, although it was not sent.
    EXPECT_EQ(interstitial->request(), again);
    EXPECT_EQ(presentedScreen(), screen) << "nothing more is shown";
    EXPECT_EQ(requestsTo("/ad"), 1u);

    // The application may let go of the interstitial while its ad shows;
    // the screen still closes normally.
    interstitial.reset();
    driver.tap({16, 16});
    settleScreens();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(delegate.events.back(), "did dismiss");
}

// A rich-media interstitial: its page's "mraid.js" is the client's
// interstitial script, and its screen closes with the 50 x 50 button at the
// top right.
TEST_F(AdkInterstitialTest, ARichMediaInterstitialClosesAtTheTopRight)
{
    // The interceptor's settings are static and would carry over to other tests. A destructor puts
    // them back even when an ASSERT leaves the test early.
    struct InterceptorReset {
        ~InterceptorReset()
        {
            AdkMRAIDInterceptor::disallow();
            AdkMRAIDInterceptor::resetToDefaultPaths();
        }
    } reset;
    // The script does no more than name itself, so the page can be asked later which
    // implementation it was given.
    server.on("GET", "/mraid/v1/mraid_app_interstitial.js",
        Reply::text(200, "var mraid = {script: 'interstitial'};", "application/javascript"));
    AdkMRAIDInterceptor::setInterstitialImplementationPath(server.url("/mraid/v1/mraid_app_interstitial.js"));
    AdkMRAIDInterceptor::allow();
    serveAd(ads_test::html("<script src='mraid.js'></script>" + std::string(InterstitialPage)));
    interstitial->loadRequest(AdkRequest::request());
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(delegate.events, std::vector<std::string>{"received"});
    EXPECT_TRUE(interstitial->objectPrivate().isMRAID());

    interstitial->presentFromRootViewController(root.get());
    settleScreens();
    AdkWebAppViewController* screen = presentedScreen();
    ASSERT_NE(screen, nullptr);
    // Asked of the page on the screen: the value proves that the interstitial script ran in place
    // of the "mraid.js" the page names.
    EXPECT_EQ(screen->webView()->stringByEvaluatingJavaScriptFromString("mraid.script"), "interstitial");
    // On the 320-point screen the button starts at 320 - 50 = 270.
    EXPECT_EQ(screen->closeButton()->frame(), (Rect{270, 0, 50, 50}));
    EXPECT_TRUE(matchesGolden(*screenshotOfDrawnPage(driver, {160, 400}, InterstitialPageColour),
        "ad_rich_media_interstitial.png", 24, "clients/ads/testdata"));
    // The page's relative address would have led to this path on the server, so a request here
    // would mean the script was not replaced.
    EXPECT_EQ(requestsTo("/mraid.js"), 0u);

    // This is where a plain interstitial has its close button; the tap must change nothing here.
    // The next tap, at (295, 25), is the centre of the button: 270 + 25 across and 25 down.
    driver.tap({16, 16});
    settleScreens();
    EXPECT_EQ(presentedScreen(), screen) << "no close button at the top left";
    driver.tap({295, 25});
    settleScreens();
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(delegate.events.back(), "did dismiss");
}

// Presents once before any load and once right after the load was started, while no answer can
// have been handled yet. Neither attempt uses the interstitial up, so the ad still arrives as
// usual.
TEST_F(AdkInterstitialTest, PresentingBeforeTheAdArrivedOnlyLogs)
{
    LogCapture log;
    interstitial->presentFromRootViewController(root.get());
    interstitial->loadRequest(AdkRequest::request());
    interstitial->presentFromRootViewController(root.get());
    // The whole log is compared: one NotReadyLog line for each of the two attempts and no other
    // line.
    EXPECT_EQ(log.lines(), std::vector<std::string>(2, "<Provider> " + std::string(AdkInterstitial::NotReadyLog)));
    EXPECT_FALSE(interstitial->hasBeenUsed());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(delegate.events, std::vector<std::string>{"received"}) << "the delegate heard nothing before";
}

// What the interstitial's page does once shown: opening something, or an
// action that is no message, ends what the load logic had pending; other
// messages and other pages' actions do not.
TEST_F(AdkInterstitialTest, WebActionsOfItsPage)
{
    // Notifications are matched by the sender's address. The cast to WebView comes first because
    // an object with several bases can have a different address for each, and the address must be
    // the one under which the page is observed.
    const void* page = static_cast<const WebView*>(interstitial->objectPrivate().webView());
    AdkWebView otherPage({0, 0, 320, 50});
    // From StateAdShown, the page's "open" message and its plain web address lead to StateIdle,
    // while its "click" and "close" messages leave the state alone. The last row repeats the plain
    // address from another page, which must not count.
    const struct {
        const void* object;
        Dictionary info;
        int state;
    } cases[] = {
        {page, Dictionary{{"u", "amsg://webapp/open?a=webapp"}, {"a", "open"}}, AdkObjectPrivate::StateIdle},
        {page, Dictionary{{"u", "http://127.0.0.1/landing"}}, AdkObjectPrivate::StateIdle},
        {page, Dictionary{{"u", "amsg://core/click"}, {"a", "click"}}, AdkAdObject::StateAdShown},
        {page, Dictionary{{"u", "amsg://core/close"}, {"a", "close"}}, AdkAdObject::StateAdShown},
        {static_cast<const WebView*>(&otherPage), Dictionary{{"u", "http://127.0.0.1/landing"}},
            AdkAdObject::StateAdShown},
    };
    for (const auto& c : cases) {
        // Set again for each row, because a row that ends in StateIdle would otherwise decide the
        // start of the next.
        interstitial->objectPrivate().changeState(AdkAdObject::StateAdShown);
        AdkNotificationCenter::defaultCenter().post("didReceiveWebAction", c.object, c.info);
        EXPECT_EQ(interstitial->objectPrivate().state(), c.state) << c.info.get("u")->asString();
    }
    // The ad page's own load (its document at the ad's address) while it
    // is loading is no action of the page.
    interstitial->objectPrivate().changeState(AdkAdObject::StateAdHtmlLoading);
    AdkNotificationCenter::defaultCenter().post("didReceiveWebAction", page, Dictionary{{"u", "http://127.0.0.1/ad"}});
    EXPECT_EQ(interstitial->objectPrivate().state(), AdkAdObject::StateAdHtmlLoading);
}

// Without a stored value the time-out is 5 s. Halves go up, so 0.5 gives 1 and 2.5 gives 3; the
// result stops at 30, even for 1e9; zero and negative values give no time-out at all.
TEST_F(AdkInterstitialTest, TheLaunchTimeOutFromTheServersValue)
{
    const struct {
        std::optional<double> stored;
        std::optional<int> seconds;
    } cases[] = {
        {std::nullopt, 5},
        {0.5, 1},
        {2.5, 3},
        {12, 12},
        {30, 30},
        {1e9, 30},
        {0, std::nullopt},
        {-1, std::nullopt},
    };
    for (const auto& c : cases) {
        // Removed first, so the row without a value really runs without one.
        UserDefaults::standard().remove("applicationTimeout");
        if (c.stored)
            UserDefaults::standard().set("applicationTimeout", *c.stored);
        // The -99 serves the failure message alone: it marks the row that has no stored value and
        // equals no value in the table.
        EXPECT_EQ(AdkInterstitial::launchTimeout(), c.seconds) << c.stored.value_or(-99);
    }
}

// A mediation response: the network delivers the interstitial, and the
// network presents it.
TEST_F(AdkInterstitialTest, AMediatedInterstitialIsPresentedByItsNetwork)
{
    // The glue made by the factory writes into this list through a reference.
    std::vector<std::string> calls;
    AdkObjectPrivate::setMediationGlueFactory(
        [&](AdkObjectPrivate& ad) { return std::make_unique<DeliveringGlue>(ad, calls); });
    // Made anew because the interstitial from SetUp was created before the factory was set.
    interstitial = std::make_shared<AdkInterstitial>();
    interstitial->setDelegate(&delegate);
    serveAd(Reply::text(200, R"({"ad_networks": []})", "application/json").header("X-Adk-Mediation", "true"));
    interstitial->loadRequest(AdkRequest::request());
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_TRUE(interstitial->isReady());

    interstitial->presentFromRootViewController(root.get());
    interstitial->presentFromRootViewController(root.get());
    // Two presents reach the network as one; the second ends in "failed 6" at the delegate.
    // "request interstitial" also shows that the ad's type was passed on correctly.
    EXPECT_EQ(calls, (std::vector<std::string>{"request interstitial", "present"}));
    EXPECT_TRUE(interstitial->hasBeenUsed());
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"received", "failed 6"}));
    // The network is responsible for the screen, so the client itself presents nothing on the root
    // controller.
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The launch interstitial. The application's window holds its screen
// (the fixture's grey field with a blue bar) and a second view above it.
class AdkLaunchInterstitialTest : public AdkInterstitialTest {
protected:
    void SetUp() override
    {
        AdkInterstitialTest::SetUp();
        if (IsSkipped())
            return;
        window().addSubview(std::make_shared<View>(Rect{0, 200, 320, 40}));
        // Taken after the second view was added, so it holds the application's views in their
        // order. Later comparisons with it check identity and order, not just the number.
        appViews = windowViews();
        // Starts visible, so that both the hiding and the return can be observed.
        Application::current()->setStatusBarHidden(false);
    }
    // A launch image: a night-blue field with a pale disc.
    static std::shared_ptr<Image> launchImage()
    {
        auto context = BitmapContext::create(320, 480, PixelFormat::BGRA, Origin::TopLeft);
        context->fillRect({0, 0, 320, 480}, Color{0.12, 0.1, 0.3, 1});
        context->drawCustom([](cairo_t* cr) {
            cairo_set_source_rgb(cr, 0.93, 0.87, 0.75);
            // A full circle: 6.2832 is about two pi, with the centre at (160, 210) and a radius of
            // 70.
            cairo_arc(cr, 160, 210, 70, 0, 6.2832);
            cairo_fill(cr);
        });
        return context->makeImage();
    }
    // Covers the window before it returns; the tests look at the window directly after this call.
    void launch() { interstitial->loadAndDisplayRequest(AdkRequest::request(), window(), launchImage()); }
    bool statusBarHidden() const { return Application::current()->isStatusBarHidden(); }
    // The window's views but its status bar.
    std::vector<std::shared_ptr<View>> windowViews()
    {
        std::vector<std::shared_ptr<View>> views;
        for (const auto& view : window().subviews()) {
            // The status bar is one of the window's subviews but belongs to neither the
            // application nor the cover, and would upset the counts and comparisons.
            if (view.get() != &window().statusBar())
                views.push_back(view);
        }
        return views;
    }
    Dictionary statistics() const { return AdkStatistics::sharedStatistics().parameters(); }

    std::vector<std::shared_ptr<View>> appViews;
};

// Without an answer the window is given back after 5 s, as it was.
TEST_F(AdkLaunchInterstitialTest, NoAnswerInTimeGivesTheWindowBack)
{
    // A core script that never answers keeps the load waiting.
    server.on("GET", std::string(AdkNetworkUtilities::SDKJavaScriptPath),
        Reply::text(200, "function ADK_buildAdURL(p) {}", "text/javascript"));
    LogCapture log;
    launch();
    EXPECT_TRUE(statusBarHidden());
    // One view is left, and the next line checks that it is not the application's first one, so it
    // must be the cover.
    ASSERT_EQ(windowViews().size(), 1u);
    EXPECT_NE(windowViews().front(), appViews.front());
    EXPECT_TRUE(matchesGolden(*driver.screenshot(), "ad_launch_image.png", 8, "clients/ads/testdata"));

    // No time-out is stored, so 5 s apply. At 4.5 s the cover must still be there; another 0.6 s
    // makes 5.1 s, just past the limit.
    driver.advance(4.5);
    EXPECT_EQ(windowViews().size(), 1u) << "still covered";
    EXPECT_TRUE(delegate.events.empty());
    driver.advance(0.6);
    // Equal vectors of shared pointers mean the very same views in the same order, not merely
    // similar ones.
    EXPECT_EQ(windowViews(), appViews);
    EXPECT_FALSE(statusBarHidden());
    EXPECT_TRUE(log.contains("<Provider> Interstitial request timed out."));
    EXPECT_EQ(delegate.events, std::vector<std::string>{"failed 5"});
    // The load is cancelled as well, so an answer that comes later cannot bring up an ad over the
    // application.
    EXPECT_EQ(interstitial->objectPrivate().state(), AdkObjectPrivate::StateCancelled);
    Dictionary flags = statistics();
    EXPECT_TRUE(flags.get("aoi_timedout"));
    EXPECT_FALSE(flags.get("aoi_nofill"));
}

// A failed load gives the window back at once; only "no ad" is counted.
TEST_F(AdkLaunchInterstitialTest, FailuresGiveTheWindowBack)
{
    // A page of nothing but white space counts as "no ad" and gives code 1 with the aoi_nofill
    // flag; a server error gives code 3 without it. The flag of the first case must therefore not
    // carry over into the second.
    const struct {
        Reply reply;
        std::string event;
        bool noFill;
    } cases[] = {
        {ads_test::html(" \n"), "failed 1", true},
        {Reply::text(500, "broken"), "failed 3", false},
    };
    // The fixture starts with a visible bar. Hidden here, it shows that the earlier state is
    // restored and the bar is not simply switched on.
    Application::current()->setStatusBarHidden(true);
    for (const auto& c : cases) {
        // Both cases record into the same delegate, so the list is emptied before the next launch.
        delegate.events.clear();
        serveAd(c.reply);
        interstitial = std::make_shared<AdkInterstitial>();
        interstitial->setDelegate(&delegate);
        launch();
        ASSERT_TRUE(waitForEvents(1)) << c.event;
        EXPECT_EQ(delegate.events, std::vector<std::string>{c.event});
        EXPECT_EQ(windowViews(), appViews) << c.event;
        EXPECT_TRUE(statusBarHidden()) << "hidden before, hidden after";
        Dictionary flags = statistics();
        EXPECT_EQ(flags.get("aoi_nofill") != nullptr, c.noFill) << c.event;
        EXPECT_FALSE(flags.get("aoi_timedout"));
        // Six seconds go past the 5 s limit. A timer that outlived the failure would add "failed
        // 5" and make the count 2.
        driver.advance(6);
        EXPECT_EQ(delegate.events.size(), 1u) << "no time-out after the failure";
    }
}

// An ad in time shows over the launch image; the application's views are
// back beneath it before it goes.
TEST_F(AdkLaunchInterstitialTest, AnAdInTimeShowsOverTheImage)
{
    // Looks at the window from inside the callback, because the order of views at that moment is
    // gone once the dismissal has finished.
    struct DismissWatcher : AdkInterstitialDelegate {
        void interstitialWillDismissScreen(AdkInterstitial*) override { viewsAtDismissal = look(); }
        std::function<std::vector<std::shared_ptr<View>>()> look;
        std::vector<std::shared_ptr<View>> viewsAtDismissal;
    } watcher;
    watcher.look = [this] { return windowViews(); };
    interstitial->setDelegate(&watcher);
    serveAd(ads_test::html(std::string(InterstitialPage)));
    launch();
    // Taken before the run loop turns, while the cover is the window's one view; the later checks
    // recognise it by this pointer.
    std::shared_ptr<View> cover = windowViews().front();
    // Two views mean the cover and the ad's screen; the application's views are still off.
    ASSERT_TRUE(waitFor([&] { return windowViews().size() == 2; }));
    settleScreens();
    EXPECT_EQ(windowViews().front(), cover) << "the ad comes over the launch image";
    EXPECT_TRUE(interstitial->hasBeenUsed());
    // The picture is not compared in this test, so the result is dropped.
    screenshotOfDrawnPage(driver, {160, 400}, InterstitialPageColour);

    driver.tap({16, 16});
    // The callback has to come during the tap, since nothing is waited for in between. The count
    // is the application's views plus the ad's screen; the cover is already gone.
    ASSERT_EQ(watcher.viewsAtDismissal.size(), appViews.size() + 1);
    EXPECT_TRUE(std::equal(appViews.begin(), appViews.end(), watcher.viewsAtDismissal.begin()));
    EXPECT_NE(watcher.viewsAtDismissal.back(), cover) << "the ad, still on top";
    settleScreens();
    EXPECT_EQ(windowViews(), appViews);
    EXPECT_FALSE(statusBarHidden());
}

// Two edges of the launch: a window with nothing to put back, and a launch that must not begin.
TEST_F(AdkLaunchInterstitialTest, AWindowWithoutViewsOrWithoutATimeOut)
{
    // Walks the saved list and not the window's own, which changes with each removal.
    for (const auto& view : appViews)
        view->removeFromSuperview();
    // An empty page ends the load in a failure, which gives the window back without waiting for
    // the time-out.
    serveAd(ads_test::html(""));
    launch();
    EXPECT_EQ(windowViews().size(), 1u);
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_TRUE(windowViews().empty());

    // A zero time-out from the server: nothing is covered or loaded.
    UserDefaults::standard().set("applicationTimeout", -1.0);
    size_t requests = server.requestCount();
    // This one has no delegate, so the log, the window and the number of requests are what shows
    // the outcome.
    interstitial = std::make_shared<AdkInterstitial>();
    LogCapture log;
    launch();
    settle();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"<Provider> Interstitial has zero timeout.  Not displaying."});
    EXPECT_TRUE(windowViews().empty());
    EXPECT_EQ(server.requestCount(), requests);
}

}
}
