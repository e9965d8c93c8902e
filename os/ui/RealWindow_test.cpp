// The same click, in a real window when a display is there (the CTest entry
// os_ui.RealWindowUnderXvfb runs this under xvfb-run and clicks through the
// X server with xdotool) and headless otherwise.

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/ui/Application.h"
#include "os/ui/Button.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace os {
namespace {

// What the X server shows in the window, as 0xRRGGBB values.
std::vector<uint32_t> windowPixels(unsigned long window, int width, int height)
{
    std::vector<uint32_t> pixels;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return pixels;
    if (XImage* image = XGetImage(display, window, 0, 0, width, height, AllPlanes, ZPixmap)) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffff);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixels;
}

void runLoopUntil(const std::function<bool()>& done, double seconds)
{
    Date until = now().addingSeconds(seconds);
    while (!done() && now() < until)
        RunLoop::main()->runMode(RunLoop::DefaultMode, now().addingSeconds(0.02), true);
}

TEST(RealWindow, AClickOnAButtonRunsItsAction)
{
    Application application(nullptr);
    application.window().makeKeyAndVisible();
    auto button = std::make_shared<Button>(Rect{100, 200, 120, 60}, ButtonType::RoundedRect);
    button->setTitle("Press");
    int presses = 0;
    button->addAction([&] { ++presses; });
    application.window().addSubview(button);

    auto host = DisplayHost::open(application, 1);
    if (!host) {
        ASSERT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
        Driver driver(application);
        driver.tap({160, 230});
        EXPECT_EQ(presses, 1);
        return;
    }
    // Let the window come up and show its first frames.
    runLoopUntil([] { return false; }, 0.3);
    runLoopUntil([&] { return !application.window().needsComposite(); }, 30.0);
    // The window shows the screen's pixels. The X server shows a presented
    // frame a little later on a busy machine, so the window is read again
    // until it does (or the time runs out and the comparison below fails).
    auto screen = application.window().screenshot();
    const std::vector<Point> probes = {Point{5, 5}, Point{160, 230}, Point{105, 205}};
    auto expectedAt = [&](Point p) {
        const uint8_t* pixel = surfaceRow(screen->surface(), int(p.y)) + 4 * int(p.x);
        return uint32_t(pixel[2]) << 16 | uint32_t(pixel[1]) << 8 | pixel[0];
    };
    std::vector<uint32_t> shown;
    runLoopUntil(
        [&] {
            shown = windowPixels(host->nativeWindow(), 320, 480);
            if (shown.size() != 320u * 480u)
                return false;
            for (Point p : probes)
                if (shown[size_t(p.y) * 320 + size_t(p.x)] != expectedAt(p))
                    return false;
            return true;
        },
        30.0);
    ASSERT_EQ(shown.size(), 320u * 480u);
    for (Point p : probes)
        EXPECT_EQ(shown[size_t(p.y) * 320 + size_t(p.x)], expectedAt(p)) << p.x << "," << p.y;
    std::string click =
        "xdotool mousemove --sync --window " + std::to_string(host->nativeWindow()) + " 160 230 click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    runLoopUntil([&] { return presses > 0; }, 30.0);
    EXPECT_EQ(presses, 1);
}

// SDL keeps a display awake by default; the window lets it sleep unless
// the application disables its idle timer.
TEST(RealWindow, TheDisplayStaysAwakeOnlyWhileTheIdleTimerIsDisabled)
{
    Application application(nullptr);
    auto host = DisplayHost::open(application, 1);
    if (!host) {
        ASSERT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
        GTEST_SKIP() << "no display";
    }
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    application.setIdleTimerDisabled(true);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    application.setIdleTimerDisabled(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

// Fingers as a view sees them.
class FingerRecorder : public View {
public:
    using View::View;
    size_t mostFingers = 0;
    std::vector<Point> lastBegan;
    bool ended = false;
    void touchesBegan(const TouchSet& touches, const Event&) override
    {
        lastBegan.clear();
        for (auto& touch : touches)
            lastBegan.push_back(touch->locationInView(this));
        mostFingers = std::max(mostFingers, touches.size());
    }
    void touchesMoved(const TouchSet& touches, const Event&) override
    {
        mostFingers = std::max(mostFingers, touches.size());
    }
    void touchesEnded(const TouchSet&, const Event&) override { ended = true; }
};

// With Ctrl held the mouse is two fingers, the second mirrored through the
// centre of the screen (in a window; headless the driver makes them).
TEST(RealWindow, ACtrlDragIsTwoFingers)
{
    Application application(nullptr);
    application.window().makeKeyAndVisible();
    auto recorder = std::make_shared<FingerRecorder>(screenBounds());
    recorder->setMultipleTouchEnabled(true);
    application.window().addSubview(recorder);
    auto host = DisplayHost::open(application, 1);
    if (!host) {
        Driver driver(application);
        driver.twoFingerDrag({100, 200}, {220, 280}, {80, 200}, {240, 280});
    } else {
        runLoopUntil([] { return false; }, 0.3);
        std::string window = std::to_string(host->nativeWindow());
        std::string drag = "xdotool mousemove --sync --window " + window + " 100 200 keydown ctrl mousedown 1" +
            " mousemove --sync --window " + window + " 80 200 mouseup 1 keyup ctrl";
        ASSERT_EQ(std::system(drag.c_str()), 0);
        runLoopUntil([&] { return recorder->ended; }, 30.0);
    }
    EXPECT_EQ(recorder->mostFingers, 2u);
    ASSERT_EQ(recorder->lastBegan.size(), 2u);
    EXPECT_EQ(recorder->lastBegan[0], (Point{100, 200}));
    EXPECT_EQ(recorder->lastBegan[1], (Point{220, 280}));
}

} // namespace
} // namespace os
