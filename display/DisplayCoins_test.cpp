/*
 * Runs the coin store's slide in and out on a host view in a test application, with a home
 * directory of its own. The fixture builds the coin view into the host, and the test then opens
 * the store, tries to open a second, closes it and compares the balance before and after.
 */
#include "display/DisplayCoins.h"

#include "app/state/ZuTCommonParts.h"
#include "app/state/shared_state.h"
#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/data/TemporaryHome.h"
#include "os/ui/Application.h"
#include "os/ui/Driver.h"
#include "os/ui/Window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

class DisplayCoinsTest : public ::testing::Test {
protected:
    DisplayCoinsTest()
        : application(std::make_shared<os::ApplicationDelegate>())
        , driver(application)
    {
        os::RunLoop::main()->setFramePacing(1.0 / 60.0);
        application.window().makeKeyAndVisible();
        std::filesystem::create_directories(home.path() / "Documents");
        ZuTCommonParts::forgetSharedState();
        // The layout must be built before the test asks for the amount label, which is null until
        // then.
        host->view()->addSubview(os::LayoutItem(coins.layoutItem([] {})).build());
        application.window().addSubview(host->view());
    }
    ~DisplayCoinsTest() override
    {
        host->view()->removeFromSuperview();
        driver.settle();
        ZuTCommonParts::forgetSharedState();
        os::RunLoop::main()->setFramePacing(0);
    }

    os::TemporaryHome home;
    os::VirtualClockScope time;
    os::Application application;
    os::Driver driver;
    // Declared before `coins`, which keeps a reference to this controller and so must be destroyed
    // first.
    std::shared_ptr<os::ViewController> host = std::make_shared<os::ViewController>();
    // Steps come back unguarded, so no slide may be pending when `coins` goes; the destructor
    // settles the driver before that.
    DisplayCoins coins{*host, nullptr, [](std::function<void()> step) { return step; }};
};

// One store at a time slides in over the screen; its back button slides it
// out, and the balance then shows what the wallet holds.
TEST_F(DisplayCoinsTest, OneStoreAtATimeAndTheBalanceAfterIt)
{
    coins.closeStore(); // no store: nothing moves
    EXPECT_EQ(host->view()->frame().x(), 0);

    coins.setCoinsAmount();
    const std::string before = coins.coinView().amountLabel()->text();
    coins.displayCoinsView();
    auto store = coins.getCoinsViewController();
    ASSERT_TRUE(store);
    coins.displayCoinsView();
    EXPECT_EQ(coins.getCoinsViewController(), store);
    driver.advance(0.4);
    // The 0.3 second slide is over at 0.4. Its end step has moved the host back to 0 and the
    // store, its subview, from one width to the right onto 0.
    EXPECT_EQ(host->view()->frame().x(), 0);
    EXPECT_EQ(store->view()->superview(), host->view().get());
    EXPECT_EQ(store->view()->frame().x(), 0);

    coinBalance += 2400;
    app::Wallet::updatePurchasedItems();
    store->closeButtonPressed();
    driver.advance(0.4);
    EXPECT_FALSE(coins.getCoinsViewController());
    EXPECT_FALSE(store->view()->superview());
    EXPECT_EQ(host->view()->frame().x(), 0);
    EXPECT_EQ(coins.coinView().amountLabel()->text(), std::to_string(std::stoi(before) + 2400));
}

} // namespace
