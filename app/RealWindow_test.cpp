// The screens in a real window when a display is there (the CTest entry
// app.RealWindowUnderXvfb runs these under xvfb-run and clicks through the
// X server with xdotool), headless otherwise, where the driver clicks the
// same points.

#include "app/ZuTCommonParts.h"
#include "app/ZuTGetCoinViewController.h"
#include "app/ZuTStartViewController.h"

#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/graphics/BitmapContext.h"
#include "os/services/PaymentQueue.h"
#include "os/services/services_test_support.h"
#include "os/ui/AlertView.h"
#include "os/ui/Application.h"
#include "os/ui/DisplayHost.h"
#include "os/ui/Driver.h"
#include "os/ui/PanelButton.h"
#include "os/ui/Window.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

namespace {

// The same numbers go to the driver as window points and to xdotool as window pixels, so the test
// relies on one pixel per point.
const os::Point kBuy2400{261, 138};

// The centre, in window points, of the visible alert's button titled
// `title`; nullopt while no such button shows.
std::optional<os::Point> alertButtonCentre(os::View& root, const std::string& title)
{
    // Searches depth first and returns the first match. A hidden view is skipped with everything
    // below it, so a button inside a hidden parent counts as not showing.
    for (const auto& view : root.subviews()) {
        if (view->isHidden())
            continue;
        if (auto* button = dynamic_cast<os::PanelButton*>(view.get()); button && button->currentTitle() == title)
            return button->convertPointToView({button->bounds().width() / 2, button->bounds().height() / 2}, nullptr);
        if (auto inner = alertButtonCentre(*view, title))
            return inner;
    }
    return std::nullopt;
}

// What the X server shows at `point` of the window, as 0xRRGGBB.
uint32_t windowPixel(unsigned long window, os::Point point)
{
    // Stays 0, the same value as a black pixel, when the display can't be opened or the image
    // can't be read.
    uint32_t pixel = 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return pixel;
    if (XImage* image = XGetImage(display, window, int(point.x), int(point.y), 1, 1, AllPlanes, ZPixmap)) {
        // Keeps the low 24 bits, because the byte above the colour in a 32-bit pixel carries no
        // colour and would upset the comparison with screenPixel.
        pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xffffff;
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return pixel;
}

// The same point of the screen as the application composited it.
uint32_t screenPixel(os::Window& window, os::Point point)
{
    auto shown = window.screenshot();
    // Cairo may still hold drawing back; the flush makes it write everything to the pixel memory
    // that is read directly below.
    cairo_surface_flush(shown->surface());
    // Four bytes a pixel, with blue first: for x = 231 the pixel starts at byte 924 of its row,
    // and the bytes 1E 1E DC give 0xDC1E1E.
    const uint8_t* p = os::surfaceRow(shown->surface(), int(point.y)) + 4 * int(point.x);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Keeps what the X server shows in the window as a PNG for people to look
// at, when VESPERINE_SCREENSHOTS names a folder.
void keepWindowPicture(unsigned long window, const char* name)
{
    // Without the variable no display is opened, so the null display covers both ways of having
    // nothing to do.
    const char* folder = std::getenv("VESPERINE_SCREENSHOTS");
    Display* display = folder ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        return;
    if (XImage* image = XGetImage(display, window, 0, 0, 320, 480, AllPlanes, ZPixmap)) {
        auto context = os::BitmapContext::create(320, 480, os::PixelFormat::RGBA, os::Origin::TopLeft);
        for (int y = 0; y < 480; ++y) {
            for (int x = 0; x < 320; ++x) {
                unsigned long pixel = XGetPixel(image, x, y);
                // Rows follow each other without padding: pixel (10, 2) starts at byte (2 * 320 +
                // 10) * 4 = 2600.
                uint8_t* rgba = context->data() + (size_t(y) * 320 + x) * 4;
                rgba[0] = uint8_t(pixel >> 16);
                rgba[1] = uint8_t(pixel >> 8);
                rgba[2] = uint8_t(pixel);
                // The alpha is set by hand to opaque, since only the three colour bytes are taken
                // from the X pixel.
                rgba[3] = 255;
            }
        }
        XDestroyImage(image);
        auto png = context->makeImage()->pngData();
        os::writeFileAtomically(std::filesystem::path(folder) / name,
            std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }
    XCloseDisplay(display);
}

bool click(unsigned long window, os::Point point)
{
    // With --sync xdotool waits for the pointer to arrive before it clicks, so the press lands on
    // the new position. Fractions of a point are cut off.
    std::string command = "xdotool mousemove --sync --window " + std::to_string(window) + " " +
        std::to_string(int(point.x)) + " " + std::to_string(int(point.y)) + " click 1";
    // True means that xdotool ran and exited with 0, not that the application has handled the
    // click: the caller still has to run the loop for that.
    return std::system(command.c_str()) == 0;
}

// A coin purchase: the buy button asks for confirmation in a dialog, and
// "Buy" credits the coins.
TEST(StoreRealWindow, APurchaseAsksForConfirmationInADialog)
{
    os::TemporaryHome home;
    os::test::EnvironmentVariable answer("VESPERINE_STORE_PURCHASE_ANSWER", std::nullopt);
    // This state belongs to the process, so it is dropped before the test and again at its end;
    // otherwise coins from one test would count in the next.
    ZuTCommonParts::forgetSharedState();
    os::PaymentQueue::resetDefaultQueue();
    {
        os::Application application(std::make_shared<os::ApplicationDelegate>());
        application.window().makeKeyAndVisible();
        auto parts = std::make_unique<ZuTCommonParts>();
        parts->initIAP();
        // The products arrive through the run loop, and the store screen is made only after the
        // response is in.
        ASSERT_TRUE(test_support::runLoopUntil([] { return productsResponseReceived; }));
        auto store = std::make_shared<ZuTGetCoinViewController>(parts.get());
        application.window().addSubview(store->view());

        auto host = os::DisplayHost::open(application, 1);
        if (!host) {
            // Falling back to the driver is accepted only while VESPERINE_EXPECT_WINDOW is unset,
            // so a run that is meant to have a window fails here instead of passing headless.
            ASSERT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
            os::Driver driver(application);
            driver.tap(kBuy2400);
            driver.advance(0.3);
            auto buy = alertButtonCentre(application.window(), "Buy");
            ASSERT_TRUE(buy);
            driver.tap(*buy);
            driver.advance(0.3);
        } else {
            // The condition is never true, so this simply runs the loop for 0.3 s before the first
            // click; the result is of no interest.
            test_support::runLoopUntil([] { return false; }, 0.3);
            ASSERT_TRUE(click(host->nativeWindow(), kBuy2400));
            std::optional<os::Point> buy;
            // The click comes back through the X server at some later time, so the dialog is
            // polled for. The assignment inside the condition keeps the button's centre for the
            // second click.
            ASSERT_TRUE(test_support::runLoopUntil(
                [&] { return (buy = alertButtonCentre(application.window(), "Buy")).has_value(); }, 5.0));
            // The window shows the dialog as the application drew it, once
            // it has faded in (later on a busy machine).
            os::Point inDialog{buy->x - 30, buy->y};
            // Both pixels are read anew at each try, because the fade changes the composited
            // picture as well as the window.
            EXPECT_TRUE(test_support::runLoopUntil(
                [&] {
                    return windowPixel(host->nativeWindow(), inDialog) == screenPixel(application.window(), inDialog);
                },
                5.0));
            test_support::runLoopUntil([] { return false; }, 0.5); // faded in
            keepWindowPicture(host->nativeWindow(), "store_window_confirm.png");
            ASSERT_TRUE(click(host->nativeWindow(), *buy));
            ASSERT_TRUE(test_support::runLoopUntil([] { return coinBalance == 2900; }, 5.0));
            test_support::runLoopUntil([] { return false; }, 0.5);
            keepWindowPicture(host->nativeWindow(), "store_window_bought.png");
        }
        EXPECT_EQ(coinBalance, 2900);
        EXPECT_EQ(store->coinslabel()->text(), "2900");
        store->view()->removeFromSuperview();
        // The screen was made with the plain pointer parts.get(), so it is released before the
        // object behind it.
        store.reset();
        parts.reset();
        os::ModalPanel::removeAll();
        // Work still queued on the main loop runs here, while the application exists; the block's
        // end then destroys it before the process-wide handlers are cleared.
        os::test::drainMainRunLoop();
    }
    ZuTCommonParts::setAlertPresenter(nullptr);
    os::PaymentQueue::defaultQueue().setConfirmationHandler(nullptr);
    os::PaymentQueue::resetDefaultQueue();
    ZuTCommonParts::forgetSharedState();
}

// Writes each delegate call down in the order it comes, start presses included, so comparing the
// list catches a wrong, missing, repeated or misplaced call.
class RecordingRoot : public ZuTStartViewControllerDelegate {
public:
    void ZuTStartViewControllerStartPressed(os::Point) override { events.push_back("start"); }
    void ZuTStartViewControllerStartPressedNext() override { events.push_back("start next"); }
    void ZuTStartViewControllerThumbIconPressed() override { events.push_back("gallery"); }
    void ZuTStartViewControllerThumbIconPressedNext() override { events.push_back("gallery next"); }
    std::vector<std::string> events;
};

// The home screen: a stroke across the thumbnail opens nothing, a click on
// it opens the gallery.
TEST(HomeRealWindow, AClickOnTheThumbnailOpensTheGalleryAStrokeDoesNot)
{
    // The xdotool stroke below repeats this point as the text "52 364"; the two have to change
    // together.
    const os::Point thumbnail{52, 364};
    os::TemporaryHome home;
    ZuTCommonParts::forgetSharedState();
    ZuTCommonParts::markSpiritsInstructionDisplayed();
    ZuTCommonParts::checkModelDataTable();
    {
        os::Application application(std::make_shared<os::ApplicationDelegate>());
        application.window().makeKeyAndVisible();
        // Declared before the screen, which gets a plain pointer to it, so that it is destroyed
        // after the test's own reference to the screen.
        RecordingRoot root;
        auto screen = std::make_shared<ZuTStartViewController>(1, ZuTCommonParts::savedFaceTable(), 0);
        screen->setDelegate(&root);
        application.window().addSubview(screen->view());

        auto host = os::DisplayHost::open(application, 1);
        if (!host) {
            ASSERT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
            os::Driver driver(application);
            // Ends at (92, 364), the same 40 points to the right that the xdotool stroke covers in
            // two moves of 20.
            driver.drag(thumbnail, {thumbnail.x + 40, thumbnail.y}, 0.1);
            EXPECT_TRUE(root.events.empty());
            driver.tap(thumbnail);
            driver.advance(0.5);
        } else {
            test_support::runLoopUntil([] { return false; }, 0.3);
            std::string stroke = "xdotool mousemove --sync --window " + std::to_string(host->nativeWindow()) +
                " 52 364 mousedown 1 mousemove_relative --sync 20 0 mousemove_relative --sync 20 0 mouseup 1";
            ASSERT_EQ(std::system(stroke.c_str()), 0);
            // Gives the stroke's events time to reach the application; checked at once, the list
            // could be empty just because nothing had been handled yet.
            test_support::runLoopUntil([] { return false; }, 0.3);
            EXPECT_TRUE(root.events.empty());
            ASSERT_TRUE(click(host->nativeWindow(), thumbnail));
            // Waits for both calls of one click. The result is ignored because the comparison
            // below fails with the recorded list if one is missing.
            test_support::runLoopUntil([&] { return root.events.size() == 2; }, 5.0);
        }
        EXPECT_EQ(root.events, (std::vector<std::string>{"gallery", "gallery next"}));
        screen->view()->removeFromSuperview();
        os::test::drainMainRunLoop();
    }
    ZuTCommonParts::forgetSharedState();
}

}
