// The camera and photo confirmation screens in a real window when a display
// is there (the CTest entry app_screens.RealWindowUnderXvfb runs this under xvfb-run
// and works the mouse through the X server with xdotool), headless
// otherwise.

#include "app/screens/ZuTImageConfirmViewController.h"
#include "app/screens/ZuTImageGetViewController.h"

#include "os/core/RunLoop.h"
#include "os/data/TemporaryHome.h"
#include "os/media/video_capture_test_support.h"
#include "os/ui/Application.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"
#include "tests/support/environment.h"
#include "tests/support/run_loop_wait.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The fixture is its own delegate for both screens: each callback that matters appends a short
// string to messages, and the tests compare that list with the expected outcome. The same test
// body serves a real window and a headless run, because mouse() chooses between them.
class CameraRealWindow : public ::testing::Test,
                         public ZuTImageGetViewControllerDelegate,
                         public ZuTImageConfirmViewControllerDelegate {
protected:
    CameraRealWindow()
    {
        os::RunLoop::main()->setFramePacing(os::Window::RefreshInterval);
        application.window().makeKeyAndVisible();
        // Null when no display can be opened, which is accepted unless VESPERINE_EXPECT_WINDOW is
        // set; then the missing window fails the test instead of quietly turning it headless.
        window = os::DisplayHost::open(application, 1);
        if (!window) {
            EXPECT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
        }
    }
    ~CameraRealWindow() override
    {
        // The shutter test's factory holds a reference to a local variable of that test, so it
        // must be gone before another test opens a camera.
        os::setVideoFrameSourceFactory(nullptr);
        os::RunLoop::main()->setFramePacing(0);
    }

    // The mouse works `steps` (xdotool commands at window points) through
    // the X server; without a window, `headless` does the same with the
    // driver. The window goes on showing frames meanwhile.
    void mouse(const std::string& steps, const std::function<void(os::Driver&)>& headless)
    {
        if (!window) {
            os::Driver driver(application);
            headless(driver);
            return;
        }
        // The condition never holds, so this simply runs the loop for the full 0.3 seconds.
        test_support::runLoopUntil([] { return false; }, 0.3); // the first frames
        // A test may call mouse() twice, so the file left by the first call is removed; otherwise
        // the second wait would end before its events were sent.
        const std::filesystem::path done = home.path() / "mouse-done";
        std::filesystem::remove(done);
        // The trailing & lets std::system return at once, leaving this thread free to run the loop
        // that receives the events. The file is touched after a semicolon, so it appears even when
        // xdotool fails; the tests' own expectations then show the failure.
        const std::string command = "(xdotool " + steps + "; touch '" + done.string() + "') &";
        ASSERT_EQ(std::system(command.c_str()), 0);
        ASSERT_TRUE(test_support::runLoopUntil([&] { return std::filesystem::exists(done); }, 20));
        test_support::runLoopUntil([] { return false; }, 0.1); // the last events
    }
    // Empty without a window, where mouse() ignores the steps anyway. Coordinates are cut to whole
    // pixels, and the trailing space lets further commands be appended directly.
    std::string moveTo(os::Point p) const
    {
        if (!window)
            return {};
        return "mousemove --sync --window " + std::to_string(window->nativeWindow()) + " " + std::to_string(int(p.x)) +
            " " + std::to_string(int(p.y)) + " ";
    }

    void ZuTImageGetViewControllerReturnedImage(PixelBytes, int width, int height, bool, int source) override
    {
        messages.push_back(
            "image " + std::to_string(width) + "x" + std::to_string(height) + " source " + std::to_string(source));
    }
    void ZuTImageGetViewControllerCancelled() override { messages.push_back("cancelled"); }
    void ZuTImageConfirmViewControllerEditDone(float x, float, float, float) override
    {
        // The offset arrives as a share of the 310 point frame, so 60 / 310 is turned back into
        // "done 60"; rounding absorbs the float error.
        messages.push_back("done " + std::to_string(std::lround(x * 310)));
    }
    void ZuTImageConfirmViewControllerCancelled() override { }
    void ZuTImageConfirmViewControllerCancelledNext() override { }

    // Members are destroyed in reverse order: the window goes before the application it was opened
    // on, and the home directory outlasts both.
    os::TemporaryHome home;
    os::Application application{std::make_shared<os::ApplicationDelegate>()};
    std::unique_ptr<os::DisplayHost> window;
    std::vector<std::string> messages;
};

TEST_F(CameraRealWindow, AClickOnTheShutterTakesThePhoto)
{
    test_support::EnvironmentScope camera("VESPERINE_CAMERA", test_support::testDataPath("astronaut.png"));
    os::test::TestFrameSource* source = nullptr;
    // Ownership of the source passes to the caller, while the raw pointer stays here so that the
    // test can deliver frames by hand.
    os::setVideoFrameSourceFactory([&](const os::VideoCaptureDevice&, os::Error*) {
        auto made = std::make_unique<os::test::TestFrameSource>();
        source = made.get();
        return made;
    });
    auto screen = std::make_shared<ZuTImageGetViewController>();
    screen->setDelegate(this);
    application.window().addSubview(screen->view());
    // The cameras open on another thread, so source may still be null before this wait succeeds.
    ASSERT_TRUE(test_support::runLoopUntil([&] { return screen->capture().isCapturing(); }));

    mouse(moveTo({160, 458}) + "click 1", [](os::Driver& driver) { driver.tap({160, 458}); });
    // The camera goes on delivering frames until one is taken.
    const os::PixelBuffer frame(1280, 720);
    // A frame is delivered on every poll because the click may not have been handled yet; frames
    // that come before it do not become the shot.
    EXPECT_TRUE(test_support::runLoopUntil(
        [&] {
            source->deliver(frame);
            return !messages.empty();
        },
        10));
    // The short side 720 becomes 512 and 1280 becomes 1280 * 512 / 720 = 910, then turning upright
    // puts the short side across.
    EXPECT_EQ(messages, std::vector<std::string>{"image 512x910 source 1"});
    screen->view()->removeFromSuperview();
}

TEST_F(CameraRealWindow, AMouseDragMovesThePhotoToConfirm)
{
    auto screen = std::make_shared<ZuTImageConfirmViewController>(
        os::Image::fromFile(test_support::testDataPath("astronaut.png")));
    screen->setDelegate(this);
    application.window().addSubview(screen->view());
    // Lets the slide finish, so that the points used below meet the screen at its resting place.
    test_support::runLoopUntil([] { return false; }, app::ScreenSlide::Duration + 0.1);
    // The drag goes through a middle point and totals 60 across and 20 down, well inside the 155
    // points the photo's centre may move, so no limit alters the result.
    mouse(moveTo({100, 200}) + "mousedown 1 sleep 0.1 " + moveTo({130, 210}) + "sleep 0.1 " + moveTo({160, 220}) +
            "sleep 0.1 mouseup 1",
        [](os::Driver& driver) {
            driver.drag({100, 200}, {160, 220});
        });
    EXPECT_NEAR(screen->photo().imageOffX(), 60, 1);
    EXPECT_NEAR(screen->photo().imageOffY(), 20, 1);
    mouse(moveTo({283, 453}) + "click 1", [](os::Driver& driver) { driver.tap({283, 453}); });
    EXPECT_EQ(messages, std::vector<std::string>{"done 60"});
    screen->view()->removeFromSuperview();
}

} // namespace
