// The display screen in a real window when a display is there (the CTest
// entry display.RealWindowUnderXvfb runs this under xvfb-run and presses on
// the face through the X server with xdotool), headless otherwise.

#include "display/ZuTDisplayViewController.h"
#include "display/display_bundle_test_util.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/data/Bundle.h"
#include "os/data/TemporaryHome.h"
#include "os/ui/Application.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"
#include "runtime/platform/animation_director.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

namespace {

// What the X server shows at (x, y) of the window, as 0xRRGGBB.
uint32_t windowPixel(unsigned long window, int x, int y)
{
    uint32_t pixel = 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return pixel;
    if (XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
        pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xffffff;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixel;
}

TEST(DisplayRealWindow, TheFaceAnimatesInTheWindowAndAPressOnItChangesIt)
{
    os::TemporaryHome home;
    const std::filesystem::path real = os::Bundle::main().root();
    const std::filesystem::path bundle = home.path() / "bundle";
    runtime::test::BundleScope bundleScope{bundle};
    ASSERT_TRUE(display_test::makeDisplayBundle(bundle, real));
    std::filesystem::create_directories(home.path() / "Documents");
    ASSERT_TRUE(runtime::test::writeFile(
        (home.path() / "Documents/face_one.data").string(), runtime::test::sampleFacePackage()));
    runtime::test::resetPlayerState();
    runtime::renderContext = {};
    ASSERT_TRUE(runtime::zuInit(&runtime::renderContext, nullptr));
    runtime::renderContext.resetDepthTest = 1;

    os::RunLoop::main()->setFramePacing(os::Window::RefreshInterval);
    os::Application application(std::make_shared<os::ApplicationDelegate>());
    application.window().makeKeyAndVisible();
    auto host = os::DisplayHost::open(application, 1);
    auto screen = std::make_shared<ZuTDisplayViewController>(
        (home.path() / "Documents/face_one").string(), nullptr, nullptr, false, 0);
    application.window().addSubview(screen->view());
    ASSERT_TRUE(test_support::runLoopUntil([&] { return screen->glView() && screen->glView()->isAnimating(); }));
    test_support::runLoopUntil([] { return false; }, 1.0);
    const uint64_t frames = screen->glView()->drawnFrameCount();
    test_support::runLoopUntil([] { return false; }, 1.0);
    EXPECT_GT(screen->glView()->drawnFrameCount(), frames + 20);

    if (!host) {
        ASSERT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
    } else {
        // The window shows the screen: the bottom bar's pixels as composited,
        // and the face (not black) above it.
        auto shown = application.window().screenshot();
        cairo_surface_flush(shown->surface());
        const uint8_t* bar = os::surfaceRow(shown->surface(), 470) + 4 * 20;
        EXPECT_EQ(windowPixel(host->nativeWindow(), 20, 470), uint32_t(bar[2]) << 16 | uint32_t(bar[1]) << 8 | bar[0]);
        EXPECT_NE(windowPixel(host->nativeWindow(), 160, 240), 0u);
        // A press on the face, held for a moment as a finger is, starts a change.
        const std::string press = "xdotool mousemove --window " + std::to_string(host->nativeWindow()) +
            " 160 240 sleep 0.1 mousedown 1 sleep 0.2 mouseup 1";
        ASSERT_EQ(std::system(press.c_str()), 0);
        EXPECT_TRUE(test_support::runLoopUntil(
            [] { return runtime::animationDirector.state != runtime::ANIMATION_IDLE; }, 5.0));
    }
    screen->terminateGL();
    screen->view()->removeFromSuperview();
    screen.reset();
    os::RunLoop::main()->setFramePacing(0);
    runtime::test::resetPlayerState();
    runtime::runtimeRenderContext = nullptr;
}

} // namespace
