/*
 * Runs store purchases through the on-screen alerts and checks the coin balance afterwards. The
 * fixture puts up a window and sets up the store; each purchase test then starts a purchase, moves
 * virtual time on so that the alert appears, presses a button by index and moves time on again
 * before checking. The alert presenter and the payment queue's handler are shared beyond one test,
 * so the fixture clears them.
 */
#include "app/state/app_test_fixture.h"
#include "app/state/store_dialogs.h"

#include "os/core/Clock.h"
#include "os/ui/Application.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"

#include <cstdlib>

namespace {

// The application's state with a window on virtual time, as the store
// screens see it.
class StoreDialogs : public AppStateTest {
public:
    StoreDialogs()
    {
        writeCatalogue();
        // The window comes before the store set-up, which installs the dialogs only when an
        // application exists.
        application.window().makeKeyAndVisible();
        parts = std::make_unique<ZuTCommonParts>();
        parts->store().initIAP();
        driver.settle();
    }
    ~StoreDialogs() override
    {
        // This body runs before the members are destroyed, so the parts and both global hooks go
        // while the application still exists.
        parts.reset();
        app::StoreSide::setAlertPresenter(nullptr);
        os::PaymentQueue::defaultQueue().setConfirmationHandler(nullptr);
    }

    // Keeps a screenshot for people to look at when VESPERINE_SCREENSHOTS
    // names a folder.
    void keepScreenshot(const char* name)
    {
        if (const char* folder = std::getenv("VESPERINE_SCREENSHOTS"))
            driver.saveScreenshot(std::filesystem::path(folder) / name);
    }

    // Declared first so that virtual time covers the lifetime of the application, driver and
    // parts.
    os::VirtualClockScope time;
    os::Application application{std::make_shared<os::ApplicationDelegate>()};
    os::Driver driver{application};
    std::unique_ptr<ZuTCommonParts> parts;
};

TEST_F(StoreDialogs, APurchaseIsConfirmedOrCancelledInAnAlert)
{
    parts->store().startPurchaseWithIdentifier("2400coins");
    driver.advance(1); // the alert has faded in
    keepScreenshot("store_confirm_purchase.png");
    EXPECT_FALSE(driver.pressAlertButton(2)); // only Cancel and Buy
    ASSERT_TRUE(driver.pressAlertButton(1));  // Buy
    driver.advance(1);
    // The starting 500 coins plus the product's 2400.
    EXPECT_EQ(coinBalance, 2900);
    EXPECT_FALSE(driver.pressAlertButton(0)); // nothing left on screen

    parts->store().startPurchaseWithIdentifier("2400coins");
    driver.settle();
    ASSERT_TRUE(driver.pressAlertButton(0)); // Cancel: no error alert follows
    driver.advance(1);
    EXPECT_EQ(coinBalance, 2900);
    EXPECT_FALSE(driver.pressAlertButton(0));
    // The bought and the cancelled purchase have both left the queue.
    EXPECT_TRUE(os::PaymentQueue::defaultQueue().transactions().empty());
}

TEST_F(StoreDialogs, AStoreErrorIsShownUntilDismissed)
{
    // Scripted before the purchase starts, so the first alert to answer is the error's, not the
    // confirmation.
    os::PaymentQueue::defaultQueue().queuePurchaseOutcome(os::PurchaseOutcome::fail(4));
    parts->store().startPurchaseWithIdentifier("5500coins");
    driver.advance(1);
    keepScreenshot("store_purchase_not_allowed.png");
    ASSERT_TRUE(driver.pressAlertButton(0)); // "OK"
    driver.advance(1);
    EXPECT_FALSE(driver.pressAlertButton(0));
    EXPECT_EQ(coinBalance, 500);
}

TEST_F(StoreDialogs, ScreensShareTheTiledBackground)
{
    writeBundleFile("bg.jpg", bytesOf(patternImage(32, 32)->jpegData(0.9)));
    os::View view(os::Rect(0, 0, 320, 480));
    ZuTCommonParts::setViewBackground(view);
    // Asserted because the next line dereferences the pattern image.
    ASSERT_TRUE(view.backgroundColor().patternImage());
    EXPECT_EQ(view.backgroundColor().patternImage()->pixelWidth(), 32);
}

}
