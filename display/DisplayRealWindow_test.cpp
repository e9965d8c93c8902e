// The display screen in a real window when a display is there (the CTest
// entry display.RealWindowUnderXvfb runs this under xvfb-run and presses on
// the face through the X server with xdotool), headless otherwise.

#include "display/ZuTDisplayViewController.h"
#include "display/display_bundle_test_util.h"
#include "display/display_geometry.h"
#include "display/display_state.h"

#include "app/state/ZuTCommonParts.h"
#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/data/Bundle.h"
#include "os/data/TemporaryHome.h"
#include "os/ui/Application.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/animation_director.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>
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

// A saved face opened on the display screen in the application's window,
// shown in a real window when one can be opened.
class DisplayRealWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display_test::makeDisplayBundle(bundle, real));
        std::filesystem::create_directories(home.path() / "Documents");
        ASSERT_TRUE(runtime::test::writeFile(
            (home.path() / "Documents/face_one.data").string(), runtime::test::sampleFacePackage()));
        runtime::test::resetPlayerState();
        ZuTCommonParts::forgetSharedState();
        app::ItemCatalog::initFacePartsItems();
        runtime::renderContext = {};
        ASSERT_TRUE(runtime::zuInit(&runtime::renderContext, nullptr));
        runtime::renderContext.resetDepthTest = 1;

        os::RunLoop::main()->setFramePacing(os::Window::RefreshInterval);
        application.window().makeKeyAndVisible();
        host = os::DisplayHost::open(application, 1);
        screen = std::make_shared<ZuTDisplayViewController>(
            (home.path() / "Documents/face_one").string(), nullptr, nullptr, false, 0);
        application.window().addSubview(screen->view());
        ASSERT_TRUE(test_support::runLoopUntil(
            [&] { return screen->stage().glView() && screen->stage().glView()->isAnimating(); }));
        if (!host) {
            ASSERT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
        }
    }

    void TearDown() override
    {
        if (screen) {
            screen->stage().terminateGL();
            screen->view()->removeFromSuperview();
            screen.reset();
        }
        os::RunLoop::main()->setFramePacing(0);
        runtime::test::resetPlayerState();
        runtime::runtimeRenderContext = nullptr;
    }

    // Presses the left mouse button at (x, y) of the window through the X
    // server, held for a moment as a finger is.
    void click(int x, int y)
    {
        const std::string press = "xdotool mousemove --window " + std::to_string(host->nativeWindow()) + " " +
            std::to_string(x) + " " + std::to_string(y) + " sleep 0.1 mousedown 1 sleep 0.2 mouseup 1";
        ASSERT_EQ(std::system(press.c_str()), 0);
    }

    os::TemporaryHome home;
    std::filesystem::path real = os::Bundle::main().root();
    std::filesystem::path bundle = home.path() / "bundle";
    runtime::test::BundleScope bundleScope{bundle};
    os::Application application{std::make_shared<os::ApplicationDelegate>()};
    std::unique_ptr<os::DisplayHost> host;
    std::shared_ptr<ZuTDisplayViewController> screen;
};

TEST_F(DisplayRealWindow, TheFaceAnimatesInTheWindowAndAPressOnItChangesIt)
{
    // The face settles in, and the frame timer keeps drawing: twenty more
    // frames come (a busy machine draws them more slowly, so the wait is
    // generous, not a frame rate).
    test_support::runLoopUntil([] { return false; }, 1.0);
    const uint64_t frames = screen->stage().glView()->drawnFrameCount();
    EXPECT_TRUE(
        test_support::runLoopUntil([&] { return screen->stage().glView()->drawnFrameCount() > frames + 20; }, 30.0));
    test_support::runLoopUntil([] { return false; }, 0.5);
    if (!host)
        return;

    // The window shows the screen: the bottom bar's pixels as composited,
    // and the face (not black) above it.
    auto shown = application.window().screenshot();
    cairo_surface_flush(shown->surface());
    const uint8_t* bar = os::surfaceRow(shown->surface(), 470) + 4 * 20;
    EXPECT_EQ(windowPixel(host->nativeWindow(), 20, 470), uint32_t(bar[2]) << 16 | uint32_t(bar[1]) << 8 | bar[0]);
    EXPECT_NE(windowPixel(host->nativeWindow(), 160, 240), 0u);
    // A press on the face starts a change.
    click(160, 240);
    EXPECT_TRUE(
        test_support::runLoopUntil([] { return runtime::animationDirector.state != runtime::ANIMATION_IDLE; }, 30.0));
}

TEST_F(DisplayRealWindow, TheCustomizeButtonOpensThePickerAndItsBackButtonClosesIt)
{
    if (!host)
        return;
    app::Wallet::markCoinInstructionDisplayed();
    // The bars have slid in once the face runs.
    test_support::runLoopUntil([] { return false; }, 1.2);
    click(32, 453);
    ASSERT_TRUE(test_support::runLoopUntil([&] { return screen->picker().itemsPickerView() != nullptr; }, 30.0));
    test_support::runLoopUntil([] { return false; }, 0.6);
    EXPECT_EQ(screen->stage().glView()->frame(), display::geometry::smallFaceFrame());

    // A click just below the middle of the eyes wheel turns it one row on.
    const os::Rect eyes = screen->picker().itemsPickerView()->frameOfComponent(kItemKindEyes);
    click(int(eyes.x() + eyes.width() / 2), 320 + 57);
    EXPECT_TRUE(test_support::runLoopUntil([] { return pickerPartsSelection[kItemKindEyes] == 1; }, 30.0));
    EXPECT_EQ(currentPartsSelection[kItemKindEyes], 0);

    click(36, 22);
    EXPECT_TRUE(test_support::runLoopUntil([&] { return screen->picker().itemsPickerView() == nullptr; }, 30.0));
    EXPECT_EQ(screen->stage().itemsState(), 0);
    EXPECT_EQ(screen->stage().glView()->frame(), (os::Rect{0, 0, 320, 480}));
    EXPECT_EQ(currentPartsSelection[kItemKindEyes], 0);
}

} // namespace
