// A web-app ad screen in a real window when a display is there (the CTest
// entry clients_ads.RealWindowUnderXvfb runs it under xvfb-run and clicks
// through the X server with xdotool), headless otherwise, where the driver
// clicks the same point.

#include "clients/ads/AdkStatistics.h"
#include "clients/ads/AdkWebAppViewController.h"

#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/ui/Application.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/real_window_test_support.h"
#include "os/web/web_test_support.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

namespace {

TEST(AdScreenRealWindow, AClickOnTheCloseButtonClosesTheWebApp)
{
    SKIP_WITHOUT_WEB_ENGINE();
    const os::Point closeButton{16, 16};
    os::TemporaryHome home;
    {
        os::Application application(std::make_shared<os::ApplicationDelegate>());
        application.window().makeKeyAndVisible();
        auto root = std::make_shared<os::ViewController>();
        application.window().setRootViewController(root);
        auto screen = std::make_shared<AdkWebAppViewController>();
        screen->loadHTML("<body style='background:#2a6f4e'><p>web app</p></body>", std::nullopt);
        screen->presentFromViewController(root.get());
        std::weak_ptr<AdkWebAppViewController> shown = screen;
        screen.reset();

        auto window = os::DisplayHost::open(application, 1);
        if (!window) {
            ASSERT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
            os::Driver driver(application);
            driver.advance(1);
            driver.tap(closeButton);
            driver.advance(1);
        } else {
            ASSERT_TRUE(test_support::runLoopUntil([&] { return shown.lock()->hasAppeared(); }, 30.0));
            // The page shows in the window before the picture is kept.
            ASSERT_TRUE(test_support::runLoopUntil(
                [&] {
                    return os::test::windowPixel(window->nativeWindow(), {160, 240}) == 0x2a6f4eu;
                },
                30.0))
                << "the web app's page never showed in the window";
            os::test::keepWindowPicture(window->nativeWindow(), "ad_web_app_window.png");
            ASSERT_TRUE(os::test::clickWindow(window->nativeWindow(), closeButton));
            test_support::runLoopUntil([&] { return shown.expired(); }, 30.0);
        }
        EXPECT_TRUE(shown.expired());
        EXPECT_EQ(root->presentedViewController(), nullptr);
    }
    AdkStatistics::releaseSharedStatistics();
    os::UserDefaults::resetStandard();
}

}
