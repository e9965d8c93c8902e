#include "os/services/PaymentQueue.h"
#include "os/services/ProductsRequest.h"
#include "os/services/store_ledger.h"

#include "os/core/log.h"
#include "os/data/TemporaryHome.h"
#include "os/data/UserDefaults.h"
#include "os/data/atomic_file.h"
#include "os/services/services_test_support.h"

#include <fstream>
#include <gtest/gtest.h>

namespace os {
namespace {

constexpr const char* Coins2400 = "org.vesperine.app.2400coins";
constexpr const char* Coins5500 = "org.vesperine.app.5500coins";
constexpr const char* Coins12000 = "org.vesperine.app.12000coins";
constexpr const char* Infinite = "org.vesperine.app.infiniteSpirits";

Value productEntry(const char* identifier, const char* title, Value price, bool consumable = true)
{
    return Dictionary{{"ProductIdentifier", identifier}, {"LocalizedTitle", Dictionary{{"en", title}}},
        {"Price", std::move(price)}, {"PriceLocale", "ja_JP@currency=JPY"}, {"CurrencySymbol", "\u00a5"},
        {"Consumable", consumable}};
}

// A fresh sandbox and a bundle holding only a store catalogue.
class StoreTest : public ::testing::Test {
protected:
    StoreTest()
        : m_bundle("VESPERINE_BUNDLE", (m_home.path() / "bundle").string())
    {
        std::filesystem::create_directories(m_home.path() / "bundle");
        writeCatalogue(Array{
            productEntry(Coins2400, "2400 Coins", "0.99"),
            productEntry(Coins5500, "5500 Coins", "1.99"),
            productEntry(Coins12000, "12000 Coins", 3.99),
            productEntry(Infinite, "Unlimited Spirits", "4.99", false),
        });
        PaymentQueue::resetDefaultQueue();
    }
    ~StoreTest() override
    {
        test::drainMainRunLoop();
        PaymentQueue::resetDefaultQueue();
    }

    void writeCatalogue(Array products)
    {
        writePropertyList(m_home.path() / "bundle" / StoreCatalogueFileName,
            Dictionary{{"Products", std::move(products)}}, PropertyListFormat::Xml);
    }

    TemporaryHome m_home;
    test::EnvironmentVariable m_bundle;
    test::EnvironmentVariable m_canPay{"VESPERINE_STORE_CAN_MAKE_PAYMENTS", std::nullopt};
    test::EnvironmentVariable m_answer{"VESPERINE_STORE_PURCHASE_ANSWER", std::nullopt};
};

// Keeps every event it is told, as text.
class RecordingObserver : public PaymentTransactionObserver {
public:
    void transactionsUpdated(PaymentQueue&, const std::vector<std::shared_ptr<PaymentTransaction>>& batch) override
    {
        std::string line = "updated";
        for (const auto& transaction : batch) {
            line += " " + transaction->payment().productIdentifier.substr(18) + ":" + stateName(transaction->state());
            if (transaction->error())
                line += " code " + std::to_string(transaction->error()->code);
            last.push_back(transaction);
        }
        events.push_back(line);
    }
    void transactionsRemoved(PaymentQueue&, const std::vector<std::shared_ptr<PaymentTransaction>>& batch) override
    {
        for (const auto& transaction : batch)
            events.push_back("removed " + transaction->payment().productIdentifier.substr(18));
    }
    void restoreFinished(PaymentQueue&) override { events.push_back("restore finished"); }
    void restoreFailed(PaymentQueue&, const Error& error) override
    {
        events.push_back("restore failed " + error.domain);
    }

    static std::string stateName(TransactionState state)
    {
        const char* names[] = {"purchasing", "purchased", "failed", "restored"};
        return names[static_cast<int>(state)];
    }

    std::vector<std::string> events;
    std::vector<std::shared_ptr<PaymentTransaction>> last;
};

class RecordingRequestDelegate : public ProductsRequestDelegate {
public:
    void productsReceived(ProductsRequest&, const ProductsResponse& answer) override { response = answer; }
    void requestFailed(ProductsRequest&, const Error& failure) override { error = failure; }

    std::optional<ProductsResponse> response;
    std::optional<Error> error;
};

TEST_F(StoreTest, ProductsRequestAnswersWithTheCatalogueProductsOnTheMainLoop)
{
    auto request = ProductsRequest::create({Coins2400, Coins5500, Coins12000, "org.vesperine.app.32000coins"});
    RecordingRequestDelegate delegate;
    request->setDelegate(&delegate);
    request->start();
    EXPECT_FALSE(delegate.response) << "answered before start() returned";
    test::drainMainRunLoop();

    ASSERT_TRUE(delegate.response);
    const auto& products = delegate.response->products;
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[0].productIdentifier, Coins2400);
    EXPECT_EQ(products[0].localizedTitle, "2400 Coins");
    EXPECT_EQ(products[0].price, *Decimal::parse("0.99"));
    EXPECT_EQ(products[0].priceLocale.currencySymbol, "\u00a5");
    EXPECT_EQ(products[0].priceLocale.identifier, "ja_JP@currency=JPY");
    EXPECT_EQ(products[0].priceLocale.currencyCode, "JPY");
    EXPECT_EQ(products[1].productIdentifier, Coins5500);
    EXPECT_EQ(products[2].productIdentifier, Coins12000);
    EXPECT_EQ(products[2].price, *Decimal::parse("3.99"));
    EXPECT_EQ(delegate.response->invalidProductIdentifiers, std::vector<std::string>{"org.vesperine.app.32000coins"});
    EXPECT_FALSE(delegate.error);
}

TEST_F(StoreTest, CatalogueLeavesOutBrokenEntriesAndAMissingCatalogueFailsTheRequest)
{
    UserDefaults::standard().set("AppleLanguages", Array{"ja", "en"});
    Dictionary titled{{"ProductIdentifier", "a.titled"},
        {"LocalizedTitle", Dictionary{{"en", "English"}, {"ja", "Japanese"}}}, {"Price", 1}};
    Dictionary untitled{{"ProductIdentifier", "a.untitled"}, {"LocalizedTitle", Dictionary{{"fr", ""}}}, {"Price", 1}};
    writeCatalogue(Array{
        productEntry("a.ok", "Fine", "2.50"),
        productEntry("a.negative", "Below zero", "-1"),
        productEntry("a.text", "Not a price", "cheap"),
        productEntry("", "No identifier", "1"),
        productEntry("a.ok", "Repeated", "9"),
        Value("not a dictionary"),
        titled,
        untitled,
    });
    LogCapture logs;
    Error error;
    auto catalogue = loadStoreCatalogue(&error);
    ASSERT_TRUE(catalogue) << error.description();
    ASSERT_EQ(catalogue->products.size(), 2u);
    EXPECT_EQ(catalogue->products[0].localizedTitle, "Fine");
    EXPECT_EQ(catalogue->products[1].localizedTitle, "Japanese");
    EXPECT_EQ(catalogue->products[1].priceLocale.currencySymbol, "$"); // the defaults
    EXPECT_EQ(logs.lines().size(), 6u);

    std::filesystem::remove(m_home.path() / "bundle" / StoreCatalogueFileName);
    auto request = ProductsRequest::create({"a.ok"});
    RecordingRequestDelegate delegate;
    request->setDelegate(&delegate);
    request->start();
    test::drainMainRunLoop();
    EXPECT_FALSE(delegate.response);
    ASSERT_TRUE(delegate.error);
    EXPECT_EQ(delegate.error->domain, StoreErrorDomain);
}

TEST_F(StoreTest, PurchaseOutcomesReachTheObserver)
{
    struct Case {
        const char* name;
        std::optional<PurchaseOutcome> scripted;
        std::optional<std::string> answerSetting;
        std::optional<std::string> canPaySetting;
        const char* product;
        std::vector<std::string> events;
        const char* description;
    };
    const Case cases[] = {
        {"scripted buy", PurchaseOutcome::buy(), {}, {}, Coins2400,
            {"updated 2400coins:purchasing", "updated 2400coins:purchased"}, nullptr},
        {"scripted cancel", PurchaseOutcome::cancel(), {}, {}, Coins2400,
            {"updated 2400coins:purchasing", "updated 2400coins:failed code 2"}, "The purchase was cancelled."},
        {"scripted failure code 4", PurchaseOutcome::fail(4), {}, {}, Coins5500,
            {"updated 5500coins:purchasing", "updated 5500coins:failed code 4"},
            "Purchases are not allowed on this device."},
        {"scripted failure with text", *PurchaseOutcome::parse("fail 7 Card declined"), {}, {}, Coins5500,
            {"updated 5500coins:purchasing", "updated 5500coins:failed code 7"}, "Card declined"},
        {"automatic answer buy", {}, "buy", {}, Infinite,
            {"updated infiniteSpirits:purchasing", "updated infiniteSpirits:purchased"}, nullptr},
        {"nobody answers: cancelled", {}, {}, {}, Coins2400,
            {"updated 2400coins:purchasing", "updated 2400coins:failed code 2"}, nullptr},
        {"unknown product", PurchaseOutcome::buy(), {}, {}, "org.vesperine.app.1000000coins",
            {"updated 1000000coins:purchasing", "updated 1000000coins:failed code 3"}, nullptr},
        {"payments not allowed", PurchaseOutcome::buy(), {}, "0", Coins2400,
            {"updated 2400coins:purchasing", "updated 2400coins:failed code 4"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::EnvironmentVariable answer("VESPERINE_STORE_PURCHASE_ANSWER", c.answerSetting);
        test::EnvironmentVariable canPay("VESPERINE_STORE_CAN_MAKE_PAYMENTS", c.canPaySetting);
        PaymentQueue::resetDefaultQueue();
        auto& queue = PaymentQueue::defaultQueue();
        RecordingObserver observer;
        queue.addTransactionObserver(&observer);
        if (c.scripted)
            queue.queuePurchaseOutcome(*c.scripted);
        queue.addPayment({c.product});
        EXPECT_TRUE(observer.events.empty());
        test::drainMainRunLoop();
        EXPECT_EQ(observer.events, c.events);
        ASSERT_FALSE(observer.last.empty());
        const auto& transaction = observer.last.back();
        if (c.description) {
            EXPECT_EQ(transaction->error()->localizedDescription(), c.description);
        }
        if (transaction->state() == TransactionState::Purchased) {
            EXPECT_FALSE(transaction->transactionIdentifier().empty());
        }
        queue.finishTransaction(transaction);
        queue.removeTransactionObserver(&observer);
    }
}

TEST_F(StoreTest, ConfirmationHandlerAnswersOnceAndLater)
{
    auto& queue = PaymentQueue::defaultQueue();
    RecordingObserver observer;
    queue.addTransactionObserver(&observer);
    std::optional<PurchaseConfirmation> shown;
    std::function<void(PurchaseOutcome)> answer;
    queue.setConfirmationHandler([&](const PurchaseConfirmation& confirmation, auto reply) {
        shown = confirmation;
        answer = reply;
    });
    queue.addPayment({Coins12000});
    test::drainMainRunLoop();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->message, "Do you want to buy one 12000 Coins for \u00a53.99?");
    EXPECT_EQ(shown->buyButton, "Buy");
    EXPECT_EQ(observer.events, std::vector<std::string>{"updated 12000coins:purchasing"});

    answer(PurchaseOutcome::buy());
    answer(PurchaseOutcome::cancel()); // a second answer changes nothing
    test::drainMainRunLoop();
    EXPECT_EQ(
        observer.events, (std::vector<std::string>{"updated 12000coins:purchasing", "updated 12000coins:purchased"}));
    queue.removeTransactionObserver(&observer);
}

TEST_F(StoreTest, UnfinishedTransactionsAreRedeliveredUntilFinished)
{
    auto& queue = PaymentQueue::defaultQueue();
    RecordingObserver first;
    queue.addTransactionObserver(&first);
    queue.queuePurchaseOutcome(PurchaseOutcome::buy());
    queue.addPayment({Coins2400});
    test::drainMainRunLoop();
    ASSERT_EQ(first.last.back()->state(), TransactionState::Purchased);
    queue.removeTransactionObserver(&first);

    // A new observer in the same launch gets the unfinished purchase.
    RecordingObserver second;
    queue.addTransactionObserver(&second);
    test::drainMainRunLoop();
    EXPECT_EQ(second.events, std::vector<std::string>{"updated 2400coins:purchased"});
    queue.removeTransactionObserver(&second);

    // So does the first observer of the next launch, from the ledger.
    PaymentQueue::resetDefaultQueue();
    auto& relaunched = PaymentQueue::defaultQueue();
    RecordingObserver third;
    relaunched.addTransactionObserver(&third);
    test::drainMainRunLoop();
    ASSERT_EQ(third.events, std::vector<std::string>{"updated 2400coins:purchased"});
    EXPECT_EQ(third.last[0]->transactionIdentifier(), first.last.back()->transactionIdentifier());

    relaunched.finishTransaction(third.last[0]);
    test::drainMainRunLoop();
    EXPECT_EQ(third.events.back(), "removed 2400coins");
    relaunched.removeTransactionObserver(&third);

    PaymentQueue::resetDefaultQueue();
    RecordingObserver fourth;
    PaymentQueue::defaultQueue().addTransactionObserver(&fourth);
    test::drainMainRunLoop();
    EXPECT_TRUE(fourth.events.empty());
    PaymentQueue::defaultQueue().removeTransactionObserver(&fourth);
}

TEST_F(StoreTest, RestoreYieldsOnlyNonConsumablesOncePerProduct)
{
    auto& queue = PaymentQueue::defaultQueue();
    RecordingObserver observer;
    queue.addTransactionObserver(&observer);
    for (const char* product : {Coins2400, Infinite, Coins12000, Infinite}) {
        queue.queuePurchaseOutcome(PurchaseOutcome::buy());
        queue.addPayment({product});
    }
    test::drainMainRunLoop();
    for (const auto& transaction : std::vector(queue.transactions()))
        queue.finishTransaction(transaction);
    test::drainMainRunLoop();
    std::string firstInfinite;
    for (const auto& transaction : observer.last) {
        if (transaction->payment().productIdentifier == Infinite && firstInfinite.empty())
            firstInfinite = transaction->transactionIdentifier();
    }
    observer.events.clear();
    observer.last.clear();

    queue.restoreCompletedTransactions();
    test::drainMainRunLoop();
    EXPECT_EQ(observer.events, (std::vector<std::string>{"updated infiniteSpirits:restored", "restore finished"}));
    ASSERT_EQ(observer.last.size(), 1u);
    ASSERT_TRUE(observer.last[0]->originalTransaction());
    EXPECT_EQ(observer.last[0]->originalTransaction()->transactionIdentifier(), firstInfinite);
    EXPECT_NE(observer.last[0]->transactionIdentifier(), firstInfinite);
    queue.removeTransactionObserver(&observer);
}

TEST_F(StoreTest, InterruptedLedgerWriteKeepsTheOldLedgerAndFailsThePurchase)
{
    auto& queue = PaymentQueue::defaultQueue();
    RecordingObserver observer;
    queue.addTransactionObserver(&observer);
    queue.queuePurchaseOutcome(PurchaseOutcome::buy());
    queue.addPayment({Infinite});
    test::drainMainRunLoop();
    auto before = readFile(storeLedgerPath());
    ASSERT_TRUE(before);

    setAtomicWriteInterruption([](const std::filesystem::path&) { return false; });
    queue.queuePurchaseOutcome(PurchaseOutcome::buy());
    queue.addPayment({Coins2400});
    test::drainMainRunLoop();
    setAtomicWriteInterruption(nullptr);

    EXPECT_EQ(observer.events.back(), "updated 2400coins:failed code 0");
    EXPECT_EQ(readFile(storeLedgerPath()), before);
    auto ledger = loadStoreLedger();
    ASSERT_TRUE(ledger);
    ASSERT_EQ(ledger->purchases.size(), 1u);
    EXPECT_EQ(ledger->purchases[0].productIdentifier, Infinite);
    EXPECT_EQ(ledger->purchases[0].type, ProductType::NonConsumable);
    queue.removeTransactionObserver(&observer);
}

TEST_F(StoreTest, DamagedLedgerIsMovedAsideAndNeverTrusted)
{
    auto& queue = PaymentQueue::defaultQueue();
    RecordingObserver observer;
    queue.addTransactionObserver(&observer);
    for (const char* product : {Infinite, Coins2400}) {
        queue.queuePurchaseOutcome(PurchaseOutcome::buy());
        queue.addPayment({product});
    }
    test::drainMainRunLoop();
    queue.removeTransactionObserver(&observer);
    PaymentQueue::resetDefaultQueue();
    auto good = readFile(storeLedgerPath());
    ASSERT_TRUE(good);
    auto intact = loadStoreLedger();
    ASSERT_TRUE(intact);

    // Every truncation and every single flipped byte: a ledger that loads is
    // one the file holds (a subset of the records), never a crash.
    LogCapture quiet;
    auto damaged = storeLedgerPath();
    damaged += ".damaged";
    for (size_t i = 0; i < good->size(); ++i) {
        for (bool truncate : {true, false}) {
            Bytes bytes = *good;
            if (truncate)
                bytes.resize(i);
            else
                bytes[i] ^= 0x5a;
            std::ofstream(storeLedgerPath(), std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            auto ledger = loadStoreLedger();
            ASSERT_TRUE(ledger);
            EXPECT_LE(ledger->purchases.size(), 2u);
            if (std::filesystem::exists(damaged)) {
                EXPECT_TRUE(ledger->purchases.empty() && ledger->unfinished.empty());
                std::filesystem::remove(damaged);
            }
        }
    }
}

TEST(PurchaseOutcomeText, Parses)
{
    struct Case {
        const char* text;
        std::optional<PurchaseOutcome::Kind> kind;
        int64_t code;
        const char* message;
    };
    const Case cases[] = {
        {"buy", PurchaseOutcome::Kind::Buy, 0, ""},
        {" cancel\n", PurchaseOutcome::Kind::Cancel, 0, ""},
        {"fail 4", PurchaseOutcome::Kind::Fail, 4, ""},
        {"fail 7 Card declined", PurchaseOutcome::Kind::Fail, 7, "Card declined"},
        {"fail", {}, 0, ""},
        {"fail x", {}, 0, ""},
        {"fail 4x", {}, 0, ""},
        {"Buy", {}, 0, ""},
        {"", {}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto outcome = PurchaseOutcome::parse(c.text);
        ASSERT_EQ(outcome.has_value(), c.kind.has_value());
        if (!outcome)
            continue;
        EXPECT_EQ(outcome->kind, *c.kind);
        if (outcome->kind == PurchaseOutcome::Kind::Fail) {
            EXPECT_EQ(outcome->errorCode, c.code);
            EXPECT_EQ(outcome->errorMessage, c.message);
        }
    }
}

}
}
