#include "os/services/PaymentQueue.h"

#include "os/core/Clock.h"
#include "os/core/Thread.h"
#include "os/core/assertion.h"
#include "os/core/log.h"
#include "os/core/uuid.h"
#include "os/services/settings.h"
#include "os/services/store_ledger.h"

#include <algorithm>
#include <charconv>

namespace os {

namespace {

constexpr ServiceSetting CanMakePaymentsSetting{"storeCanMakePayments", "VESPERINE_STORE_CAN_MAKE_PAYMENTS"};
constexpr ServiceSetting PurchaseAnswerSetting{"storePurchaseAnswer", "VESPERINE_STORE_PURCHASE_ANSWER"};

std::shared_ptr<PaymentQueue>& defaultQueueSlot()
{
    static std::shared_ptr<PaymentQueue> queue;
    return queue;
}

std::string_view trimmed(std::string_view text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(start, end - start + 1);
}

LedgerRecord recordOf(const PaymentTransaction& transaction, ProductType type)
{
    LedgerRecord record;
    record.transactionIdentifier = transaction.transactionIdentifier();
    record.productIdentifier = transaction.payment().productIdentifier;
    record.quantity = transaction.payment().quantity;
    record.state = transaction.state();
    record.date = transaction.transactionDate();
    record.type = type;
    if (const auto& error = transaction.error()) {
        record.errorCode = error->code;
        record.errorDescription = error->localizedDescription();
    }
    if (const auto& original = transaction.originalTransaction()) {
        record.originalTransactionIdentifier = original->transactionIdentifier();
        record.originalDate = original->transactionDate();
    }
    return record;
}

// A purchase the ledger could not take; the file's error goes underneath,
// so the application can say what stopped it (a read-only or full disk).
Error notRecorded(const Error& cause)
{
    Error error = storeError(StoreErrorUnknown, "The purchase cannot be recorded: " + cause.localizedDescription());
    error.underlying = std::make_shared<Error>(cause);
    return error;
}

PurchaseConfirmation confirmationFor(const Product& product)
{
    PurchaseConfirmation confirmation;
    confirmation.product = product;
    confirmation.title = "Confirm Your Purchase";
    confirmation.message = "Do you want to buy one " + product.localizedTitle + " for " +
        product.priceLocale.currencySymbol + product.price.toString() + "?";
    return confirmation;
}

}

struct PaymentQueue::Ledger {
    std::optional<StoreLedger> records;
    Error error; // why records are missing
};

std::optional<PurchaseOutcome> PurchaseOutcome::parse(std::string_view text)
{
    text = trimmed(text);
    if (text == "buy")
        return buy();
    if (text == "cancel")
        return cancel();
    if (!text.starts_with("fail "))
        return std::nullopt;
    std::string_view rest = trimmed(text.substr(5));
    int64_t code = 0;
    auto [end, status] = std::from_chars(rest.data(), rest.data() + rest.size(), code);
    if (status != std::errc() || (end != rest.data() + rest.size() && *end != ' '))
        return std::nullopt;
    return fail(code, std::string(trimmed(std::string_view(end, rest.data() + rest.size() - end))));
}

PaymentQueue& PaymentQueue::defaultQueue()
{
    auto& slot = defaultQueueSlot();
    if (!slot)
        slot = std::make_shared<PaymentQueue>();
    return *slot;
}

void PaymentQueue::resetDefaultQueue()
{
    auto& slot = defaultQueueSlot();
    if (slot)
        slot->m_closed = true;
    slot.reset();
}

bool PaymentQueue::canMakePayments()
{
    return serviceSettingBool(CanMakePaymentsSetting, true);
}

bool PaymentQueue::ensureLedger()
{
    if (!m_ledger)
        m_ledger = std::make_shared<Ledger>();
    if (m_ledger->records)
        return true;
    m_ledger->records = loadStoreLedger(&m_ledger->error);
    if (!m_ledger->records) {
        log("store ledger %s cannot be read: %s", storeLedgerPath().c_str(),
            m_ledger->error.localizedDescription().c_str());
        return false;
    }
    // Transactions a previous launch left unfinished come back.
    for (const LedgerRecord& record : m_ledger->records->unfinished) {
        auto transaction = std::make_shared<PaymentTransaction>();
        transaction->m_payment = {record.productIdentifier, record.quantity};
        transaction->m_state = record.state;
        transaction->m_identifier = record.transactionIdentifier;
        transaction->m_date = record.date;
        if (record.state == TransactionState::Failed)
            transaction->m_error = storeError(record.errorCode, record.errorDescription);
        if (record.state == TransactionState::Restored) {
            auto original = std::make_shared<PaymentTransaction>();
            original->m_payment = transaction->m_payment;
            original->m_state = TransactionState::Purchased;
            original->m_identifier = record.originalTransactionIdentifier;
            original->m_date = record.originalDate;
            transaction->m_original = std::move(original);
        }
        m_transactions.push_back(std::move(transaction));
    }
    return true;
}

void PaymentQueue::saveLedger(const char* what)
{
    Error error;
    if (!saveStoreLedger(*m_ledger->records, &error))
        log("store ledger: %s not recorded: %s", what, error.localizedDescription().c_str());
}

void PaymentQueue::post(std::function<void(PaymentQueue&)> task)
{
    performOnMainThread(
        [self = shared_from_this(), task = std::move(task)] {
            if (!self->m_closed)
                task(*self);
        },
        false);
}

void PaymentQueue::deliver(std::function<void(PaymentTransactionObserver&)> call, PaymentTransactionObserver* only)
{
    auto observers = m_observers;
    for (PaymentTransactionObserver* observer : observers) {
        bool registered = std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end();
        if (registered && !m_closed && (!only || observer == only))
            call(*observer);
    }
}

bool PaymentQueue::isPending(const std::shared_ptr<PaymentTransaction>& transaction) const
{
    return std::find(m_transactions.begin(), m_transactions.end(), transaction) != m_transactions.end();
}

void PaymentQueue::addTransactionObserver(PaymentTransactionObserver* observer)
{
    OS_ASSERT(isMainThread());
    if (!observer || std::find(m_observers.begin(), m_observers.end(), observer) != m_observers.end())
        return;
    m_observers.push_back(observer);
    ensureLedger();
    Batch unfinished;
    for (const auto& transaction : m_transactions) {
        if (transaction->state() != TransactionState::Purchasing)
            unfinished.push_back(transaction);
    }
    if (unfinished.empty())
        return;
    post([observer, unfinished](PaymentQueue& queue) {
        queue.deliver([&](PaymentTransactionObserver& o) { o.transactionsUpdated(queue, unfinished); }, observer);
    });
}

void PaymentQueue::removeTransactionObserver(PaymentTransactionObserver* observer)
{
    OS_ASSERT(isMainThread());
    std::erase(m_observers, observer);
}

const std::vector<std::shared_ptr<PaymentTransaction>>& PaymentQueue::transactions()
{
    ensureLedger();
    return m_transactions;
}

void PaymentQueue::queuePurchaseOutcome(PurchaseOutcome outcome)
{
    m_scriptedOutcomes.push_back(std::move(outcome));
}

void PaymentQueue::addPayment(Payment payment)
{
    OS_ASSERT(isMainThread());
    ensureLedger();
    auto transaction = std::make_shared<PaymentTransaction>();
    transaction->m_payment = std::move(payment);
    transaction->m_date = now();
    m_transactions.push_back(transaction);
    logDebug("store: payment for %s", transaction->m_payment.productIdentifier.c_str());
    post([transaction](PaymentQueue& queue) {
        Batch batch{transaction};
        queue.deliver([&](PaymentTransactionObserver& o) { o.transactionsUpdated(queue, batch); });
        queue.decide(transaction);
    });
}

void PaymentQueue::decide(const std::shared_ptr<PaymentTransaction>& transaction)
{
    if (!canMakePayments())
        return fail(transaction, storeError(StoreErrorPaymentNotAllowed));
    if (transaction->m_payment.quantity < 1)
        return fail(transaction, storeError(StoreErrorPaymentInvalid, "The quantity must be 1 or more."));
    Error catalogueError;
    auto catalogue = loadStoreCatalogue(&catalogueError);
    if (!catalogue)
        return fail(transaction, storeError(StoreErrorUnknown, catalogueError.localizedDescription()));
    const Product* product = catalogue->find(transaction->m_payment.productIdentifier);
    if (!product)
        return fail(transaction, storeError(StoreErrorPaymentInvalid));
    ProductType type = product->type;

    if (!m_scriptedOutcomes.empty()) {
        PurchaseOutcome outcome = m_scriptedOutcomes.front();
        m_scriptedOutcomes.pop_front();
        return settle(transaction, outcome, type);
    }
    if (m_confirmationHandler) {
        std::weak_ptr<PaymentQueue> weakQueue = shared_from_this();
        auto answered = std::make_shared<bool>(false);
        m_confirmationHandler(
            confirmationFor(*product), [weakQueue, transaction, type, answered](PurchaseOutcome outcome) {
                performOnMainThread(
                    [weakQueue, transaction, type, answered, outcome] {
                        auto queue = weakQueue.lock();
                        if (!queue || queue->m_closed || *answered)
                            return;
                        *answered = true;
                        queue->settle(transaction, outcome, type);
                    },
                    false);
            });
        return;
    }
    std::string answer = serviceSettingString(PurchaseAnswerSetting, "cancel");
    auto outcome = PurchaseOutcome::parse(answer);
    if (!outcome) {
        log("store: purchase answer \"%s\" not understood; cancelling", answer.c_str());
        outcome = PurchaseOutcome::cancel();
    }
    settle(transaction, *outcome, type);
}

void PaymentQueue::settle(
    const std::shared_ptr<PaymentTransaction>& transaction, const PurchaseOutcome& outcome, ProductType type)
{
    if (!isPending(transaction) || transaction->m_state != TransactionState::Purchasing)
        return;
    if (outcome.kind == PurchaseOutcome::Kind::Cancel)
        return fail(transaction, storeError(StoreErrorPaymentCancelled));
    if (outcome.kind == PurchaseOutcome::Kind::Fail)
        return fail(transaction, storeError(outcome.errorCode, outcome.errorMessage));

    if (!ensureLedger())
        return fail(transaction, notRecorded(m_ledger->error));
    transaction->m_identifier = newUUIDString();
    transaction->m_date = now();
    transaction->m_state = TransactionState::Purchased;
    StoreLedger updated = *m_ledger->records;
    updated.purchases.push_back(recordOf(*transaction, type));
    updated.unfinished.push_back(recordOf(*transaction, type));
    Error error;
    if (!saveStoreLedger(updated, &error)) {
        // Not recorded, so not bought: the user is told and nothing is credited.
        transaction->m_identifier.clear();
        transaction->m_state = TransactionState::Purchasing;
        return fail(transaction, notRecorded(error));
    }
    m_ledger->records = std::move(updated);
    log("store: %s purchased (%s)", transaction->m_payment.productIdentifier.c_str(),
        transaction->m_identifier.c_str());
    post([transaction](PaymentQueue& queue) {
        Batch batch{transaction};
        queue.deliver([&](PaymentTransactionObserver& o) { o.transactionsUpdated(queue, batch); });
    });
}

void PaymentQueue::fail(const std::shared_ptr<PaymentTransaction>& transaction, Error error)
{
    log("store: payment for %s failed: %s", transaction->m_payment.productIdentifier.c_str(),
        error.localizedDescription().c_str());
    transaction->m_state = TransactionState::Failed;
    if (transaction->m_identifier.empty())
        transaction->m_identifier = newUUIDString();
    transaction->m_date = now();
    transaction->m_error = std::move(error);
    if (m_ledger && m_ledger->records) {
        m_ledger->records->unfinished.push_back(recordOf(*transaction, ProductType::Consumable));
        saveLedger("failed transaction");
    }
    post([transaction](PaymentQueue& queue) {
        Batch batch{transaction};
        queue.deliver([&](PaymentTransactionObserver& o) { o.transactionsUpdated(queue, batch); });
    });
}

void PaymentQueue::finishTransaction(const std::shared_ptr<PaymentTransaction>& transaction)
{
    OS_ASSERT(isMainThread());
    if (!transaction || !isPending(transaction))
        return;
    if (transaction->state() == TransactionState::Purchasing) {
        log("store: a purchasing transaction cannot be finished");
        return;
    }
    std::erase(m_transactions, transaction);
    if (m_ledger && m_ledger->records) {
        std::erase_if(m_ledger->records->unfinished, [&](const LedgerRecord& record) {
            return record.transactionIdentifier == transaction->transactionIdentifier();
        });
        saveLedger("finished transaction");
    }
    post([transaction](PaymentQueue& queue) {
        Batch batch{transaction};
        queue.deliver([&](PaymentTransactionObserver& o) { o.transactionsRemoved(queue, batch); });
    });
}

void PaymentQueue::restoreCompletedTransactions()
{
    OS_ASSERT(isMainThread());
    post([](PaymentQueue& queue) { queue.restore(); });
}

void PaymentQueue::restore()
{
    if (!ensureLedger()) {
        Error error = m_ledger->error;
        deliver([&](PaymentTransactionObserver& o) { o.restoreFailed(*this, error); });
        return;
    }
    Batch restored;
    std::vector<std::string> seen;
    for (const LedgerRecord& purchase : m_ledger->records->purchases) {
        if (purchase.type != ProductType::NonConsumable ||
            std::find(seen.begin(), seen.end(), purchase.productIdentifier) != seen.end())
            continue;
        seen.push_back(purchase.productIdentifier);
        auto original = std::make_shared<PaymentTransaction>();
        original->m_payment = {purchase.productIdentifier, purchase.quantity};
        original->m_state = TransactionState::Purchased;
        original->m_identifier = purchase.transactionIdentifier;
        original->m_date = purchase.date;
        auto transaction = std::make_shared<PaymentTransaction>();
        transaction->m_payment = original->m_payment;
        transaction->m_state = TransactionState::Restored;
        transaction->m_identifier = newUUIDString();
        transaction->m_date = now();
        transaction->m_original = std::move(original);
        m_ledger->records->unfinished.push_back(recordOf(*transaction, purchase.type));
        m_transactions.push_back(transaction);
        restored.push_back(std::move(transaction));
    }
    if (!restored.empty()) {
        saveLedger("restored transactions");
        deliver([&](PaymentTransactionObserver& o) { o.transactionsUpdated(*this, restored); });
    }
    deliver([&](PaymentTransactionObserver& o) { o.restoreFinished(*this); });
}

}
