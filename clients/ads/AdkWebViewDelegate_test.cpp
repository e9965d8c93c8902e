/*
 * Drives the navigation delegates directly and checks three things for each question: the answer,
 * what reached the opener and what was posted. A recording opener writes its calls into a vector,
 * so nothing is really opened, and a loopback server stands for the tracking hosts. Messages
 * outside the table are delivered a run-loop turn later, so those tests first check that nothing
 * has arrived and then wait. The banner tests reuse the fixture with a fake ad and a clock they
 * move by hand.
 */
#include "clients/ads/AdkWebViewDelegate.h"

#include "clients/ads/AdkAdURLStash.h"
#include "clients/ads/AdkBannerWebViewDelegate.h"
#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkNotificationCenter.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/ad_page_test_support.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/ui/ViewController.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

using os::WebViewNavigationType;
using test_support::Reply;

// Has both bases, as the "close" message needs: it is set as a view controller and found by a cast
// to AdkRelinquishingScreen.
class ClosingScreen : public os::ViewController, public AdkRelinquishingScreen {
public:
    void relinquishScreen() override { ++relinquished; }
    int relinquished = 0;
};

// The interstitial delegate hears every ad event of a delegate manager.
class AdEvents : public AdkInterstitialDelegate {
public:
    void interstitialDidReceiveAd(AdkInterstitial*) override { events.push_back("received"); }
    void interstitialDidFailToReceiveAdWithError(AdkInterstitial*, const os::Error& error) override
    {
        events.push_back("failed " + std::to_string(error.code));
    }
    std::vector<std::string> events;
};

// Gives each test a plain delegate and a view it is asked about. The view does not have this
// delegate set, so only direct calls reach it.
class AdkWebViewDelegateTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The statistics and the user defaults are shared by the process; without the reset, a
        // click counted in one test would show up in the next one's "pcc".
        AdkStatistics::releaseSharedStatistics();
        os::UserDefaults::resetStandard();
    }

    // Asks `delegate` about `url` as the web view would.
    bool ask(AdkWebViewDelegate& asked, std::string_view url, WebViewNavigationType kind, bool gesture = false)
    {
        // Calls the policy below the web view's own entry point, so a test can choose the gesture
        // flag itself. The URL has to parse, since the result is dereferenced unchecked.
        return asked.shouldStartLoad(*view, os::UrlRequest(*os::Url::parse(url)), kind, gesture);
    }
    bool ask(std::string_view url, WebViewNavigationType kind, bool gesture = false)
    {
        return ask(delegate, url, kind, gesture);
    }
    // Returns the os::WebView pointer, the same base the delegate uses when it posts; observers
    // registered with it hear this view alone.
    const os::WebView* viewIdentity() const { return view.get(); }

    os::TemporaryHome home;
    // Declared before `delegate`, whose opener records into it.
    std::vector<std::string> opened;
    AdkWebViewDelegate delegate{std::make_unique<ads_test::RecordingOpener>(opened)};
    std::shared_ptr<AdkWebView> view = std::make_shared<AdkWebView>(os::Rect{0, 0, 320, 50});
    std::vector<os::Dictionary> actions;
    // The callback writes to `actions`, so the token is declared after it and destroyed first.
    os::ObserverToken actionToken = AdkNotificationCenter::defaultCenter().addObserver("didReceiveWebAction",
        viewIdentity(), [this](const os::Notification& n) { actions.push_back(n.userInfo.asDictionary()); });
};

TEST_F(AdkWebViewDelegateTest, NavigationPolicy)
{
    constexpr auto Link = WebViewNavigationType::LinkClicked;
    constexpr auto Other = WebViewNavigationType::Other;
    struct Case {
        const char* url;
        WebViewNavigationType kind;
        bool gesture;
        bool allowFile;
        bool loads;
        std::vector<std::string> opened;
        // The "a" of "didReceiveWebAction" ("" for "u" alone); none when
        // nothing is posted.
        std::optional<std::string> action;
    };
    // The order matters at the end: the last web page in the list is the one the view must have
    // recorded afterwards.
    const Case cases[] = {
        {"amsg://h/loadAdURL?Url=a&b=c", Other, false, false, false, {}, "loadAdURL"},
        {"adhub://launch?url=X", Link, true, false, false, {"open open browser X"}, "open"},
        {"adhub://closecanvas", Link, true, false, false, {}, "close"},
        {"amsg://h/open?a=app&u=zz://b", Link, true, false, false, {"open open app zz://b"}, "open"},
        {"amsg://h/open?a=webapp&u=http://x/w", Other, false, false, false, {"open open webapp http://x/w"}, "open"},
        {"adhub://other", Link, true, false, false, {}, ""},
        // Only the lower-case schemes are messages.
        {"AMSG://h/x", Link, true, false, false, {"app AMSG://h/x"}, ""},
        {"about:blank", Other, false, false, true, {}, ""},
        {"file:///tmp/ad.html", Other, false, false, false, {}, ""},
        {"file:///tmp/ad.html", Other, false, true, true, {}, ""},
        {"tel:1", Link, true, false, false, {"app tel:1"}, ""},
        {"mailto:a@ad.test", Link, true, false, false, {"mail mailto:a@ad.test"}, ""},
        {"sms:123", Link, true, false, false, {"sms sms:123"}, ""},
        // Without the user's gesture a page opens nothing outside itself.
        {"mailto:a@ad.test", Other, false, false, false, {}, ""},
        {"sms:123", Link, false, false, false, {}, ""},
        {"zz://b", Link, false, false, false, {}, ""},
        {"amsg://h/open?a=call&u=tel:1", Other, false, false, false, {}, "open"},
        {"http://ad.test/page", Link, false, false, true, {}, ""},
        // A load of the root of a site by the page itself is not an action.
        {"https://ad.test/", Other, false, false, true, {}, std::nullopt},
    };
    std::vector<os::Value> reposted;
    os::ObserverToken token = AdkNotificationCenter::defaultCenter().addObserver(
        "loadAdURL", viewIdentity(), [&](const os::Notification& n) { reposted.push_back(n.userInfo); });
    for (const Case& c : cases) {
        // Both records are emptied for each case, so the comparisons below see this URL's effects
        // alone.
        opened.clear();
        actions.clear();
        delegate.setAllowFileAccess(c.allowFile);
        EXPECT_EQ(ask(c.url, c.kind, c.gesture), c.loads) << c.url;
        EXPECT_EQ(opened, c.opened) << c.url;
        if (!c.action) {
            EXPECT_TRUE(actions.empty()) << c.url;
            continue;
        }
        os::Dictionary expected{{"u", c.url}};
        if (!c.action->empty())
            expected.set("a", *c.action);
        // Compares the whole list, so a web action posted twice for one URL fails as well.
        EXPECT_EQ(actions, std::vector<os::Dictionary>{expected}) << c.url;
    }
    // The message outside the table arrives one turn later.
    EXPECT_TRUE(reposted.empty());
    ASSERT_TRUE(test_support::runLoopUntil([&] { return !reposted.empty(); }));
    // Of all the cases, only the first is a message outside the table, hence a single entry. Its
    // parameters arrive without "u" or the name, and the capital in "Url" is kept.
    EXPECT_EQ(reposted, std::vector<os::Value>{os::Value(os::Dictionary{{"Url", "a"}, {"b", "c"}})});
    // Web pages are recorded as the view's page (and in the URL stash).
    EXPECT_EQ(view->url()->string(), "https://ad.test/");
    // The lookup URL has a port and no trailing slash, unlike the recorded one, and must still
    // lead to the view.
    EXPECT_EQ(AdkAdURLStash::viewForURL(*os::Url::parse("https://ad.test:80")), view.get());
}

TEST_F(AdkWebViewDelegateTest, MessageTable)
{
    test_support::LoopbackServer server;
    server.on("GET", "/c", Reply::ok());
    server.on("GET", "/t", Reply::ok());
    ClosingScreen screen;
    delegate.setViewController(&screen);
    std::vector<os::Value> reposted;
    os::ObserverToken token = AdkNotificationCenter::defaultCenter().addObserver(
        "loadAdURL", viewIdentity(), [&](const os::Notification& n) { reposted.push_back(n.userInfo); });

    // The address is percent-encoded so that its colons and slashes stay inside the one "u"
    // parameter.
    const std::string escaped = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(server.port());
    // The bare "click" has no "u" and must be dropped without a fetch or a count. The "touch"
    // leaves out "td" on purpose.
    const std::vector<std::string> messages = {"amsg://h/click?u=" + escaped + "%2Fc",
        "amsg://h/httpTrack?u=" + escaped + "%2Ft", "amsg://h/click", "amsg://h/touch?tx=12&ty=34",
        "adhub://closecanvas", "amsg://h/vibrate", "amsg://h/loadAdURL?Url=a&b=c"};
    for (const std::string& url : messages)
        EXPECT_FALSE(ask(url, WebViewNavigationType::Other)) << url;

    // The reply of the core script comes one turn later.
    EXPECT_TRUE(reposted.empty());
    ASSERT_TRUE(test_support::runLoopUntil([&] { return !reposted.empty(); }));
    EXPECT_EQ(reposted, std::vector<os::Value>{os::Value(os::Dictionary{{"Url", "a"}, {"b", "c"}})});
    EXPECT_EQ(screen.relinquished, 1);
    auto touch = AdkStatistics::sharedStatistics().lastTouchSignal();
    ASSERT_TRUE(touch);
    // The duration is -1 because intForKey gives that for the missing "td".
    EXPECT_EQ(std::tuple(touch->x, touch->y, touch->duration), std::tuple(12, 34, -1));
    // Both URLs are fetched; only the click is counted.
    ASSERT_TRUE(test_support::runLoopUntil([&] { return server.requestCount() >= 2; }));
    // The value is 1 because "/c" came in a "click"; "/t" came in an "httpTrack", and the "click"
    // without a URL was dropped.
    EXPECT_EQ(AdkStatistics::sharedStatistics().core().numberForKey("pcc")->toInteger(), 1);
    EXPECT_TRUE(opened.empty());
}

TEST_F(AdkWebViewDelegateTest, BadMessagesAreRefusedQuietly)
{
    // Overrides the hook to keep the list just as the message table passes it. The base version's
    // own cut is thereby out of play, and the length checked below comes from the split alone.
    class CountingDelegate : public AdkWebViewDelegate {
    public:
        using AdkWebViewDelegate::AdkWebViewDelegate;
        void processCanOpenURLs(const std::vector<std::string>& urls, os::WebView&) override { asked = urls; }
        std::vector<std::string> asked;
    };
    CountingDelegate counting{std::make_unique<ads_test::RecordingOpener>(opened)};

    std::string many = "amsg://h/canOpenURLs?urls=";
    for (int i = 0; i < 10000; ++i)
        many += "zz%3A%2F%2F" + std::to_string(i) + (i + 1 < 10000 ? "," : "");
    std::string parameters = "amsg://h/x?";
    // Even entries carry the valid escape "%41", odd ones the broken "%ZZ", so good and bad
    // parameters alternate through the whole URL.
    for (int i = 0; i < 10000; ++i)
        parameters += "k" + std::to_string(i) + "=%" + (i % 2 ? "ZZ" : "41") + "&";
    // Over a million letters with no scheme: as a tracking target it is no web address, so nothing
    // is fetched.
    const std::string bigU = "amsg://h/click?u=" + std::string(1 << 20, 'a');

    for (const std::string& url : {many, parameters, bigU, std::string("amsg://h/x?%%%=&&==")})
        EXPECT_FALSE(ask(counting, url, WebViewNavigationType::Other));
    // The entries kept must be the first 100 in their order, numbers 0 to 99.
    ASSERT_EQ(counting.asked.size(), AdkWebViewDelegate::MaximumOpenableQuestions);
    EXPECT_EQ(counting.asked.front(), "zz://0");
    EXPECT_EQ(counting.asked.back(), "zz://99");
    EXPECT_TRUE(opened.empty());
}

TEST_F(AdkWebViewDelegateTest, RichMediaLinksOpenInTheBrowser)
{
    ads_test::FakeAdObject ad;
    // The policy asks the opener for the ad, so the fake is set there and not on the delegate.
    delegate.opener().setAdController(&ad);
    ad.mraid = true;
    // Both URLs are plain web pages of the same ad; the navigation type alone decides that the
    // first goes to the browser and the second loads.
    EXPECT_FALSE(ask("http://ad.test/land", WebViewNavigationType::LinkClicked));
    EXPECT_TRUE(ask("http://ad.test/frame", WebViewNavigationType::Other));
    EXPECT_EQ(opened, std::vector<std::string>{"browser http://ad.test/land 1"});
}

// Adds what a banner delegate needs: an ad that owns the fixture's view, and a delegate manager
// that reports its events to `events`. The banner is made in each test, since its creation and its
// end are checked too.
class AdkBannerWebViewDelegateTest : public AdkWebViewDelegateTest {
protected:
    AdkBannerWebViewDelegateTest()
    {
        ad.view = view;
        ad.manager = std::make_shared<AdkDelegateManager>();
        ad.manager->setSdkInterstitialDelegate(&events);
    }
    // Time moves only when a test advances it, so the waits below are exact and take no real time.
    os::VirtualClockScope clock;
    ads_test::FakeAdObject ad;
    AdEvents events;
    std::vector<std::string> bannerOpened;
};

TEST_F(AdkBannerWebViewDelegateTest, ClicksNeedATouchAndATimeOnShow)
{
    AdkBannerWebViewDelegate banner(ad, std::make_unique<ads_test::RecordingOpener>(bannerOpened));
    // Creating the banner delegate is enough to install it on the ad's view.
    EXPECT_EQ(view->delegate(), &banner);
    ad.changeState(AdkAdObject::StateAdShown);
    view->setTouched(true);

    clock.advance(0.1);
    // A tenth of a second after the ad was shown is too early even for a touched view, so the link
    // loads like any other page.
    EXPECT_FALSE(banner.isClick(WebViewNavigationType::LinkClicked));
    EXPECT_TRUE(ask(banner, "http://ad.test/a", WebViewNavigationType::LinkClicked));

    clock.advance(0.1);
    // At 0.2 seconds the time is long enough, yet reloads and history moves are still no clicks;
    // the link that follows is one, so it is refused, opened in the browser and counted once.
    EXPECT_FALSE(banner.isClick(WebViewNavigationType::Reload));
    EXPECT_FALSE(banner.isClick(WebViewNavigationType::BackForward));
    EXPECT_FALSE(ask(banner, "http://ad.test/b", WebViewNavigationType::LinkClicked));
    EXPECT_EQ(bannerOpened, std::vector<std::string>{"browser http://ad.test/b 2"});
    EXPECT_EQ(AdkStatistics::sharedStatistics().core().numberForKey("pcc")->toInteger(), 1);
    // Messages of a touched, shown banner stay messages.
    EXPECT_FALSE(ask(banner, "adhub://launch?url=X", WebViewNavigationType::LinkClicked));
    EXPECT_EQ(bannerOpened.back(), "open open browser X");

    // Untouched, nothing is a click.
    view->setTouched(false);
    EXPECT_TRUE(ask(banner, "http://ad.test/c", WebViewNavigationType::LinkClicked));
    // The one entry is the test's own changeState; neither the click nor the refused loads moved
    // the ad to another state.
    EXPECT_EQ(ad.states, std::vector<int>{AdkAdObject::StateAdShown});
}

TEST_F(AdkBannerWebViewDelegateTest, LoadsShowTheAdOnceAndFailuresEndOnlyALoad)
{
    test_support::LoopbackServer server;
    server.on("GET", "/imp", Reply::ok());
    {
        // The banner lives in an inner block so that its destruction can be checked after it: the
        // view must be left without a delegate.
        AdkBannerWebViewDelegate banner(ad, std::make_unique<ads_test::RecordingOpener>(bannerOpened));
        ad.tracking = {os::Value(server.url("/imp"))};
        // Written to the field directly, so the change does not appear in `states`, which should
        // list only what the banner does.
        ad.m_state = AdkAdObject::StateAdHtmlLoading;
        view->setHidden(true);
        // The second finish must add nothing: one state change, one "received" and one fetch of
        // "/imp" are expected for both calls.
        banner.webViewDidFinishLoad(*view);
        banner.webViewDidFinishLoad(*view);
        EXPECT_FALSE(view->isHidden());
        EXPECT_TRUE(banner.hasLoadedAtLeastOnce());
        // A page that fails after it was shown changes nothing.
        banner.webViewDidFailLoadWithError(*view, os::Error("os.net", -1004));
        EXPECT_EQ(ad.states, std::vector<int>{AdkAdObject::StateAdShown});
        EXPECT_EQ(events.events, std::vector<std::string>{"received"});
        ASSERT_TRUE(test_support::runLoopUntil([&] { return server.requestCount() == 1; }));

        // Back to loading, where the same error that was ignored a moment ago now fails the ad.
        // The listener gets code 2, not the network error's -1004.
        ad.m_state = AdkAdObject::StateAdHtmlLoading;
        banner.webViewDidFailLoadWithError(*view, os::Error("os.net", -1004));
        EXPECT_EQ(ad.state(), AdkAdObject::StateFailed);
        EXPECT_EQ(events.events, (std::vector<std::string>{"received", "failed 2"}));
    }
    EXPECT_EQ(view->delegate(), nullptr);
}

}
