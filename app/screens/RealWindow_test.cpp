// The screens in a real window when a display is there (the CTest entry
// app_screens.RealWindowUnderXvfb runs these under xvfb-run and clicks through the
// X server with xdotool), headless otherwise, where the driver clicks the
// same points.

#include "app/screens/ZuTGetCoinViewController.h"
#include "app/screens/ZuTStartViewController.h"
#include "app/screens/tap_points_test.h"
#include "app/state/ZuTCommonParts.h"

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
#include "os/ui/real_window_test_support.h"
#include "tests/support/run_loop_wait.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

namespace {

using tap::getCoin::kBuy2400;

// What the X server shows at `point` of the window, as 0xRRGGBB.
uint32_t windowPixel(unsigned long window, os::Point point)
{
    uint32_t pixel = 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return pixel;
    if (XImage* image = XGetImage(display, window, int(point.x), int(point.y), 1, 1, AllPlanes, ZPixmap)) {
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
    cairo_surface_flush(shown->surface());
    const uint8_t* p = os::surfaceRow(shown->surface(), int(point.y)) + 4 * int(point.x);
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// A coin purchase: the buy button asks for confirmation in a dialog, and
// "Buy" credits the coins.
TEST(StoreRealWindow, APurchaseAsksForConfirmationInADialog)
{
    os::TemporaryHome home;
    os::test::EnvironmentVariable answer("VESPERINE_STORE_PURCHASE_ANSWER", std::nullopt);
    ZuTCommonParts::forgetSharedState();
    os::PaymentQueue::resetDefaultQueue();
    {
        os::Application application(std::make_shared<os::ApplicationDelegate>());
        application.window().makeKeyAndVisible();
        auto parts = std::make_unique<ZuTCommonParts>();
        parts->store().initIAP();
        ASSERT_TRUE(test_support::runLoopUntil([] { return productsResponseReceived; }));
        auto store = std::make_shared<ZuTGetCoinViewController>(parts.get());
        application.window().addSubview(store->view());

        auto host = os::DisplayHost::open(application, 1);
        if (!host) {
            ASSERT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
            os::Driver driver(application);
            driver.tap(kBuy2400);
            driver.advance(0.3);
            auto buy = os::test::alertButtonCentre(application.window(), "Buy");
            ASSERT_TRUE(buy);
            driver.tap(*buy);
            driver.advance(0.3);
        } else {
            test_support::runLoopUntil([] { return false; }, 0.3);
            ASSERT_TRUE(os::test::clickWindow(host->nativeWindow(), kBuy2400));
            std::optional<os::Point> buy;
            ASSERT_TRUE(test_support::runLoopUntil(
                [&] { return (buy = os::test::alertButtonCentre(application.window(), "Buy")).has_value(); }, 30.0));
            // The window shows the dialog as the application drew it, once
            // it has faded in (later on a busy machine).
            os::Point inDialog{buy->x - 30, buy->y};
            EXPECT_TRUE(test_support::runLoopUntil(
                [&] {
                    return windowPixel(host->nativeWindow(), inDialog) == screenPixel(application.window(), inDialog);
                },
                5.0));
            test_support::runLoopUntil([] { return false; }, 0.5); // faded in
            os::test::keepWindowPicture(host->nativeWindow(), "store_window_confirm.png");
            ASSERT_TRUE(os::test::clickWindow(host->nativeWindow(), *buy));
            ASSERT_TRUE(test_support::runLoopUntil([] { return coinBalance == 2900; }, 30.0));
            test_support::runLoopUntil([] { return false; }, 0.5);
            os::test::keepWindowPicture(host->nativeWindow(), "store_window_bought.png");
        }
        EXPECT_EQ(coinBalance, 2900);
        EXPECT_EQ(store->coinslabel()->text(), "2900");
        store->view()->removeFromSuperview();
        store.reset();
        parts.reset();
        os::ModalPanel::removeAll();
        os::test::drainMainRunLoop();
    }
    app::StoreSide::setAlertPresenter(nullptr);
    os::PaymentQueue::defaultQueue().setConfirmationHandler(nullptr);
    os::PaymentQueue::resetDefaultQueue();
    ZuTCommonParts::forgetSharedState();
}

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
    const os::Point thumbnail{52, 364};
    os::TemporaryHome home;
    ZuTCommonParts::forgetSharedState();
    app::Wallet::markSpiritsInstructionDisplayed();
    app::SavedFaces::checkModelDataTable();
    {
        os::Application application(std::make_shared<os::ApplicationDelegate>());
        application.window().makeKeyAndVisible();
        RecordingRoot root;
        auto screen = std::make_shared<ZuTStartViewController>(1, app::SavedFaces::savedFaceTable(), 0);
        screen->setDelegate(&root);
        application.window().addSubview(screen->view());

        auto host = os::DisplayHost::open(application, 1);
        if (!host) {
            ASSERT_EQ(std::getenv("VESPERINE_EXPECT_WINDOW"), nullptr) << "no window could be opened";
            os::Driver driver(application);
            driver.drag(thumbnail, {thumbnail.x + 40, thumbnail.y}, 0.1);
            EXPECT_TRUE(root.events.empty());
            driver.tap(thumbnail);
            driver.advance(0.5);
        } else {
            test_support::runLoopUntil([] { return false; }, 0.3);
            std::string stroke = "xdotool mousemove --sync --window " + std::to_string(host->nativeWindow()) +
                " 52 364 mousedown 1 mousemove_relative --sync 20 0 mousemove_relative --sync 20 0 mouseup 1";
            ASSERT_EQ(std::system(stroke.c_str()), 0);
            test_support::runLoopUntil([] { return false; }, 0.3);
            EXPECT_TRUE(root.events.empty());
            ASSERT_TRUE(os::test::clickWindow(host->nativeWindow(), thumbnail));
            test_support::runLoopUntil([&] { return root.events.size() == 2; }, 30.0);
        }
        EXPECT_EQ(root.events, (std::vector<std::string>{"gallery", "gallery next"}));
        screen->view()->removeFromSuperview();
        os::test::drainMainRunLoop();
    }
    ZuTCommonParts::forgetSharedState();
}

}
