/*
 * Plays purchases, refusals, failures, restores and relaunches against the payment queue and
 * checks what they leave in the balances, the delegate's events, the alerts and the files on disk.
 * The Store fixture supplies a catalogue and catches alerts; on top of it, launchStore stands for
 * an application launch and buy for one purchase. Results arrive through the main run loop, so it
 * has to be drained before anything is checked. A relaunch is played by forgetting the shared
 * state and resetting the default queue, so that only the files carry over. The last test leaves
 * the fixture aside and compares the bundle's catalogue with kStoreProducts.
 */
#include "app/state/StoreSide.h"
#include "app/state/app_test_fixture.h"

#include "os/services/store_ledger.h"

namespace {

// Turns the different callbacks into strings in one list, so a single comparison checks both their
// content and their order.
class RecordingDelegate : public ZuTCommonPartsDelegate {
public:
    void ZuTCommonPartsProductInitializationResult(bool available) override
    {
        events.push_back(available ? "products" : "no products");
    }
    void ZuTCommonPartsRestoreFinished() override { events.push_back("restore finished"); }
    void ZuTCommonPartsPaymentTransactionResult(
        int result, const std::shared_ptr<os::PaymentTransaction>& transaction) override
    {
        // A refusal before payment comes without a transaction, so this test must stay ahead of
        // the payment() call below.
        if (!transaction) {
            events.push_back(std::to_string(result) + " refused before paying");
            return;
        }
        const std::string& identifier = transaction->payment().productIdentifier;
        // Keeps what follows the last dot. Without a dot, rfind gives npos, npos + 1 wraps to 0
        // and the whole identifier is kept.
        events.push_back(std::to_string(result) + " " + identifier.substr(identifier.rfind('.') + 1));
    }
    std::vector<std::string> events;
};

class Store : public AppStateTest {
public:
    Store()
    {
        writeCatalogue();
        app::StoreSide::setAlertPresenter(
            [this](const std::string& title, const std::string& message, const std::string& button) {
                alerts.push_back(title + "|" + message + "|" + button);
            });
    }
    // The presenter is set through a static call and captures this fixture, so it has to be
    // cleared before the fixture is gone.
    ~Store() override { app::StoreSide::setAlertPresenter(nullptr); }

    // The shared object as the application makes it, with its products.
    std::unique_ptr<app::StoreSide> launchStore()
    {
        auto parts = std::make_unique<app::StoreSide>();
        // The delegate is set before initIAP so that the products result is recorded too; this is
        // why event lists that were not cleared begin with "products".
        parts->setDelegate(&delegate);
        parts->initIAP();
        os::test::drainMainRunLoop();
        return parts;
    }

    void buy(app::StoreSide& parts, const char* name, os::PurchaseOutcome outcome = os::PurchaseOutcome::buy())
    {
        // The outcome has to be queued before the payment that will use it. The drain then carries
        // that payment through to its result.
        os::PaymentQueue::defaultQueue().queuePurchaseOutcome(outcome);
        parts.startPurchaseWithIdentifier(name);
        os::test::drainMainRunLoop();
    }

    RecordingDelegate delegate;
    std::vector<std::string> alerts;
};

TEST_F(Store, ProductsAreKnownAfterTheResponse)
{
    auto parts = launchStore();
    EXPECT_TRUE(iapEnabled);
    EXPECT_TRUE(productsResponseReceived);
    EXPECT_TRUE(productsAvailable);
    EXPECT_EQ(delegate.events, std::vector<std::string>{"products"});
    EXPECT_EQ(storeProducts.size(), 7u);
    // value_or("nil") makes a missing title fail with a readable text instead of reading an empty
    // optional.
    EXPECT_EQ(app::StoreSide::storeItemLocalizedTitleWithId("10spirits").value_or("nil"), "10spirits");
    EXPECT_EQ(app::StoreSide::storeItemLocalizedPriceStringWithId("5500coins"), "$0.99");
    EXPECT_FALSE(app::StoreSide::storeItemLocalizedTitleWithId("99coins"));
    // An unknown product has no title at all, but its price string is still given, as a bare "$".
    EXPECT_EQ(app::StoreSide::storeItemLocalizedPriceStringWithId("99coins"), "$");
    EXPECT_EQ(app::StoreSide::skProductMetWithTitle("32000coins"), app::StoreSide::skProductMetWithId("32000coins"));

    // The flags checked below are shared and still true from the first launch, so they are
    // forgotten before the launch that may not take payments.
    os::test::EnvironmentVariable noPayments("VESPERINE_STORE_CAN_MAKE_PAYMENTS", "no");
    ZuTCommonParts::forgetSharedState();
    auto refused = launchStore();
    EXPECT_FALSE(iapEnabled);
    EXPECT_FALSE(productsResponseReceived);
}

TEST_F(Store, PurchasesAreCreditedSavedReportedAndFinished)
{
    auto parts = launchStore();
    buy(*parts, "12000coins");
    // A new wallet starts with 500 coins: 500 + 12000 = 12500. The next check reads the file, so
    // the sum is known to be saved and not just held in memory.
    EXPECT_EQ(coinBalance, 12500);
    EXPECT_EQ(readPlist(documents() + "PurchasedItemsPreference.plist").get("keyPurchasedCoins")->toInteger(), 12500);
    EXPECT_EQ(
        readPlist(documents() + "PurchasedSomethingPreference.plist"), os::Value(os::Dictionary{{"KeyPurchased", 1}}));

    // The default is already 1, so it is set to 0 to make the purchase visible. The credit assigns
    // 1 and does not add, which is why buying twice still ends at 1.
    infiniteSpirits = 0;
    buy(*parts, "infiniteSpirits");
    buy(*parts, "infiniteSpirits");
    EXPECT_EQ(infiniteSpirits, 1);
    buy(*parts, "10spirits"); // counted even while spirits are unlimited
    EXPECT_EQ(spiritBalance, 10);
    EXPECT_EQ(delegate.events,
        (std::vector<std::string>{
            "products", "0 12000coins", "0 infiniteSpirits", "0 infiniteSpirits", "0 10spirits"}));
    // An empty queue shows that the four transactions were finished, the repeated one included.
    EXPECT_TRUE(os::PaymentQueue::defaultQueue().transactions().empty());
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Store, FailuresShowTheirAlertExceptACancel)
{
    auto parts = launchStore();
    struct Case {
        os::PurchaseOutcome outcome;
        // The expected "title|message|button", or null where no alert may appear.
        const char* alert;
    };
    // The title is empty in each alert, and the message follows the error code; the failure with
    // code 9 shows the text it carries. A cancel is silent for the user, yet the delegate still
    // gets result 2 for it.
    const Case cases[] = {
        {os::PurchaseOutcome::fail(4), "|Purchase not allowed|OK"},
        {os::PurchaseOutcome::fail(0), "|unknown error|OK"},
        {os::PurchaseOutcome::fail(1), "|Invalid client|OK"},
        {os::PurchaseOutcome::fail(3), "|Invalid payment|OK"},
        {os::PurchaseOutcome::fail(9, "Card declined"), "|Card declined|OK"},
        {os::PurchaseOutcome::cancel(), nullptr},
    };
    for (const Case& c : cases) {
        alerts.clear();
        delegate.events.clear();
        buy(*parts, "2400coins", c.outcome);
        EXPECT_EQ(alerts, c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{});
        EXPECT_EQ(delegate.events, std::vector<std::string>{"2 2400coins"});
    }
    // Six failed purchases leave the starting 500 coins, and the failed transactions are finished
    // as well, so none stays in the queue.
    EXPECT_EQ(coinBalance, 500);
    EXPECT_TRUE(os::PaymentQueue::defaultQueue().transactions().empty());
}

TEST_F(Store, RestoreCreditsOnlyUnlimitedSpirits)
{
    // Restored transactions left unfinished by an earlier launch, one of
    // them for coins.
    os::StoreLedger ledger;
    for (const char* name : {"2400coins", "infiniteSpirits"}) {
        os::LedgerRecord record;
        record.transactionIdentifier = std::string("restored-") + name;
        record.productIdentifier = std::string(kStoreProductPrefix) + name;
        record.state = os::TransactionState::Restored;
        record.originalTransactionIdentifier = std::string("original-") + name;
        ledger.unfinished.push_back(record);
    }
    ASSERT_TRUE(os::saveStoreLedger(ledger));
    // Loading comes first because it overwrites the balances. The 0 is then saved, so that the
    // launch starts from it; with the default of 1 the check below would pass even if the restore
    // credited nothing.
    app::Wallet::checkPurchasedItems();
    infiniteSpirits = 0;
    app::Wallet::updatePurchasedItems();

    auto parts = launchStore();
    // The restored 2400 coins are reported with result 3 but not added, and their transaction is
    // finished like the other.
    EXPECT_EQ(coinBalance, 500);
    EXPECT_EQ(infiniteSpirits, 1);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"products", "3 2400coins", "3 infiniteSpirits"}));
    EXPECT_TRUE(os::loadStoreLedger()->unfinished.empty());

    // A restore through the store gives back the unlimited spirits bought.
    buy(*parts, "infiniteSpirits");
    buy(*parts, "5500coins");
    infiniteSpirits = 0;
    // 500 + 5500 = 6000 coins, which the restore must leave alone. It brings back the unlimited
    // spirits only, so one transaction event precedes "restore finished".
    int coins = coinBalance;
    delegate.events.clear();
    parts->restorePurchase();
    os::test::drainMainRunLoop();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"3 infiniteSpirits", "restore finished"}));
    EXPECT_EQ(infiniteSpirits, 1);
    EXPECT_EQ(coinBalance, coins);
}

// A purchase is credited exactly once, whatever stops it between the
// store's record, the balance and the finish: the next launch redelivers
// what is not finished, and the purchases file says what it already holds.
TEST_F(Store, APurchaseIsCreditedExactlyOnceAcrossFailuresAndLaunches)
{
    struct Case {
        const char* what;
        const char* interrupted; // the file whose write stops as if the application ended
        // Whether the credit reaches the purchases file before the interruption; if not, it has to
        // be undone and made at the next launch.
        bool creditedAtOnce;
    };
    const Case cases[] = {
        {"the balance cannot be saved", "PurchasedItemsPreference.plist", false},
        {"the application ends between the credit and the finish", "StoreLedger.plist", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files, the shared state and the queue outlive a round of the loop, so each case
        // clears them before it launches.
        std::filesystem::remove(documents() + "PurchasedItemsPreference.plist");
        std::filesystem::remove(os::storeLedgerPath());
        ZuTCommonParts::forgetSharedState();
        os::PaymentQueue::resetDefaultQueue();
        alerts.clear();
        delegate.events.clear();
        auto parts = launchStore();
        const std::string file = c.interrupted;
        // The ledger takes the purchase, then the interrupted file fails.
        int ledgerWrites = 0;
        // True lets a write go on, false stops it. The counter moves only when the ledger is the
        // interrupted file: its first write, which records the purchase, passes and later ones
        // stop. Writes of the purchases file all stop in the other case.
        os::setAtomicWriteInterruption([&](const std::filesystem::path& target) {
            return target.filename() != file || (file == "StoreLedger.plist" && ++ledgerWrites == 1);
        });
        buy(*parts, "2400coins");
        os::setAtomicWriteInterruption(nullptr);
        // 500 + 2400 = 2900 where the credit was written; otherwise the balance is rolled back to
        // 500 and the delegate gets result 2.
        EXPECT_EQ(coinBalance, c.creditedAtOnce ? 2900 : 500);
        EXPECT_EQ(
            delegate.events, (std::vector<std::string>{"products", c.creditedAtOnce ? "0 2400coins" : "2 2400coins"}));
        EXPECT_EQ(alerts.size(), c.creditedAtOnce ? 0u : 1u);
        if (!c.creditedAtOnce) {
            EXPECT_NE(alerts.front().find("purchase not stored"), std::string::npos) << alerts.front();
            EXPECT_EQ(os::PaymentQueue::defaultQueue().transactions().size(), 1u);
        }
        // A later write of the balances keeps only what was credited.
        ASSERT_TRUE(app::Wallet::updatePurchasedItems());

        // Next launch: the unfinished purchase comes again and ends credited
        // once.
        parts.reset();
        // The relaunch must find nothing in memory. A credit left over without its record would be
        // saved by the write above and made again here, ending at 500 + 2400 + 2400 = 5300.
        ZuTCommonParts::forgetSharedState();
        os::PaymentQueue::resetDefaultQueue();
        parts = launchStore();
        EXPECT_EQ(coinBalance, 2900);
        EXPECT_TRUE(os::PaymentQueue::defaultQueue().transactions().empty());
        EXPECT_TRUE(os::loadStoreLedger()->unfinished.empty());
        // Forgetting once more makes the getter read the file, so 2900 is what was saved.
        ZuTCommonParts::forgetSharedState();
        EXPECT_EQ(app::Wallet::getCoinsAmount(), 2900);
    }
}

// A balance near the largest an int holds: a purchase that would pass it is
// refused before the user pays (2,147,483,000 coins and 2,400 more were saved
// and shown as -2,147,481,896), and one bought while another filled the
// balance stays unfinished for the next launch. Other products still sell.
TEST_F(Store, APurchaseThatWouldPassTheLargestBalanceIsRefused)
{
    auto parts = launchStore();
    // This leaves room for 647 more coins, since the largest int is 2147483647; 2400 do not fit.
    coinBalance = 2147483000;
    ASSERT_TRUE(app::Wallet::updatePurchasedItems());
    delegate.events.clear();
    // Started without buy(), which would leave behind a queued outcome that no payment uses.
    parts->startPurchaseWithIdentifier("2400coins");
    os::test::drainMainRunLoop();
    EXPECT_EQ(coinBalance, 2147483000);
    // The test bundle has no text table: the alert shows the text's key.
    EXPECT_EQ(alerts, std::vector<std::string>{"|balance full|OK"});
    EXPECT_EQ(delegate.events, std::vector<std::string>{"2 refused before paying"});
    EXPECT_TRUE(os::PaymentQueue::defaultQueue().transactions().empty());

    buy(*parts, "10spirits");
    EXPECT_EQ(spiritBalance, 10);

    // Bought while the balance had room, delivered when it has none.
    coinBalance = 1000;
    // 1000 + 32000 fits, so the purchase starts. The balance is raised before the drain delivers
    // it, so the room has to be checked again at delivery.
    os::PaymentQueue::defaultQueue().queuePurchaseOutcome(os::PurchaseOutcome::buy());
    parts->startPurchaseWithIdentifier("32000coins");
    coinBalance = 2147483000;
    os::test::drainMainRunLoop();
    EXPECT_EQ(coinBalance, 2147483000);
    EXPECT_EQ(delegate.events.back(), "2 32000coins");
    EXPECT_EQ(os::PaymentQueue::defaultQueue().transactions().size(), 1u);
    // The 10spirits purchase was the last to save, with 2147483000 coins. Neither the 1000 set in
    // between nor a wrapped sum may have reached the file.
    ZuTCommonParts::forgetSharedState();
    EXPECT_EQ(app::Wallet::getCoinsAmount(), 2147483000) << "what was saved";
}

}

namespace {

// The bundle's own catalogue sells what the application credits.
TEST(StoreCatalogOfTheBundle, SellsEveryProductWithItsType)
{
    os::TemporaryHome home;
    os::Error error;
    auto catalogue = os::loadStoreCatalogue(&error);
    ASSERT_TRUE(catalogue) << error.description();
    // A product added to kStoreProducts needs an entry in the bundle's catalogue, or this loop
    // fails on its name.
    for (const StoreProductCredit& credit : kStoreProducts) {
        SCOPED_TRACE(credit.name);
        const os::Product* product = catalogue->find(std::string(kStoreProductPrefix) + std::string(credit.name));
        ASSERT_NE(product, nullptr);
        EXPECT_FALSE(product->localizedTitle.empty());
        EXPECT_FALSE(product->priceLocale.currencySymbol.empty());
        // The comparison works both ways: unlimited spirits must be non-consumable, and products
        // that only add coins or spirits must not be.
        EXPECT_EQ(product->type == os::ProductType::NonConsumable, credit.infiniteSpirits);
    }
}

}
