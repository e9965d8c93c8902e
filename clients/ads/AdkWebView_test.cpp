/*
 * Drives an ad web view of banner size through real page loads, touches and taps, and checks what
 * the page, the delegate and the screen show for it. The fixture puts the view in the test window
 * and serves its pages from a loopback server, so a test registers its replies first, then loads,
 * then runs the main run loop until a condition holds. Results come back by several paths: script
 * evaluated in the page, notifications posted for the view, the list of opened addresses, and
 * screenshots. A load counts as finished once the observer added in the set-up has raised the
 * shared flag.
 */
#include "clients/ads/AdkWebView.h"

#include "clients/ads/AdkIdentifierUtilities.h"
#include "clients/ads/AdkNotificationCenter.h"
#include "clients/ads/AdkRequest.h"
#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkWebViewDelegate.h"
#include "clients/ads/ad_page_test_support.h"

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/services/Pasteboard.h"
#include "os/ui/AlertView.h"
#include "os/web/web_test_support.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace os::test {
namespace {

using test_support::Reply;

Reply html(std::string body)
{
    return Reply::text(200, std::move(body), "text/html");
}

// An ad web view of a banner's size in the window, with the ad client's
// delegate and an opener that writes down what it is asked.
class AdkWebViewTest : public UiTest {
protected:
    // The bottom edge is at 430 + 50 = 480, the foot of a 320 by 480 screen. Touches and pixel
    // samples below are worked out from this origin.
    const Rect BannerFrame{0, 430, 320, 50};

    void SetUp() override
    {
        // A skip here leaves adView null, and TearDown still runs, so it has to cope with a null
        // view.
        SKIP_WITHOUT_WEB_ENGINE();
        adView = std::make_shared<AdkWebView>(BannerFrame);
        adView->setDelegate(&delegate);
        window().addSubview(adView);
        finishToken = AdkNotificationCenter::defaultCenter().addObserver("webViewDidFinishLoad",
            static_cast<WebView*>(adView.get()), [&](const Notification&) { pageFinished = true; });
    }
    void TearDown() override
    {
        // The view is also null after a test that has dropped it itself. Otherwise the delegate is
        // detached before the members start to go.
        if (adView)
            adView->setDelegate(nullptr);
        // The statistics and the standard defaults are reached through static calls and are not
        // members of the fixture, so they are reset by hand to keep one test's state out of the
        // next.
        AdkStatistics::releaseSharedStatistics();
        UserDefaults::resetStandard();
    }

    // Turns the main run loop until `done` returns true or the time is up, and returns which it
    // was. Callers assert on the result, since a timeout is otherwise silent.
    bool waitFor(const std::function<bool()>& done, double seconds = 30)
    {
        return RunLoop::main()->runUntilCondition(done, seconds);
    }
    // Loads the server's `path` and waits for the first page to finish.
    bool loadAndWait(const std::string& path)
    {
        // Cleared before the request, or the finish of an earlier page would end the wait at once.
        pageFinished = false;
        adView->loadRequest(UrlRequest(*Url::parse(server.url(path))));
        return waitFor([&] { return pageFinished; });
    }
    // Results come back as text, so numbers are compared as strings such as "0".
    std::string script(std::string_view text) { return adView->stringByEvaluatingJavaScriptFromString(text); }
    // The alert on the screen, if any.
    AlertView* shownAlert()
    {
        // Looks only at the window's direct subviews and passes over an alert that is still there
        // but no longer visible. The pointer is borrowed from the window.
        for (const auto& view : window().subviews())
            if (auto* alert = dynamic_cast<AlertView*>(view.get()); alert && alert->isVisible())
                return alert;
        return nullptr;
    }
    // One finger down at `start`, moved by each leg's horizontal distance in
    // steps of 2 points (the step numbered `upStep` also 6 points up), lifted.
    void swipe(std::vector<double> legs, std::optional<int> upStep = std::nullopt, bool twoFingers = false)
    {
        // Starts at (100, 455), halfway down the banner. The optional second finger stays 10
        // points lower, at 465, which is still inside the view.
        Point at{100, BannerFrame.origin.y + 25};
        std::vector<Window::TouchInput> began{{0, TouchPhase::Began, at}};
        if (twoFingers)
            began.push_back({1, TouchPhase::Began, {at.x, at.y + 10}});
        window().sendTouches(began);
        // Counts moves across the legs without starting again: with legs of 20, -20, 20 and -5 the
        // steps are 0 to 9, 10 to 19, 20 to 29 and 30 to 32.
        int step = 0;
        for (double leg : legs) {
            for (double left = std::fabs(leg); left > 0; left -= 2, ++step) {
                // The last move of a leg is cut to what is left, so a leg of -5 moves by -2, -2
                // and -1 and ends exactly where it should.
                at.x += std::copysign(std::min(2.0, left), leg);
                if (upStep && step == *upStep)
                    at.y -= 6;
                // `at` keeps the 6 points taken off its height, so the moves after `upStep` stay
                // on the raised line and only that one step has a vertical part.
                std::vector<Window::TouchInput> moved{{0, TouchPhase::Moved, at}};
                if (twoFingers)
                    moved.push_back({1, TouchPhase::Moved, {at.x, at.y + 10}});
                window().sendTouches(moved);
            }
        }
        std::vector<Window::TouchInput> ended{{0, TouchPhase::Ended, at}};
        if (twoFingers)
            ended.push_back({1, TouchPhase::Ended, {at.x, at.y + 10}});
        window().sendTouches(ended);
        driver.settle();
    }

    // Members are destroyed in reverse order, so this one outlives the server, the delegate and
    // the view.
    TemporaryHome home;
    test_support::LoopbackServer server;
    // The delegate's opener is built on this list, so the list is declared ahead of the delegate
    // and outlives it.
    std::vector<std::string> opened;
    AdkWebViewDelegate delegate{std::make_unique<ads_test::RecordingOpener>(opened)};
    // Declared after the delegate, so this reference is released while the delegate still exists.
    // The window holds the view too.
    std::shared_ptr<AdkWebView> adView;
    // Set when the view's first page finishes loading.
    bool pageFinished = false;
    ObserverToken finishToken;
};

TEST_F(AdkWebViewTest, OrientationIsToldOncePerChange)
{
    server.on("GET", "/ad",
        html("<script>var changes = 0; addEventListener('orientationchange', function() { "
             "changes++; });</script><p>ad</p>"));
    ASSERT_TRUE(loadAndWait("/ad"));
    // A finished load tells the page the screen's orientation.
    EXPECT_EQ(script("changes + ' ' + window.orientation"), "1 0");
    // The repeated call must not fire a second event: the count goes from 1 to 2, not to 3.
    adView->forceRotateToOrientation(3);
    adView->forceRotateToOrientation(3);
    EXPECT_EQ(script("changes + ' ' + window.orientation"), "2 90");
    adView->forceRotateToOrientation(4);
    // The value 7 changes nothing: the count of 3 and the angle of -90 both come from the call
    // with 4.
    adView->forceRotateToOrientation(7);
    EXPECT_EQ(script("changes + ' ' + window.orientation"), "3 -90");
}

TEST_F(AdkWebViewTest, AViewGoesWhileItsPageNeverFinishes)
{
    test_support::Reply stalled = test_support::Reply::ok();
    stalled.stallBeforeHead = true;
    server.on("GET", "/ad", stalled);
    adView->loadRequest(UrlRequest(*Url::parse(server.url("/ad"))));
    // Waits until the request has reached the server, so that the view is dropped with a load
    // really under way.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 1; }));
    std::weak_ptr<AdkWebView> weak = adView;
    // The window and the fixture both own the view. With both references gone, an unexpired weak
    // pointer would mean that the pending load keeps it alive.
    adView->removeFromSuperview();
    adView.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(delegate.hasLoadedAtLeastOnce());
    server.releaseStalls();
}

TEST_F(AdkWebViewTest, SdkEventsReachOnlyAFinishedPage)
{
    // The page's answer function is defined before an image the server
    // holds back, so the page runs its script and stays loading.
    server.on("GET", "/ad",
        html("<script>var events = []; function ADK_ReceiveMessage(name, info) { "
             "events.push([name, info.version, info.device].join(' ')); }</script><img src='/held.png'>"));
    Reply held = Reply::ok();
    held.stallBeforeHead = true;
    server.on("GET", "/held.png", held);
    adView->loadRequest(UrlRequest(*Url::parse(server.url("/ad"))));
    // The two requests are the page and its image. The function is then polled for separately,
    // because a request count does not show that the script has run.
    ASSERT_TRUE(waitFor([&] { return server.requestCount() == 2; }));
    ASSERT_TRUE(waitFor([&] { return script("typeof ADK_ReceiveMessage") == "function"; }));
    ASSERT_TRUE(adView->isLoading());

    // Sent while loading: dropped, not kept for later.
    adView->notifyOfSdkEvent("onhide");
    // The engine asks again for an image whose connection closed unanswered:
    // the second request is answered.
    server.on("GET", "/held.png", Reply::text(404, "none"));
    // Even a 404 for the image settles it, and the page can finish loading.
    server.releaseStalls();
    ASSERT_TRUE(waitFor([&] { return pageFinished; }));
    EXPECT_EQ(script("events.length"), "0");

    // Sent to the finished page: answered at once.
    adView->notifyOfSdkEvent("onshow");
    // The page joins name, version and device with spaces. A second event would add a "|" and fail
    // the comparison.
    EXPECT_EQ(script("events.join('|')"),
        "onshow " + AdkRequest::sdkVersion() + " " + AdkIdentifierUtilities::sharedInstance().deviceSubmodel());
}

// Texts go into the page's script as text, line and paragraph separators
// (U+2028, U+2029) and quotes included.
TEST_F(AdkWebViewTest, SeparatorsReachThePageAsText)
{
    // The page stores what it got percent-encoded, and the test decodes it only when reading it
    // back.
    server.on("GET", "/ad",
        html("<script>var got = []; function ADK_ReceiveMessage(name, info) { "
             "got.push(encodeURIComponent(name + '|' + (info ? info.text : ''))); }</script>"));
    ASSERT_TRUE(loadAndWait("/ad"));
    // Serves as both name and info, hence the doubled expectation. It also holds a quote and one
    // backslash before "d": unescaped in a script string, "\d" would lose its backslash.
    const std::string text = "a\u2028b\u2029c'\\d";
    Dictionary info{{"text", text}};
    // No raw separator in the script itself (an engine before ES2019 ends
    // the line there, inside the string).
    const std::string command = AdkNotificationCenter::jsNotificationScript(text, &info);
    EXPECT_EQ(command.find("\u2028"), std::string::npos) << command;
    EXPECT_EQ(command.find("\u2029"), std::string::npos) << command;
    AdkNotificationCenter::defaultCenter().postJSNotification(text, &info, *adView);
    EXPECT_EQ(script("decodeURIComponent(got.join(''))"), text + "|" + text);
}

TEST_F(AdkWebViewTest, ZigZagSwipeShowsTheCreativeInfo)
{
    struct Case {
        const char* what;
        std::vector<double> legs;
        std::optional<int> upStep;
        bool twoFingers;
        bool recognized;
    };
    // Only the first row may raise the alert, and the others each change one thing about it. Step
    // 15 falls in the second leg, so the upward move comes in the middle of the gesture.
    const Case cases[] = {
        {"right, left, right, left", {20, -20, 20, -5}, std::nullopt, false, true},
        {"a third leg of 14 points", {20, -20, 14, -5}, std::nullopt, false, false},
        {"a move 6 points up", {20, -20, 20, -5}, 15, false, false},
        {"two fingers", {20, -20, 20, -5}, std::nullopt, true, false},
        {"starting to the left", {-20, 20, -20, 5}, std::nullopt, false, false},
        {"lifted before the fourth leg", {20, -20, 20}, std::nullopt, false, false},
    };
    server.on("GET", "/ad", html("<body style='margin:0;background:rgb(40,90,200)'>"));
    ASSERT_TRUE(loadAndWait("/ad"));
    int y = static_cast<int>(BannerFrame.origin.y);
    // A finished load does not mean a painted one, so the test waits for the page's colour at the
    // middle of the banner before it touches anything.
    ASSERT_TRUE(waitFor([&] { return pixelAt(*driver.screenshot(), 160, y + 25) == Rgba{40, 90, 200, 255}; }));
    for (const Case& c : cases) {
        swipe(c.legs, c.upStep, c.twoFingers);
        AlertView* alert = shownAlert();
        EXPECT_EQ(alert != nullptr, c.recognized) << c.what;
        if (!alert)
            continue;
        EXPECT_EQ(alert->title(), "Creative Info");
        EXPECT_EQ(alert->message(), "Creative information is not available");
        EXPECT_EQ(alert->numberOfButtons(), 1);
        // Pressing the button also clears the screen for the next row, which may expect no alert.
        EXPECT_TRUE(driver.pressAlertButton(0));
    }

    adView->setAdDebugDialog("creative 42\nline item 7");
    swipe({20, -20, 20, -5});
    ASSERT_NE(shownAlert(), nullptr);
    EXPECT_EQ(shownAlert()->buttonTitleAtIndex(1), "Copy");
    // Lets the alert's fade run out, so that the golden image is compared with a fully drawn
    // alert.
    driver.advance(AlertView::FadeDuration * 2);
    EXPECT_TRUE(matchesGolden(*steadyScreenshot(driver), "ad_creative_info.png", 24, "clients/ads/testdata"));
    EXPECT_TRUE(driver.pressAlertButton(1));
    EXPECT_EQ(Pasteboard::general()->string(), "creative 42\nline item 7");

    // The dialog text is still set here, so it is the switch alone that silences the gesture.
    adView->setShowDebug(false);
    swipe({20, -20, 20, -5});
    EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(AdkWebViewTest, AdPageInABannerView)
{
    server.on("GET", "/ad", html(R"(<body style='margin:0;background:#1d2a44;font:15px DejaVu Sans;color:#f2f2f2'>
        <div style='position:absolute;left:6px;top:7px;width:36px;height:36px;background:rgb(230,120,20)'></div>
        <p style='position:absolute;left:52px;top:0;margin:0;line-height:50px'>Vesperine test ad</p>)"));
    ASSERT_TRUE(loadAndWait("/ad"));
    int y = static_cast<int>(BannerFrame.origin.y);
    // The point (20, 25) of the view lies in the orange square, which covers 6 to 42 across and 7
    // to 43 down.
    ASSERT_TRUE(waitFor([&] { return pixelAt(*driver.screenshot(), 20, y + 25) == Rgba{230, 120, 20, 255}; }));
    auto shot = steadyScreenshot(driver);
    // Samples two points on either side of the view's top edge at 430: page background at 432,
    // black window at 428.
    EXPECT_EQ(pixelAt(*shot, 300, y + 2), (Rgba{0x1d, 0x2a, 0x44, 255}));
    EXPECT_EQ(pixelAt(*shot, 300, y - 2), (Rgba{0, 0, 0, 255})) << "the page stays in its view";
    EXPECT_TRUE(matchesGolden(*shot, "ad_page_banner.png", 24, "clients/ads/testdata"));
}

TEST_F(AdkWebViewTest, PlacementIsLiftedAndRestored)
{
    auto screen = std::make_shared<View>(Rect{0, 0, 320, 480});
    window().addSubview(screen);
    // Must come before the moves below, as it records the superview, frame and delegate that
    // restoreState puts back.
    adView->saveState();
    AdkWebViewDelegate other{std::make_unique<ads_test::RecordingOpener>(opened)};
    screen->addSubview(adView);
    adView->setFrame({0, 0, 320, 480});
    adView->setDelegate(&other);

    adView->restoreState();
    EXPECT_EQ(adView->superview(), &window());
    EXPECT_EQ(adView->frame(), BannerFrame);
    EXPECT_EQ(adView->delegate(), &delegate);
    EXPECT_FALSE(adView->hasSavedState());
    // Nothing saved: nothing moves.
    screen->addSubview(adView);
    // The first restore used up the saved state, so this one leaves the view in `screen`.
    adView->restoreState();
    EXPECT_EQ(adView->superview(), screen.get());
}

TEST_F(AdkWebViewTest, PagesOpenNothingOnTheirOwn)
{
    std::vector<Dictionary> actions;
    ObserverToken token =
        AdkNotificationCenter::defaultCenter().addObserver("didReceiveWebAction", static_cast<WebView*>(adView.get()),
            [&](const Notification& n) { actions.push_back(n.userInfo.asDictionary()); });
    // The page follows a mail link by itself once loaded.
    server.on("GET", "/ad", html(R"(<body style='margin:0' onload='setTimeout(sendMail, 0)'>
        <a href='#more' style='display:block;height:25px'>more</a>
        <a href='tel:1' style='display:block;height:25px'>call</a>
        <script>var answer = ''; function ADK_ReceiveMessage(name, info) { answer = name + ' ' + JSON.stringify(info); }
        function sendMail() { location.href = 'mailto:a@ad.test'; }</script>)"));
    ASSERT_TRUE(loadAndWait("/ad"));
    // Two notifications have arrived by now, and the later one is the mail link. It is reported
    // although nothing is opened for it.
    ASSERT_TRUE(waitFor([&] { return actions.size() == 2; }));
    EXPECT_EQ(actions.back(), (Dictionary{{"u", "mailto:a@ad.test"}}));
    EXPECT_TRUE(opened.empty()) << "no composer without a finger";

    // A jump inside the page is refused and posts nothing; a tapped
    // telephone link goes to the system.
    driver.tap({100, BannerFrame.origin.y + 12});
    driver.settle();
    driver.tap({100, BannerFrame.origin.y + 37});
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"app tel:1"});
    // Two from before plus the telephone link, which shows that the tap on "more" added none.
    EXPECT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions.back(), (Dictionary{{"u", "tel:1"}}));

    // The reply maps each address in the comma-separated list to whether it can be opened. It
    // reaches the page through its ADK_ReceiveMessage.
    script("location.href = 'amsg://h/canOpenURLs?urls=http://a,zz://b'");
    ASSERT_TRUE(waitFor([&] { return !script("answer").empty(); }));
    EXPECT_EQ(script("answer"), R"(openableURLs {"http://a":true,"zz://b":false})");
}

// The ad page speaks to the client; a frame of another origin inside it
// does not: its "log", "open" and "close" never reach the delegate.
TEST_F(AdkWebViewTest, OnlyThePageItselfReachesTheBridge)
{
    std::vector<Dictionary> actions;
    ObserverToken token = AdkNotificationCenter::defaultCenter().addObserver(
        "didReceiveWebAction", static_cast<WebView*>(adView.get()), [&](const Notification& n) {
            // Keeps only notifications that name an action under "a". A plain link, like the mail
            // link in the test above, carries just "u".
            if (n.userInfo.asDictionary().get("a"))
                actions.push_back(n.userInfo.asDictionary());
        });
    // Loading the address in a new child frame sends a message without navigating the sending page
    // away. Both pages use this helper.
    const std::string send = "<script>function send(url) { var f = document.createElement('iframe'); f.src = url; "
                             "document.body.appendChild(f); }</script><body style='margin:0'>";
    test_support::LoopbackServer thirdParty;
    // The frame tries its messages first and asks for "/done" 300 ms later, so that request tells
    // the test that the attempts have been made.
    thirdParty.on("GET", "/frame",
        html(send +
            "<script>send('amsg://x/log?string=third%20party'); send('amsg://x/close');"
            "send('amsg://x/open?a=browser&u=http%3A%2F%2Fthird.test%2F'); location = 'adhub://closecanvas';"
            "setTimeout(function () { new Image().src = '/done'; }, 300);</script>"));
    thirdParty.on("GET", "/done", Reply::ok());
    std::string frame = thirdParty.url("/frame");
    frame.replace(frame.find("127.0.0.1"), 9, "localhost");
    server.on("GET", "/ad",
        html(send + "<iframe src='" + frame + "'></iframe><script>send('amsg://ad/log?string=ad');</script>"));
    os::LogCapture log;
    ASSERT_TRUE(loadAndWait("/ad"));
    ASSERT_TRUE(waitFor([&] { return thirdParty.requestCount() == 2; }));
    // The condition is never true, so this simply runs the loop for one second and gives a late
    // message time to show up before its absence is checked.
    waitFor([] { return false; }, 1);
    EXPECT_EQ(actions, (std::vector<Dictionary>{{{"u", "amsg://ad/log?string=ad"}, {"a", "log"}}}));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(log.contains("third party"));
}

}
}
