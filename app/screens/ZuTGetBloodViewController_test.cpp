/*
 * Plays purchases and restores through the store screen and checks the count shown, the alerts and
 * the order of events. RecordingSpiritsStore is both the screen and its own delegate, and writes
 * store results and the close into one list, so a test can compare their order. launchWithSpirits
 * must come before openStore, since it prepares the store and the balances that the screen reads
 * as it loads.
 */
#include "app/screens/ZuTGetBloodViewController.h"

#include "app/screens/screen_test_fixture.h"
#include "app/screens/tap_points_test.h"

#include "os/services/store_ledger.h"

// A namespace of its own: the screen's tap points are named as every
// other screen's are.
namespace get_blood_screen_test {

using namespace tap::getBlood;

class RecordingSpiritsStore : public ZuTGetBloodViewController, public ZuTGetBloodViewControllerDelegate {
public:
    explicit RecordingSpiritsStore(ZuTCommonParts* parts)
        : ZuTGetBloodViewController(parts)
    {
        setDelegate(this);
        // What the store reports, then what the screen does with it.
        auto screen = storeWork().onTransactionResult;
        // Wraps the handler that the screen's constructor installed. The copy is called last, so
        // the result is noted before anything the screen does about it; without that call neither
        // the count nor the alert would follow.
        storeWork().onTransactionResult = [this, screen](
                                              int result, const std::shared_ptr<os::PaymentTransaction>& transaction) {
            const std::string& identifier = transaction->payment().productIdentifier;
            // Keeps the result and the last part of the identifier: 0 for one ending in
            // ".10spirits" becomes "0 10spirits". An identifier without a dot stays whole, as npos
            // + 1 wraps to 0.
            events.push_back(std::to_string(result) + " " + identifier.substr(identifier.rfind('.') + 1));
            screen(result, transaction);
        };
    }
    void ZuTGetBloodViewControllerClose() override { events.push_back("close"); }

    std::vector<std::string> events;
};

class SpiritsStore : public ScreenTest {
public:
    // Balances as the purchases file holds them, then the store at launch.
    void launchWithSpirits(int spirits, int unlimited)
    {
        launchStore();
        // Set after the launch, so whatever balances it left are replaced.
        spiritBalance = spirits;
        infiniteSpirits = unlimited;
        app::Wallet::updatePurchasedItems();
    }

    std::shared_ptr<RecordingSpiritsStore> openStore()
    {
        auto store = std::make_shared<RecordingSpiritsStore>(parts.get());
        show(store);
        return store;
    }

    static os::LedgerRecord purchase(const char* name, os::ProductType type)
    {
        os::LedgerRecord record;
        // Built from the name, so two records in a ledger differ as long as their names do.
        record.transactionIdentifier = std::string("bought-") + name;
        record.productIdentifier = std::string("org.vesperine.app.") + name;
        record.type = type;
        return record;
    }
};

TEST_F(SpiritsStore, APurchaseShowsTheNewCount)
{
    struct Case {
        os::Point button;
        os::PurchaseOutcome outcome;
        int unlimited;
        const char* shown;
        const char* reported;
    };
    // From 7 spirits, a purchase of 10 shows 17 and a failed one still 7. The third case starts
    // unlimited; the last becomes so through the purchase itself.
    const Case cases[] = {
        {kBuy10, os::PurchaseOutcome::buy(), 0, "17", "0 10spirits"},
        {kBuy10, os::PurchaseOutcome::fail(2), 0, "7", "2 10spirits"},
        // Unlimited: "∞", whatever the count.
        {kBuy10, os::PurchaseOutcome::buy(), 1, "∞", "0 10spirits"},
        {kBuyInfinite, os::PurchaseOutcome::buy(), 0, "∞", "0 infiniteSpirits"},
    };
    for (const Case& c : cases) {
        launchWithSpirits(7, c.unlimited);
        auto store = openStore();
        // Queued before the tap, so the outcome is waiting when the purchase starts.
        os::PaymentQueue::defaultQueue().queuePurchaseOutcome(c.outcome);
        driver.tap(c.button);
        driver.advance(1);
        EXPECT_EQ(store->virusCountLabel()->text(), c.shown) << c.reported;
        // A single entry also proves that a purchase, unlike an acknowledged restore, leaves the
        // screen open.
        EXPECT_EQ(store->events, std::vector<std::string>{c.reported});
        // The screen raises no alert of its own for a purchase.
        EXPECT_FALSE(alertMessage()) << c.reported;
        EXPECT_FALSE(store->storeWork().purchaseIndicator());
        store->view()->removeFromSuperview();
    }
}

TEST_F(SpiritsStore, ARestoreOfSeveralProductsSaysSoOnceAndClosesOnce)
{
    // Bought earlier: unlimited spirits, and a spirit pack an older store
    // listed as kept for good. Only unlimited spirits come back.
    os::StoreLedger ledger;
    ledger.purchases = {purchase("infiniteSpirits", os::ProductType::NonConsumable),
        purchase("30spirits", os::ProductType::NonConsumable)};
    // Saved before the launch, so the store starts with these purchases in its ledger.
    ASSERT_TRUE(os::saveStoreLedger(ledger));
    launchWithSpirits(3, 0);
    auto store = openStore();

    driver.tap(kRestoreButton);
    driver.advance(1);
    // Both products are reported, but there is no close yet: that waits for the alert's button.
    EXPECT_EQ(store->events, (std::vector<std::string>{"3 infiniteSpirits", "3 30spirits"}));
    EXPECT_EQ(alertMessage(), "Your purchases have been restored.");
    EXPECT_EQ(infiniteSpirits, 1);
    // Still 3 and not 33: the restored pack is reported but adds nothing to the count.
    EXPECT_EQ(spiritBalance, 3);
    EXPECT_EQ(coinBalance, 500);
    EXPECT_EQ(store->virusCountLabel()->text(), "∞");

    ASSERT_TRUE(driver.pressAlertButton(0));
    driver.advance(1);
    EXPECT_FALSE(alertMessage());
    // One close for two products, as they shared one alert.
    EXPECT_EQ(store->events, (std::vector<std::string>{"3 infiniteSpirits", "3 30spirits", "close"}));
    // The store object stays behind in parts, so it must no longer point to the closed screen.
    EXPECT_EQ(parts->store().delegate(), nullptr);
}

TEST_F(SpiritsStore, ARestoreWithNothingToBringBackOnlyEndsTheSpinner)
{
    launchWithSpirits(3, 0);
    auto store = openStore();
    driver.tap(kRestoreButton);
    driver.advance(1);
    // With no product there is no transaction result, so the indicator can end only through
    // onRestoreFinished.
    EXPECT_TRUE(store->events.empty());
    EXPECT_FALSE(alertMessage());
    EXPECT_FALSE(store->storeWork().purchaseIndicator());
    // An empty restore leaves the screen open, and the back button closes it without the clock
    // having to advance.
    driver.tap(kBackButton);
    EXPECT_EQ(store->events, std::vector<std::string>{"close"});
    EXPECT_EQ(parts->store().delegate(), nullptr);
}

TEST_F(SpiritsStore, ShowsThePacksWithTheirTitlesAndPricesInEachLanguage)
{
    for (const char* language : {"en", "ja"}) {
        useLanguage(language);
        // Dropped, and the store launched again, so that the second language starts with nothing
        // shared from the first.
        ZuTCommonParts::forgetSharedState();
        launchWithSpirits(12, 0);
        auto store = openStore();
        EXPECT_TRUE(looksLike(std::string("spirits_store_") + language + ".png")) << language;
        store->view()->removeFromSuperview();
    }
}

} // namespace get_blood_screen_test
