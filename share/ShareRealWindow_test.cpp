// The snapshot screen's share form in a real window when a display is there
// (the CTest entry share.RealWindowUnderXvfb clicks through the X server
// with xdotool), headless otherwise, where the driver clicks the same
// points: a post the microblog refuses is told, and the form comes back.

#include "share/ZuTSnapshotViewController.h"
#include "share/microblog_share.h"

#include "clients/social/microblog/microblog_test_token_server.h"
#include "os/data/UserDefaults.h"
#include "os/services/services_test_support.h"
#include "os/ui/Application.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/Keyboard.h"
#include "os/ui/ModalPanel.h"
#include "os/ui/real_window_test_support.h"
#include "os/ui/ui_test_support.h"
#include "tests/support/run_loop_wait.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

namespace {

struct SnapshotOwner : ZuTSnapshotViewControllerDelegate {
    void ZuTSnapshotViewControllerClose() override { }
    void ZuTSnapshotViewControllerCloseAndFadeOutDone() override { }
};

// Share, a touch on a label (the keyboard goes), Save off, the microblog
// on, Done; then OK on the message and Share again.
TEST(ShareRealWindow, ARefusedPostIsToldAndTheFormComesBack)
{
    const os::Point share{246, 446};
    const os::Point label{50, 186};
    const os::Point microblogSwitch{205, 228};
    const os::Point saveSwitch{205, 312};
    const os::Point done{283, 42};
    microblog_test::TokenServer provider;
    test_support::EnvironmentScope key{
        std::string(share::MicroblogConsumerKeySetting.environment), microblog_test::ConsumerKey};
    test_support::EnvironmentScope secret{
        std::string(share::MicroblogConsumerSecretSetting.environment), microblog_test::ConsumerSecret};
    provider.serve("POST", "/1/statuses/update_with_media.json", [](const test_support::RecordedRequest&) {
        return test_support::Reply::text(401, "{\"errors\":[{\"code\":89}]}");
    });
    os::UserDefaults::standard().set("MicroblogAuthData", microblog_test::AccessAnswer);
    {
        os::Application application(std::make_shared<os::ApplicationDelegate>());
        application.window().makeKeyAndVisible();
        SnapshotOwner owner;
        auto screen = std::make_shared<ZuTSnapshotViewController>(
            os::Image::fromFile(test_support::testDataPath("astronaut.png")));
        screen->setDelegate(&owner);
        application.window().addSubview(screen->view());

        auto window = os::DisplayHost::open(application, 1);
        std::optional<os::Driver> driver;
        if (!window) {
            ASSERT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
            driver.emplace(application);
        }
        // A click, then the screen's animations run out.
        auto click = [&](os::Point point) {
            if (driver) {
                driver->tap(point);
                driver->advance(0.6);
                return true;
            }
            const bool clicked = os::test::clickWindow(window->nativeWindow(), point);
            test_support::runLoopUntil([] { return false; }, 0.7);
            return clicked;
        };
        auto waitFor = [&](const std::function<bool()>& condition) {
            if (driver) {
                for (int i = 0; i < 600 && !condition(); ++i)
                    driver->advance(0.05);
                return condition();
            }
            return test_support::runLoopUntil(condition, 30.0);
        };
        const auto message = [&] { return os::test::topAlertMessage(application.window()); };

        test_support::runLoopUntil([] { return false; }, 0.7);
        ASSERT_TRUE(click(share));
        ASSERT_TRUE(click(label));
        ASSERT_TRUE(click(saveSwitch));
        ASSERT_TRUE(click(microblogSwitch));
        ASSERT_TRUE(screen->isSwitchOn(ShareSwitch::Upload));
        ASSERT_FALSE(screen->isSwitchOn(ShareSwitch::Save));
        ASSERT_TRUE(click(done));
        std::optional<os::Point> ok;
        ASSERT_TRUE(
            waitFor([&] { return (ok = os::test::alertButtonCentre(application.window(), "OK")).has_value(); }));
        EXPECT_EQ(message(),
            "Nothing was shared.\nMicroblog: the service no longer accepts the sign-in (401). Sign in again.");
        EXPECT_FALSE(screen->isBusy());
        EXPECT_FALSE(screen->progressPanel());
        EXPECT_FALSE(os::Keyboard::of(application.window()).isShown());
        if (window) {
            test_support::runLoopUntil([] { return false; }, 0.5); // faded in
            os::test::keepWindowPicture(window->nativeWindow(), "share_window_refused.png");
        }
        ASSERT_TRUE(click(*ok));
        EXPECT_FALSE(message());
        EXPECT_FALSE(screen->isShareState());

        // Another try: the form with its switches as they were, Done on.
        ASSERT_TRUE(click(share));
        EXPECT_TRUE(screen->isShareState());
        EXPECT_TRUE(screen->isSwitchOn(ShareSwitch::Upload));
        EXPECT_TRUE(screen->shareDoneButton()->isEnabled());
        EXPECT_TRUE(screen->image());

        os::ModalPanel::removeAll();
        screen->view()->removeFromSuperview();
        screen.reset();
        os::test::drainMainRunLoop();
    }
}

}
