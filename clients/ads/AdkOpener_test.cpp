/*
 * Exercises the ad opener without leaving the test process. A subclass of the opener logs the
 * screens, mail composers and system URLs that a request leads to, and most tests compare that log
 * with an expected table. The fixture wires the opener to a root controller in the test window and
 * to a delegate manager that reports to a counter. Time is virtual and moves when the driver is
 * advanced or settled, so delayed work runs at exact moments. The last two tests let the real
 * screens open and look at the resulting view hierarchy.
 */
#include "clients/ads/AdkOpener.h"
#include "clients/ads/adk_message_urls.h"

#include "clients/ads/AdkClickTracker.h"
#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkViewController.h"
#include "clients/ads/AdkWebAppViewController.h"
#include "clients/ads/AdkWebView.h"

#include "os/core/string_format.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/ui/ui_test_support.h"
#include "os/web/web_test_support.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

namespace os::test {
namespace {

using test_support::LoopbackServer;
using test_support::Reply;

// An opener that writes down the screens it would open, the composers it
// would show and the URLs it hands to the system, with the virtual time.
class TableOpener : public AdkOpener {
public:
    // One log for screens, app openings and system handovers, so a comparison checks their order
    // as well as their content.
    std::vector<std::string> calls;
    std::vector<std::shared_ptr<MailComposer>> composers;
    // While true, screen requests are only logged. False passes the browser, HTML and expand
    // requests on to the real opener, unlogged; openWebApp is logged either way.
    bool recordScreens = true;
    Date start = now();

    void openBrowserToURL(const Url& url, int code) override
    {
        if (recordScreens)
            calls.push_back("browser " + url.string() + " " + std::to_string(code));
        else
            AdkOpener::openBrowserToURL(url, code);
    }
    void openWebApp(const Url& url, int code) override
    {
        calls.push_back("webapp " + url.string() + " " + std::to_string(code));
    }
    void openWebAppWithHTML(const std::string& html, int code) override
    {
        if (recordScreens)
            calls.push_back("html " + std::to_string(html.size()) + " " + std::to_string(code));
        else
            AdkOpener::openWebAppWithHTML(html, code);
    }
    void expandToWebAppWithSupportedOrientations(int code) override
    {
        if (recordScreens)
            calls.push_back("expand " + std::to_string(code));
        else
            AdkOpener::expandToWebAppWithSupportedOrientations(code);
    }
    void openApp(const Url& url) override
    {
        // Logged first, then run for real. The base waits by calling openApp again, so each retry
        // adds another entry to the log.
        calls.push_back("openApp " + url.string());
        AdkOpener::openApp(url);
    }
    void presentComposerController(std::shared_ptr<MailComposer> composer) override
    {
        // The base is not called, so no composer appears; the test keeps it to read its fields.
        composers.push_back(std::move(composer));
    }

protected:
    void handURLToSystem(const Url& url) override
    {
        // Stands in for the desktop: the URL goes into the log with the virtual time since start,
        // rounded to a tenth of a second, and no other program is launched.
        calls.push_back(formatString("system %s after %.1f s", url.string().c_str(), now().timeIntervalSince(start)));
    }
};

// Counts how often the application is told that it is about to be left.
struct LeaveCounter : AdkInterstitialDelegate {
    int leaves = 0;
    void interstitialWillLeaveApplication(AdkInterstitial*) override { ++leaves; }
};

AdkNotification openMessage(const std::string& query)
{
    // Both results are dereferenced unchecked, so the query must form a valid message, with
    // reserved characters percent-encoded.
    return *AdkNotification::notificationFromURL(*Url::parse("amsg://h/open?" + query));
}

class AdkOpenerTest : public UiTest {
protected:
    void SetUp() override
    {
        root = std::make_shared<ViewController>();
        window().setRootViewController(root);
        opener.setViewController(root.get());
        manager->setInterstitialDelegate(&leaves);
        opener.setDelegateManager(manager);
    }
    void TearDown() override
    {
        // This switch is static and outlives the fixture. LeavingWaitsForRunningTrackings turns it
        // off, and without the reset later tests would run under that setting.
        AdkClickTracker::setBackgroundTasksOfferedForTesting(true);
        AdkStatistics::releaseSharedStatistics();
        UserDefaults::resetStandard();
    }

    TemporaryHome home;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<AdkDelegateManager> manager = std::make_shared<AdkDelegateManager>();
    LeaveCounter leaves;
    // Declared last and therefore destroyed first, while the root controller it points to without
    // owning still exists.
    TableOpener opener;
};

TEST_F(AdkOpenerTest, OpenMessagesFollowTheActionTable)
{
    const std::string bigPage(1 << 20, 'p');
    struct Case {
        const char* query;
        std::vector<std::string> calls;
    };
    // In the first row the HTML decodes to "<b>hi</b>", 3 + 2 + 4 = 9 characters, hence "html 9
    // 1". Orientation "p" gives 2, "l" gives 3, and a missing or unknown value gives 1. An unknown
    // or absent action with a URL falls through to openApp; without a URL it does nothing.
    const std::vector<Case> cases = {
        {"a=webapp&html=%3Cb%3Ehi%3C%2Fb%3E", {"html 9 1"}},
        {"a=webapp&u=http://ads.test/w&o=p", {"webapp http://ads.test/w 2"}},
        {"a=browser", {}},
        {"a=browser&u=http://ads.test/b&o=l", {"browser http://ads.test/b 3"}},
        {"a=browser&u=http://ads.test/b&o=p", {"browser http://ads.test/b 2"}},
        {"a=browser&u=http://ads.test/b&o=x", {"browser http://ads.test/b 1"}},
        {"a=video&u=http://ads.test/v", {"browser http://ads.test/v 1"}},
        {"a=expand", {"expand 1"}},
        {"a=expand&o=l", {"expand 3"}},
        {"a=webapp", {}},
        {"a=html&html=x", {}},
        {"a=call&u=tel:123", {"openApp tel:123"}},
        {"a=zzz&u=other://x", {"openApp other://x"}},
        {"u=other://y", {"openApp other://y"}},
        {"a=zzz", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        opener.calls.clear();
        opener.openNotification(openMessage(c.query));
        // Only the routing is compared here, so handovers to the system are dropped from the log.
        std::erase_if(opener.calls, [](const std::string& call) { return call.starts_with("system "); });
        EXPECT_EQ(opener.calls, c.calls);
        // openApp hands its URL over on a later run-loop turn. Running that turn now keeps the
        // entry out of the next case's log.
        driver.settle();
    }
    // A page of a megabyte is taken whole.
    opener.calls.clear();
    opener.openNotification(openMessage("a=webapp&html=" + bigPage + "&o=l"));
    EXPECT_EQ(opener.calls, std::vector<std::string>{"html 1048576 3"});
}

TEST_F(AdkOpenerTest, MailAddressesAreSplitAndBounded)
{
    std::string thousand;
    for (int i = 0; i < 1000; ++i)
        thousand += (i ? "," : "") + std::to_string(i) + "@c.test";
    struct Case {
        std::string url;
        std::string to;
        std::vector<std::string> cc;
        std::vector<std::string> bcc;
        std::string subject;
        std::string body;
    };
    std::vector<std::string> first50;
    for (int i = 0; i < 50; ++i)
        first50.push_back(std::to_string(i) + "@c.test");
    // Field names match in any letter case ("Subject", "BODY") and values are percent-decoded.
    const std::vector<Case> cases = {
        {"mailto:x@y?Subject=Hi&cc=a,b", "x@y", {"a", "b"}, {}, "Hi", ""},
        {"mailto:x@y", "x@y", {}, {}, "", ""},
        {"mailto:?BODY=Two%20words&bcc=z", "", {}, {"z"}, "", "Two words"},
        {"mailto:x@y?cc=" + thousand, "x@y", first50, {}, "", ""},
    };
    for (const Case& c : cases) {
        // The last URL runs to some ten thousand characters; its start is enough to identify the
        // case.
        SCOPED_TRACE(c.url.substr(0, 60));
        opener.composers.clear();
        opener.openEmailComposer(*Url::parse(c.url));
        // Must stop the test on failure, because front() on an empty vector is undefined.
        ASSERT_EQ(opener.composers.size(), 1u);
        const MailComposer& mail = *opener.composers.front();
        // The list holds one entry even when the URL names nobody: "mailto:?BODY=..." gives a
        // single empty string, not an empty list.
        EXPECT_EQ(mail.toRecipients(), std::vector<std::string>{c.to});
        EXPECT_EQ(mail.ccRecipients(), c.cc);
        EXPECT_EQ(mail.bccRecipients(), c.bcc);
        EXPECT_EQ(mail.subject(), c.subject);
        EXPECT_EQ(mail.body(), c.body);
    }
    // Nothing is opened without a screen to open it over, and text messages
    // cannot be written here.
    opener.composers.clear();
    // Runs while a controller is still set, so the missing composer is due to the sms URL itself
    // and not to the lack of a screen.
    opener.openSmsComposer(*Url::parse("sms:123?body=hi"));
    opener.setViewController(nullptr);
    opener.openEmailComposer(*Url::parse("mailto:x@y"));
    EXPECT_TRUE(opener.composers.empty());
    // The fields of an sms URL can still be parsed, although the opener shows nothing for one.
    const auto sms = adk::textMessageFields("sms:1,2?body=hi%21");
    EXPECT_EQ(sms.recipients, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(sms.body, "hi!");
}

// Leaving the application waits up to three times 0.3 s for trackings that
// run without background time; the application hears of it once.
TEST_F(AdkOpenerTest, LeavingWaitsForRunningTrackings)
{
    LoopbackServer server;
    Reply stalled = Reply::ok();
    // The server holds back its reply, which keeps the tracking active for the whole test.
    stalled.stallBeforeHead = true;
    server.on("GET", "/track", stalled);
    AdkClickTracker::setBackgroundTasksOfferedForTesting(false);
    AdkClickTracker tracker;
    tracker.trackURL(*Url::parse(server.url("/track")));
    // Without a running tracking the opener has nothing to wait for, and the timings below would
    // mean nothing.
    ASSERT_TRUE(AdkClickTracker::activeTrackings());

    // Restarts the clock so that the logged delay counts from the call to openApp.
    opener.start = now();
    opener.openApp(*Url::parse("store://app/1"));
    // Attempts fall at 0, 0.3, 0.6 and 0.9 s. The first three each wait 0.3 s; the fourth stops
    // waiting and hands the URL over at 0.9 s although the tracking still runs. The step to 1.2 s
    // would reveal a fifth attempt.
    for (int step = 0; step < 4; ++step)
        driver.advance(0.3);
    EXPECT_EQ(opener.calls,
        (std::vector<std::string>{"openApp store://app/1", "openApp store://app/1", "openApp store://app/1",
            "openApp store://app/1", "system store://app/1 after 0.9 s"}));
    // Told once, although openApp ran four times.
    EXPECT_EQ(leaves.leaves, 1);
    EXPECT_TRUE(opener.didOpenAnotherApplication());
    server.releaseStalls();
}

// An "open" of a web app with HTML and no URL shows that HTML.
TEST_F(AdkOpenerTest, AWebAppOfHTMLShowsThatPage)
{
    SKIP_WITHOUT_WEB_ENGINE();
    // Lets the real openWebAppWithHTML build and present a screen.
    opener.recordScreens = false;
    // <body style='margin:0;background:#6b1d2f'>web app</body>
    opener.openNotification(openMessage("a=webapp&o=p&html=%3Cbody%20style%3D%27margin%3A0%3Bbackground%3A%236b1d2f%27"
                                        "%3Eweb%20app%3C%2Fbody%3E"));
    driver.advance(1);
    auto* screen = dynamic_cast<AdkWebAppViewController*>(root->presentedViewController());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->supportedOrientations(), 2);
    EXPECT_EQ(screen->webView()->superview(), screen->view().get());
    // The page's background, #6b1d2f, as red, green and blue. With no margin the text sits in the
    // top left corner, so the pixel at (160, 240) shows plain background.
    const Rgba pageColour{0x6b, 0x1d, 0x2f, 255};
    EXPECT_EQ(pixelAt(*screenshotOfDrawnPage(driver, {160, 240}, pageColour), 160, 240), pageColour);
    EXPECT_EQ(screen->webView()->stringByEvaluatingJavaScriptFromString("document.body.textContent"), "web app");
    screen->relinquishScreen();
    driver.advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(AdkOpenerTest, ExpandingLiftsTheAdsWebViewOnlyOverTheApplication)
{
    SKIP_WITHOUT_WEB_ENGINE();
    auto banner = std::make_shared<AdkWebView>(Rect{0, 430, 320, 50});
    window().addSubview(banner);
    opener.setWebView(banner.get());
    opener.recordScreens = false;

    // First half: the controller to present from is itself a full-screen ad screen, so expanding
    // must present nothing and leave the banner in the window.
    auto screen = std::make_shared<AdkViewController>();
    screen->presentFromViewController(root.get());
    driver.advance(1);
    opener.setViewController(screen.get());
    opener.expandToWebAppWithSupportedOrientations(1);
    driver.advance(1);
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(banner->superview(), &window());
    // The ad screen has to go first, since the second half checks what the root controller
    // presents.
    screen->relinquishScreen();
    driver.advance(1);

    opener.setViewController(root.get());
    opener.expandToWebAppWithSupportedOrientations(3);
    driver.advance(1);
    auto* expanded = dynamic_cast<AdkWebAppViewController*>(root->presentedViewController());
    ASSERT_NE(expanded, nullptr);
    // The very same web view is lifted, not a new one with the same page.
    EXPECT_EQ(expanded->webView(), banner);
    EXPECT_EQ(expanded->supportedOrientations(), 3);
    expanded->relinquishScreen();
    driver.advance(1);
    // Closing the screen puts the banner back into the view it was taken from.
    EXPECT_EQ(banner->superview(), &window());
}

} // namespace
} // namespace os::test
