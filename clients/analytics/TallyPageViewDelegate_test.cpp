#include "clients/analytics/TallyPageViewDelegate.h"

#include "clients/analytics/TallyUtil.h"
#include "clients/analytics/tally_test_fixture.h"
#include "os/core/log.h"
#include "os/ui/ViewController.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace tally_test {
namespace {

// Container controllers as a screen of the application would make them.
class Navigation : public os::ViewController, public os::NavigationContainer {
public:
    os::NavigationControllerDelegate* navigationDelegate() const override { return m_delegate; }
    void setNavigationDelegate(os::NavigationControllerDelegate* delegate) override { m_delegate = delegate; }
    // Shows `screen` as the navigation controller does: will, then did.
    void show(os::ViewController& screen)
    {
        // The delegate is looked up anew before each message, so a controller without one shows
        // the screen silently.
        if (m_delegate)
            m_delegate->navigationControllerWillShowViewController(*this, screen, true);
        if (m_delegate)
            m_delegate->navigationControllerDidShowViewController(*this, screen, true);
    }

private:
    os::NavigationControllerDelegate* m_delegate = nullptr;
};

class Tabs : public os::ViewController, public os::TabBarContainer {
public:
    os::TabBarControllerDelegate* tabBarDelegate() const override { return m_delegate; }
    void setTabBarDelegate(os::TabBarControllerDelegate* delegate) override { m_delegate = delegate; }
    // Selects `screen` unless the delegate says no; whether it was selected.
    bool select(os::ViewController& screen)
    {
        // An empty answer counts as yes; only an explicit false stops the selection, and then no
        // "did select" follows.
        if (m_delegate && !m_delegate->tabBarControllerShouldSelectViewController(*this, screen).value_or(true))
            return false;
        if (m_delegate)
            m_delegate->tabBarControllerDidSelectViewController(*this, screen);
        return true;
    }

private:
    os::TabBarControllerDelegate* m_delegate = nullptr;
};

// The application's own delegate.
struct AppDelegate : os::NavigationControllerDelegate, os::TabBarControllerDelegate {
    std::vector<std::string> heard;
    // Empty means the application gives no answer, which is different from refusing with false.
    std::optional<bool> allowTabs;
    // The throw comes after the message is noted, so a failing call still shows up in `heard`.
    bool throwOnShow = false;

    void navigationControllerWillShowViewController(os::NavigationContainer&, os::ViewController&, bool) override
    {
        heard.push_back("will show");
    }
    void navigationControllerDidShowViewController(os::NavigationContainer&, os::ViewController&, bool) override
    {
        heard.push_back("did show");
        if (throwOnShow)
            throw std::runtime_error("delegate failed");
    }
    std::optional<bool> tabBarControllerShouldSelectViewController(os::TabBarContainer&, os::ViewController&) override
    {
        heard.push_back("should select");
        return allowTabs;
    }
    void tabBarControllerDidSelectViewController(os::TabBarContainer&, os::ViewController&) override
    {
        heard.push_back("did select");
    }
};

using TallyPageViews = TallyTest;

TEST_F(TallyPageViews, ScreenChangesCountAndReachTheApplicationsDelegate)
{
    // The session has to exist before the proxy, which counts for the session current when it is
    // installed.
    auto session = makeCurrentSession();
    auto navigation = std::make_shared<Navigation>();
    AppDelegate own;
    // The application's delegate goes in first: the proxy passes messages to the delegate it
    // finds, and setting one later would replace the proxy.
    navigation->setNavigationDelegate(&own);
    auto proxy = TallyAnalytics::logAllPageViews(*navigation);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(navigation->navigationDelegate(), proxy.get());

    auto screen = std::make_shared<os::ViewController>();
    navigation->show(*screen);
    EXPECT_EQ(own.heard, (std::vector<std::string>{"will show", "did show"}));
    EXPECT_EQ(session->pageViewCount(), 1);
    // Only 0.2 s after the counted view, the next change adds nothing.
    clock.advance(0.2);
    navigation->show(*screen);
    EXPECT_EQ(session->pageViewCount(), 1);
    // Now 0.7 s after the last counted view and 0.5 s after the uncounted one, a change counts
    // again.
    clock.advance(0.5);
    navigation->show(*screen);
    EXPECT_EQ(session->pageViewCount(), 2);

    // The delegate's exception is reported, and that change is not counted.
    own.throwOnShow = true;
    // A full second passes, so a short gap cannot be the reason why the count stays at 2.
    clock.advance(1);
    TallyUtil::setDebugLogEnabled(true);
    TallyUtil::setShowErrorInLogEnabled(true);
    os::LogCapture capture;
    navigation->show(*screen);
    EXPECT_TRUE(capture.contains("Tally: Name:std::runtime_error Reason:delegate failed"));
    EXPECT_EQ(session->pageViewCount(), 2);
}

TEST_F(TallyPageViews, TabSelectionsAskTheApplicationFirst)
{
    auto session = makeCurrentSession();
    auto tabs = std::make_shared<Tabs>();
    AppDelegate own;
    tabs->setTabBarDelegate(&own);
    TallyPageViewDelegate::createDelegateOnTarget(*tabs);
    auto screen = std::make_shared<os::ViewController>();

    // A refusal ends the selection after "should select": nothing is counted and "did select" is
    // not heard.
    own.allowTabs = false;
    EXPECT_FALSE(tabs->select(*screen));
    // With no answer the selection goes through, which gives the second "should select", the "did
    // select" and the single page view.
    own.allowTabs = std::nullopt;
    EXPECT_TRUE(tabs->select(*screen));
    EXPECT_EQ(own.heard, (std::vector<std::string>{"should select", "should select", "did select"}));
    EXPECT_EQ(session->pageViewCount(), 1);

    // Without a delegate of its own the controller still counts.
    auto bare = std::make_shared<Tabs>();
    TallyPageViewDelegate::createDelegateOnTarget(*bare);
    // The clock moves on so that this selection is not taken as too close to the one counted
    // above.
    clock.advance(1);
    EXPECT_TRUE(bare->select(*screen));
    EXPECT_EQ(session->pageViewCount(), 2);

    // Any other controller is left alone.
    EXPECT_FALSE(TallyPageViewDelegate::createDelegateOnTarget(*screen));
}

}
}
