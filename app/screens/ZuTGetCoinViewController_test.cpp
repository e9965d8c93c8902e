/*
 * Drives the coin store with simulated taps and prepared purchase outcomes, and checks the screen,
 * the balance, the saved files and the shared store's delegate. RecordingCoinStore is both the
 * screen and its own delegate, so its events hold store results and the close call in the order
 * they came. An outcome is queued before the tap that uses it, and driver.advance() then lets the
 * purchase run on. The expected sums start from a balance of 500 coins.
 */
#include "app/screens/ZuTGetCoinViewController.h"

#include "app/screens/screen_test_fixture.h"
#include "app/screens/tap_points_test.h"

#include "os/data/property_list.h"

// A namespace of its own: the screen's tap points are named as every
// other screen's are.
namespace get_coin_screen_test {

using namespace tap::getCoin;

// The coin store as the display screen shows it, recording what the store
// reports and whether it was told to close.
class RecordingCoinStore : public ZuTGetCoinViewController, public ZuTGetCoinViewControllerDelegate {
public:
    explicit RecordingCoinStore(ZuTCommonParts* parts)
        : ZuTGetCoinViewController(parts)
    {
        // The base constructor has already set its result handler by now, so it can be picked up
        // and wrapped below.
        setDelegate(this);
        // What the store reports, then what the screen does with it.
        auto screen = storeWork().onTransactionResult;
        // The screen's own handler is captured by value because this assignment replaces the
        // member it came from. It still has to run, since it refreshes the balance label that the
        // tests read.
        storeWork().onTransactionResult = [this, screen](
                                              int result, const std::shared_ptr<os::PaymentTransaction>& transaction) {
            events.push_back(std::to_string(result) + " " + transaction->payment().productIdentifier);
            screen(result, transaction);
        };
    }
    void ZuTGetCoinViewControllerClose() override { events.push_back("close"); }

    // A result is kept as its number, a space and the product identifier; closing adds "close".
    std::vector<std::string> events;
};

class CoinStore : public ScreenTest {
public:
    std::shared_ptr<RecordingCoinStore> openStore()
    {
        // Reads parts at the time of the call, so a test that replaces parts must do so before
        // opening the store.
        auto store = std::make_shared<RecordingCoinStore>(parts.get());
        show(store);
        return store;
    }

    // Every button of the screen is enabled (true) or disabled (false).
    static bool buttonsEnabled(os::View& root, bool enabled)
    {
        // Walks the tree depth first and stops at the first button in the wrong state. The root
        // itself is not looked at, and a tree without buttons passes.
        for (const auto& view : root.subviews()) {
            if (auto* button = dynamic_cast<os::Button*>(view.get()); button && button->isEnabled() != enabled)
                return false;
            if (!buttonsEnabled(*view, enabled))
                return false;
        }
        return true;
    }
};

TEST_F(CoinStore, APurchaseIsConfirmedInADialogThenCreditedSavedAndReported)
{
    // No outcome is queued in this test, so the purchase waits at a confirmation dialog until a
    // button is pressed.
    launchStore();
    auto store = openStore();
    driver.tap(kBuy12000);
    driver.advance(1);
    // While the store asks, every button waits and the spinner turns.
    EXPECT_TRUE(buttonsEnabled(*store->view(), false));
    // An assertion that ends the test, because the next line dereferences the indicator.
    ASSERT_TRUE(store->storeWork().purchaseIndicator());
    EXPECT_TRUE(store->storeWork().purchaseIndicator()->isAnimating());
    EXPECT_EQ(store->coinItemID(), "12000coins");
    EXPECT_TRUE(looksLike("coin_store_confirm_en.png"));

    ASSERT_TRUE(driver.pressAlertButton(1)); // Buy
    driver.advance(1);
    // 500 + 12000. The same total has to show up in the global, in the label and in the saved
    // property list.
    EXPECT_EQ(coinBalance, 12500);
    EXPECT_EQ(store->coinslabel()->text(), "12500");
    EXPECT_EQ(store->events, std::vector<std::string>{"0 org.vesperine.app.12000coins"});
    auto purchases = os::readPropertyList(ZuTFileUtils::docDirSlash() + "PurchasedItemsPreference.plist");
    ASSERT_TRUE(purchases);
    EXPECT_EQ(purchases->get("keyPurchasedCoins")->toInteger(), 12500);
    EXPECT_TRUE(std::filesystem::exists(ZuTFileUtils::docDirSlash() + "PurchasedSomethingPreference.plist"));
    EXPECT_TRUE(buttonsEnabled(*store->view(), true));
    EXPECT_FALSE(store->storeWork().purchaseIndicator());
    EXPECT_FALSE(alertMessage());
}

TEST_F(CoinStore, AFailedPurchaseReportsTwoAndLeavesTheBalance)
{
    struct Case {
        os::PurchaseOutcome outcome;
        std::optional<std::string> alert;
    };
    // Three failures that all report 2; they differ in the alert, and a cancelled purchase shows
    // none.
    const Case cases[] = {
        {os::PurchaseOutcome::cancel(), std::nullopt},
        {os::PurchaseOutcome::fail(4), "Purchase not allowed"},
        {os::PurchaseOutcome::fail(0), "unknown error"},
    };
    launchStore();
    auto store = openStore();
    for (const Case& c : cases) {
        // Cleared so that each round compares exactly one event.
        store->events.clear();
        os::PaymentQueue::defaultQueue().queuePurchaseOutcome(c.outcome);
        driver.tap(kBuy2400);
        driver.advance(1);
        EXPECT_EQ(alertMessage(), c.alert);
        EXPECT_EQ(store->events, std::vector<std::string>{"2 org.vesperine.app.2400coins"});
        EXPECT_EQ(store->coinslabel()->text(), "500");
        EXPECT_TRUE(buttonsEnabled(*store->view(), true));
        if (c.alert) {
            // Closes this round's alert, so the next round's alertMessage() reads its own.
            ASSERT_TRUE(driver.pressAlertButton(0));
            driver.advance(1);
        }
    }
    EXPECT_EQ(coinBalance, 500);
}

TEST_F(CoinStore, AScreenThatGoesHearsNothingMoreFromTheStore)
{
    launchStore();
    // The first round leaves by the back button, the second just drops the screen; in both a
    // purchase is still running.
    for (bool closedByItsButton : {true, false}) {
        auto store = openStore();
        os::PaymentQueue::defaultQueue().queuePurchaseOutcome(os::PurchaseOutcome::buy());
        driver.tap(kBuy2400);
        // Time has not been advanced since the tap, so the purchase is open and the screen's store
        // work is the delegate.
        EXPECT_EQ(parts->store().delegate(), &store->storeWork());
        if (closedByItsButton) {
            driver.tap(kBackButton);
            EXPECT_EQ(store->events.back(), "close");
        }
        store->view()->removeFromSuperview();
        store.reset();
        // In the second round closeButtonPressed() never ran, so the delegate has to be cleared by
        // the screen's going alone.
        EXPECT_EQ(parts->store().delegate(), nullptr);
        // A purchase finishing later reaches no screen (and no freed one).
        os::PaymentQueue::defaultQueue().queuePurchaseOutcome(os::PurchaseOutcome::buy());
        parts->store().startPurchaseWithIdentifier("5500coins");
        driver.advance(1);
    }
    // Each round completes two purchases, the one begun on the screen and the later one: 500 + 2 *
    // 7900 = 16300. The coins are credited although no screen is listening.
    EXPECT_EQ(coinBalance, 500 + 2 * (2400 + 5500));

    // Closing leaves another screen's delegation alone.
    auto store = openStore();
    ZuTCommonPartsDelegate other;
    parts->store().setDelegate(&other);
    driver.tap(kBackButton);
    EXPECT_EQ(parts->store().delegate(), &other);
    // The other delegate is a local object, so the store must let go of it before the test ends.
    parts->store().setDelegate(nullptr);
}

TEST_F(CoinStore, PacksTheStoreDidNotListCannotBeBought)
{
    // Opened before the store's products are known.
    parts = std::make_unique<ZuTCommonParts>();
    auto store = openStore();
    driver.tap(kBuy2400);
    driver.advance(1);
    EXPECT_FALSE(alertMessage());
    EXPECT_FALSE(store->storeWork().purchaseIndicator());
    EXPECT_EQ(parts->store().delegate(), nullptr);
    // The tap must leave nothing behind: no alert, spinner, delegate or transaction.
    EXPECT_TRUE(os::PaymentQueue::defaultQueue().transactions().empty());
    driver.tap(kBackButton);
    EXPECT_EQ(store->events, std::vector<std::string>{"close"});
}

TEST_F(CoinStore, ShowsThePacksWithTheirTitlesAndPricesInEachLanguage)
{
    for (const char* language : {"en", "ja"}) {
        useLanguage(language);
        ZuTCommonParts::forgetSharedState();
        launchStore();
        // Set before the screen opens, because viewDidLoad() copies the balance into the label and
        // a later change would not reach the picture.
        coinBalance = 2750;
        auto store = openStore();
        EXPECT_TRUE(looksLike(std::string("coin_store_") + language + ".png")) << language;
        store->view()->removeFromSuperview();
    }
}

} // namespace get_coin_screen_test
