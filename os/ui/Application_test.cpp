/*
 * Checks the application's life cycle and status bar through what the delegate and the
 * notification observers receive. Both write into one list, so a single comparison covers the
 * messages and their order. Each test makes the virtual clock first, then the application, then
 * the driver built on it, and C++ destroys them in reverse, so the clock outlasts the other two.
 * The constructor asserts that no other application exists, so a test must let its own go before
 * the next one starts.
 */
#include "os/ui/Application.h"

#include "os/core/NotificationCenter.h"
#include "os/core/application_notifications.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

struct Recorder : ApplicationDelegate {
    std::vector<std::string> events;
    void applicationDidFinishLaunching(Application&) override { events.push_back("launched"); }
    void applicationDidBecomeActive(Application&) override { events.push_back("active"); }
    void applicationWillResignActive(Application&) override { events.push_back("resign"); }
    void applicationWillTerminate(Application&) override { events.push_back("terminate"); }
    bool applicationHandleOpenURL(Application&, const Url* url) override
    {
        events.push_back(url ? "url " + url->string() : "no url");
        // Answering differently for a URL and for null lets the test see that the delegate's
        // answer travels back to the caller.
        return url != nullptr;
    }
};

TEST(ApplicationTest, LaunchActivityUrlsAndTerminationReachTheDelegateInOrder)
{
    VirtualClockScope time;
    auto recorder = std::make_shared<Recorder>();
    // Clients that follow the application by themselves hear the same
    // changes as notifications, right after the delegate.
    std::vector<ObserverToken> observers;
    for (auto name : {ApplicationDidFinishLaunchingNotification, ApplicationDidBecomeActiveNotification,
             ApplicationWillResignActiveNotification, ApplicationWillTerminateNotification}) {
        // The observers append to the recorder's own list; a separate list could not show that
        // each notification follows its delegate call.
        observers.push_back(NotificationCenter::defaultCenter().addObserver(
            std::string(name), nullptr, [&](const Notification& n) { recorder->events.push_back(n.name); }));
    }
    Application application(recorder);
    EXPECT_EQ(&Application::shared(), &application);
    Driver driver(application);
    application.launch();
    application.launch(); // once only
    driver.setActive(false);
    driver.setActive(false); // no change, no message
    driver.setActive(true);
    EXPECT_TRUE(driver.openURL("vesperine://open"));
    EXPECT_FALSE(application.handleOpenURL(nullptr));
    // The application is active at this point, so terminate first resigns activity and then
    // announces the end. It has to be in that order, because setActive does nothing once
    // termination has begun.
    application.terminate();
    EXPECT_TRUE(application.isTerminating());
    EXPECT_EQ(recorder->events,
        (std::vector<std::string>{"launched", "ApplicationDidFinishLaunchingNotification", "active",
            "ApplicationDidBecomeActiveNotification", "resign", "ApplicationWillResignActiveNotification", "active",
            "ApplicationDidBecomeActiveNotification", "url vesperine://open", "no url", "resign",
            "ApplicationWillResignActiveNotification", "terminate", "ApplicationWillTerminateNotification"}));
}

TEST(ApplicationTest, MinimisingGoesToTheBackgroundAndRestoringComesBack)
{
    VirtualClockScope time;
    auto recorder = std::make_shared<Recorder>();
    std::vector<ObserverToken> observers;
    // Only the two background notifications are observed, as the delegate has no message for them.
    // The activity changes therefore appear once each, from the delegate.
    for (auto name : {ApplicationDidEnterBackgroundNotification, ApplicationWillEnterForegroundNotification}) {
        observers.push_back(NotificationCenter::defaultCenter().addObserver(
            std::string(name), nullptr, [&](const Notification& n) { recorder->events.push_back(n.name); }));
    }
    Application application(recorder);
    Driver driver(application);
    application.launch();
    // Going to the background resigns activity first, so "resign" is recorded before the
    // background notification.
    driver.setInBackground(true);
    EXPECT_TRUE(application.isInBackground());
    EXPECT_FALSE(application.isActive());
    driver.setInBackground(true); // no change, no message
    driver.setActive(true);       // focus alone does not bring it back
    // Makes the application inactive again before it is restored. Otherwise the activation on the
    // way back would be no change, and the final "active" would be absent from the list.
    driver.setActive(false);
    EXPECT_TRUE(application.isInBackground());
    driver.setInBackground(false);
    EXPECT_FALSE(application.isInBackground());
    EXPECT_TRUE(application.isActive());
    EXPECT_EQ(recorder->events,
        (std::vector<std::string>{"launched", "active", "resign", "ApplicationDidEnterBackgroundNotification", "active",
            "resign", "ApplicationWillEnterForegroundNotification", "active"}));
}

TEST(ApplicationTest, TheStatusBarStartsHiddenAndSlidesInAndOut)
{
    VirtualClockScope time;
    // A null delegate is allowed: the application checks for one before each message.
    Application application(nullptr);
    Driver driver(application);
    application.window().makeKeyAndVisible();
    EXPECT_TRUE(application.isStatusBarHidden());
    // The application's answer comes from the bar's own setting, while this asks the view itself,
    // so the two are checked separately.
    EXPECT_TRUE(application.window().statusBar().isHidden());
    application.setStatusBarStyle(StatusBarStyle::BlackTranslucent);
    application.setStatusBarHidden(false, StatusBarAnimation::Slide);
    driver.advance(0.35);
    EXPECT_FALSE(application.window().statusBar().isHidden());
    // A y of 0 means the slide has finished with the bar in its place at the top.
    EXPECT_EQ(application.window().statusBar().presentationFrame().y(), 0);
    // The status bar stays above views added later.
    application.window().addSubview(std::make_shared<View>(screenBounds()));
    // The last subview is the frontmost, so the new full-screen view must have gone in beneath the
    // bar although it was added later.
    EXPECT_EQ(application.window().subviews().back().get(), &application.window().statusBar());
    application.setStatusBarHidden(true, StatusBarAnimation::Slide);
    // The view's hidden state is read only after time has passed, since the bar has to stay
    // visible while it slides out.
    driver.advance(0.35);
    EXPECT_TRUE(application.window().statusBar().isHidden());
}

} // namespace
} // namespace os
