// The editing screens in a real window when a display is there (the CTest
// entry app_screens.RealWindowUnderXvfb runs this under xvfb-run and drags a marker
// with the mouse through the X server with xdotool), headless otherwise.

#include "app/screens/EditViewController.h"
#include "app/screens/ZuTModViewController.h"

#include "os/core/RunLoop.h"
#include "os/data/TemporaryHome.h"
#include "os/ui/Application.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"
#include "tests/support/run_loop_wait.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class EditRealWindow : public ::testing::Test {
protected:
    EditRealWindow()
    {
        os::RunLoop::main()->setFramePacing(os::Window::RefreshInterval);
        application.window().makeKeyAndVisible();
        host = os::DisplayHost::open(application, 1);
        if (!host) {
            EXPECT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
        }
    }
    ~EditRealWindow() override { os::RunLoop::main()->setFramePacing(0); }

    // The mouse pressed at `from`, moved to `to` and released: through the
    // X server in a window, else with the driver. The window goes on showing
    // frames while the mouse moves, as it does for a user.
    void mouseDrag(os::Point from, os::Point to)
    {
        if (!host) {
            os::Driver(application).drag(from, to);
            return;
        }
        test_support::runLoopUntil([] { return false; }, 0.3); // the window shows its first frames
        const std::string window = std::to_string(host->nativeWindow());
        auto at = [&](os::Point p) {
            return " mousemove --sync --window " + window + " " + std::to_string(int(p.x)) + " " +
                std::to_string(int(p.y));
        };
        os::Point middle{(from.x + to.x) / 2, (from.y + to.y) / 2};
        const std::filesystem::path done = home.path() / "drag-done";
        const std::string drag = "(xdotool" + at(from) + " mousedown 1 sleep 0.1" + at(middle) + " sleep " +
            std::to_string(hold) + at(to) + " sleep 0.1 mouseup 1; touch '" + done.string() + "') &";
        ASSERT_EQ(std::system(drag.c_str()), 0);
        ASSERT_TRUE(test_support::runLoopUntil([&] { return std::filesystem::exists(done); }, 20));
        test_support::runLoopUntil([] { return false; }, 0.1); // the last events
    }

    // How long the mouse rests in the middle of a drag (seconds).
    double hold = 0.1;
    os::TemporaryHome home;
    os::Application application{std::make_shared<os::ApplicationDelegate>()};
    std::unique_ptr<os::DisplayHost> host;
};

TEST_F(EditRealWindow, AMouseDragMovesAMarkerOfThePointEditor)
{
    auto editor = std::make_shared<EditViewController>();
    application.window().addSubview(editor->view());
    editor->setImage(os::Image::fromFile(test_support::testDataPath("astronaut.png")), std::nullopt, 1);
    mouseDrag({112, 192}, {82, 192});
    EXPECT_TRUE(test_support::runLoopUntil([&] { return editor->markers().markerView(2)->center().x < 83; }, 30.0));
    EXPECT_NEAR(editor->getParams().points.LEyeX, 0.4f - 30.0f / 480, 1e-5);
    EXPECT_EQ(editor->getParams().points.REyeX, 0.6f); // the right eye stays
    editor->view()->removeFromSuperview();
}

TEST_F(EditRealWindow, AMouseDragMovesAMarkerOfTheRecreateScreen)
{
    auto screen = std::make_shared<ZuTModViewController>();
    screen->init_c(
        os::Image::fromFile(test_support::testDataPath("astronaut.png")), {0.6f, 0.6f, 0.4f, 0.6f, 0.5f, 0.4f});
    application.window().addSubview(screen->view());
    ASSERT_TRUE(test_support::runLoopUntil([&] { return screen->view()->presentationFrame().x() == 0; }, 30.0));
    mouseDrag({160, 288}, {160, 318});
    EXPECT_TRUE(
        test_support::runLoopUntil([&] { return screen->photo().markers().markerView(2)->center().y > 317; }, 30.0));
    EXPECT_NEAR(screen->doneValues().points.MouY, 0.4f - 30.0f / 480, 1e-5);
    screen->view()->removeFromSuperview();
}

}
