/*
 * Presents ad screens over a plain root controller, moves the driver's clock past the appearance
 * and dismissal steps, and compares what the application heard and how its status bar and idle
 * timer stand. Callbacks, notifications and log lines go into one list, so their order across the
 * three sources is checked too. Screens that get presented are held by the tests through weak
 * pointers, so an expired pointer shows that a screen has let go of itself.
 */
#include "clients/ads/AdkViewController.h"

#include "clients/ads/AdkDelegateManager.h"
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkStatistics.h"

#include "os/data/UserDefaults.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os::test {
namespace {

// Writes down what the application hears of full-screen ad screens, from
// the delegate manager and the default notification centre, in order.
struct ScreenEvents : AdkInterstitialDelegate, AdkLogChecker {
    std::vector<std::string> events;
    // Kept as long as the recorder, because the callbacks capture its `this`.
    std::vector<ObserverToken> observers;

    // Observes with a null object, so notifications from different screens land in the same list;
    // the nested test hears both the outer and the inner screen this way.
    ScreenEvents()
    {
        for (auto name : {AdkViewController::WillPresentFullScreenNotification,
                 AdkViewController::DidDismissFullScreenNotification}) {
            observers.push_back(NotificationCenter::defaultCenter().addObserver(
                std::string(name), nullptr, [this](const Notification& n) { events.push_back(n.name); }));
        }
        AdkMacros::setLogChecker(this);
    }
    // The log checker is set on the class, not on a screen, so it would outlive the recorder and
    // point at a destroyed object if it were not cleared here.
    ~ScreenEvents() override { AdkMacros::setLogChecker(nullptr); }
    void interstitialWillPresentScreen(AdkInterstitial*) override { events.push_back("willPresent"); }
    void interstitialWillDismissScreen(AdkInterstitial*) override { events.push_back("willDismiss"); }
    void interstitialDidDismissScreen(AdkInterstitial*) override { events.push_back("didDismiss"); }
    // The "log " prefix tells a developer log line apart from notification names and callbacks in
    // the shared list.
    void message(const std::string& text) override { events.push_back("log " + text); }
};

class StayingScreen : public AdkViewController {
public:
    bool shouldDismissOnAppClose() override { return false; }
};

class AdkViewControllerTest : public UiTest {
protected:
    void SetUp() override
    {
        root = std::make_shared<ViewController>();
        window().setRootViewController(root);
        // The delegate manager's callbacks reach the recorder through its interstitial delegate,
        // although no interstitial takes part in these tests.
        manager->setInterstitialDelegate(&events);
    }
    void TearDown() override
    {
        // Statistics and standard defaults are shared by the whole process, so they are dropped
        // here to keep one test's state out of the next.
        AdkStatistics::releaseSharedStatistics();
        UserDefaults::resetStandard();
    }
    // Gives back a weak pointer so that the test does not prolong the screen's life. The manager
    // is set before presenting, because the first screen reports to it while it is being
    // presented.
    template<class Screen = AdkViewController>
    std::weak_ptr<Screen> present(ViewController* from)
    {
        auto screen = std::make_shared<Screen>();
        screen->setDelegateManager(manager);
        screen->presentFromViewController(from);
        return screen; // the screen holds itself while presented
    }

    std::shared_ptr<ViewController> root;
    std::shared_ptr<AdkDelegateManager> manager = std::make_shared<AdkDelegateManager>();
    ScreenEvents events;
};

TEST_F(AdkViewControllerTest, PresentingWithoutAControllerLogsAndShowsNothing)
{
    auto screen = present(nullptr);
    // One second is longer than LateAppearanceDelay (0.6), so a late appearance step would have
    // shown up in the list by now.
    driver.advance(1);
    EXPECT_TRUE(screen.expired());
    EXPECT_EQ(events.events, std::vector<std::string>{"log No UIViewController supplied to the ad.  Cannot continue."});
    EXPECT_EQ(window().subviews().size(), 2u); // the root's view and the status bar
}

// Only the outer screen touches the status bar and the idle timer and sends
// the present and dismiss callbacks; what the application had set before
// comes back.
TEST_F(AdkViewControllerTest, OnlyTheOuterScreenCoversTheApplication)
{
    struct Case {
        bool statusBarHidden;
        bool idleTimerDisabled;
    };
    // With both settings off, closing must switch them back off; with both on, closing must leave
    // them on. One case alone could not tell restoring from plain resetting.
    for (Case c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.statusBarHidden);
        events.events.clear();
        application.setStatusBarHidden(c.statusBarHidden);
        application.setIdleTimerDisabled(c.idleTimerDisabled);

        auto outer = present(root.get());
        // Checked before the clock moves: the presentation is still under way, and the view takes
        // no touches until it has appeared.
        EXPECT_TRUE(outer.lock()->isInteractingWithParent());
        EXPECT_FALSE(outer.lock()->view()->isUserInteractionEnabled());
        // 0.7 is just past LateAppearanceDelay (0.6), so the appearance steps have run even if the
        // presentation did not report them.
        driver.advance(0.7);
        EXPECT_TRUE(outer.lock()->hasAppeared());
        EXPECT_TRUE(outer.lock()->view()->isUserInteractionEnabled());
        EXPECT_FALSE(outer.lock()->isInteractingWithParent());
        EXPECT_TRUE(application.isStatusBarHidden());
        EXPECT_TRUE(application.isIdleTimerDisabled());

        // A browser opened from the outer screen.
        application.setStatusBarHidden(false);
        // The bar was shown by hand just before, so an inner screen that hid it would be caught by
        // the check below.
        auto inner = present(outer.lock().get());
        driver.advance(0.7);
        EXPECT_EQ(root->presentedViewController(), outer.lock().get());
        EXPECT_EQ(outer.lock()->presentedViewController(), inner.lock().get());
        EXPECT_FALSE(application.isStatusBarHidden());
        inner.lock()->relinquishScreen();
        driver.advance(0.7);
        EXPECT_TRUE(inner.expired());
        EXPECT_FALSE(application.isStatusBarHidden());
        EXPECT_TRUE(application.isIdleTimerDisabled());
        // Hides the bar again, so that in the first case the shown bar at the end can come only
        // from the outer screen's closing.
        application.setStatusBarHidden(true);

        outer.lock()->relinquishScreen();
        driver.advance(0.7);
        EXPECT_TRUE(outer.expired());
        EXPECT_EQ(root->presentedViewController(), nullptr);
        EXPECT_EQ(application.isStatusBarHidden(), c.statusBarHidden);
        EXPECT_EQ(application.isIdleTimerDisabled(), c.idleTimerDisabled);
        // The inner screen adds just its two notifications in the middle. For the outer one, the
        // notification comes before willPresent on the way in, and between willDismiss and
        // didDismiss on the way out.
        EXPECT_EQ(events.events,
            (std::vector<std::string>{"kAdModalViewControllerWillPresentFullScreen", "willPresent",
                "kAdModalViewControllerWillPresentFullScreen", "kAdModalViewControllerDidDismissFullScreen",
                "willDismiss", "kAdModalViewControllerDidDismissFullScreen", "didDismiss"}));
    }
}

TEST_F(AdkViewControllerTest, RestoringTheWindowClosesTheScreenUnlessItStays)
{
    auto closing = present(root.get());
    driver.advance(1);
    driver.setInBackground(true);
    driver.setInBackground(false);
    ASSERT_FALSE(closing.expired()); // dismissed on the next turn
    EXPECT_TRUE(closing.lock()->hasAppeared());
    driver.advance(1);
    EXPECT_TRUE(closing.expired());
    EXPECT_EQ(root->presentedViewController(), nullptr);

    auto staying = present<StayingScreen>(root.get());
    driver.advance(1);
    // Shown while the screen is up, so the check after the return proves that the bar was hidden
    // again.
    application.setStatusBarHidden(false);
    driver.setInBackground(true);
    driver.setInBackground(false);
    driver.advance(1);
    ASSERT_FALSE(staying.expired());
    EXPECT_EQ(root->presentedViewController(), staying.lock().get());
    EXPECT_TRUE(application.isStatusBarHidden());
    // A screen that stays still holds itself, so it has to be closed explicitly to be freed.
    staying.lock()->relinquishScreen();
    driver.advance(1);
    EXPECT_TRUE(staying.expired());
}

TEST_F(AdkViewControllerTest, OrientationCodesLimitRotation)
{
    EXPECT_EQ(AdkViewController::orientationFromString("any"), 1);
    EXPECT_EQ(AdkViewController::orientationFromString("portrait"), 2);
    EXPECT_EQ(AdkViewController::orientationFromString("landscape"), 3);
    // Matching is case-sensitive. Unknown text gives 0, which setSupportedOrientations() ignores,
    // so it leaves an earlier limit in force.
    EXPECT_EQ(AdkViewController::orientationFromString("Landscape"), 0);
    EXPECT_EQ(AdkViewController::orientationFromString(""), 0);

    using O = InterfaceOrientation;
    struct Case {
        int code;
        std::vector<O> allowed;
    };
    const std::vector<O> all{O::Portrait, O::PortraitUpsideDown, O::LandscapeLeft, O::LandscapeRight};
    // A screen on the stack will do here because it is never presented and so never has to hold
    // itself.
    AdkViewController screen;
    EXPECT_EQ(screen.supportedOrientations(), 1);
    // Code 2 leaves out PortraitUpsideDown, so just one of the four orientations passes; code 3
    // lets both landscape ones through.
    for (const Case& c : {Case{1, all}, Case{2, {O::Portrait}}, Case{3, {O::LandscapeLeft, O::LandscapeRight}}}) {
        screen.setSupportedOrientations(c.code);
        screen.setSupportedOrientations(0); // ignored
        EXPECT_EQ(screen.supportedOrientations(), c.code);
        for (O orientation : all) {
            bool expected = std::find(c.allowed.begin(), c.allowed.end(), orientation) != c.allowed.end();
            EXPECT_EQ(screen.shouldAutorotateToInterfaceOrientation(orientation), expected)
                << c.code << " " << int(orientation);
        }
    }
}

} // namespace
} // namespace os::test
