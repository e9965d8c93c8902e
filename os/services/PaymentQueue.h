#pragma once

#include "os/core/Error.h"
#include "os/services/PaymentTransaction.h"
#include "os/services/store_catalogue.h"
#include "os/services/store_errors.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The local store's payment queue: payments for catalogue products, the
// user's answer to each, the transactions that follow, and the ledger that
// keeps them (store_ledger.h).
//
// A payment becomes a transaction that is delivered to the observers as
// purchasing; then the purchase is decided:
//  1. by the next scripted outcome, when one is queued (tests, --script);
//  2. else by the confirmation handler, when one is set (the user interface
//     shows a dialog with "Cancel" and "Buy" and answers later);
//  3. else by the setting "storePurchaseAnswer"
//     (VESPERINE_STORE_PURCHASE_ANSWER: "buy", "cancel", "fail CODE [TEXT]"),
//     "cancel" when it is not set.
// The transaction is then delivered again as purchased (recorded in the
// ledger first) or failed. A payment for a product the catalogue does not
// sell fails with StoreErrorPaymentInvalid, and every payment fails with
// StoreErrorPaymentNotAllowed when canMakePayments() is false.
//
// Everything reaches the observers on the main run loop, after the call
// that caused it returned, in batches. Calls are made on the main thread.

namespace os {

class PaymentQueue;

class PaymentTransactionObserver {
public:
    virtual ~PaymentTransactionObserver() = default;
    virtual void transactionsUpdated(PaymentQueue&, const std::vector<std::shared_ptr<PaymentTransaction>>&) = 0;
    virtual void transactionsRemoved(PaymentQueue&, const std::vector<std::shared_ptr<PaymentTransaction>>&) { }
    // Every restored transaction has been delivered.
    virtual void restoreFinished(PaymentQueue&) { }
    virtual void restoreFailed(PaymentQueue&, const Error&) { }
};

// The answer to one purchase.
struct PurchaseOutcome {
    enum class Kind { Buy, Cancel, Fail };
    Kind kind = Kind::Cancel;
    int64_t errorCode = StoreErrorUnknown; // Fail only
    std::string errorMessage;              // Fail only; empty: the code's standard message

    static PurchaseOutcome buy() { return {Kind::Buy}; }
    static PurchaseOutcome cancel() { return {Kind::Cancel}; }
    static PurchaseOutcome fail(int64_t code, std::string message = {})
    {
        return {Kind::Fail, code, std::move(message)};
    }

    // "buy", "cancel", "fail 4" or "fail 7 Some text"; nullopt otherwise.
    static std::optional<PurchaseOutcome> parse(std::string_view text);
};

// What the confirmation dialog shows.
struct PurchaseConfirmation {
    Product product;
    std::string title;   // "Confirm Your Purchase"
    std::string message; // "Do you want to buy one 2400 Coins for $0.99?"
    std::string cancelButton = "Cancel";
    std::string buyButton = "Buy";
};

// Shows the confirmation and calls `answer` once with the user's choice
// (on any thread; it is carried to the main thread).
using PurchaseConfirmationHandler =
    std::function<void(const PurchaseConfirmation&, std::function<void(PurchaseOutcome)> answer)>;

class PaymentQueue : public std::enable_shared_from_this<PaymentQueue> {
public:
    static PaymentQueue& defaultQueue();
    // Tests: forgets the default queue (observers, transactions, scripted
    // outcomes, handler); the next defaultQueue() starts from the ledger of
    // the sandbox then in use. Nothing queued by the old one is delivered.
    static void resetDefaultQueue();

    // The setting "storeCanMakePayments" (VESPERINE_STORE_CAN_MAKE_PAYMENTS),
    // true when not set.
    static bool canMakePayments();

    // Not owned; remove an observer before it goes. A new observer is
    // delivered every transaction that is not finished (and not purchasing),
    // including those left from an earlier launch, in one batch.
    void addTransactionObserver(PaymentTransactionObserver* observer);
    void removeTransactionObserver(PaymentTransactionObserver* observer);

    void addPayment(Payment payment);

    // Ends a purchased, failed or restored transaction: it leaves the
    // queue and the ledger's unfinished list, and observers get it in
    // transactionsRemoved. Finishing a purchasing or unknown transaction
    // does nothing.
    void finishTransaction(const std::shared_ptr<PaymentTransaction>& transaction);

    // Delivers, as restored transactions, the earlier purchases of
    // non-consumable products (one per product), then restoreFinished; or
    // restoreFailed when the ledger cannot be read.
    void restoreCompletedTransactions();

    // The transactions not finished yet.
    const std::vector<std::shared_ptr<PaymentTransaction>>& transactions();

    // Who answers purchases (see above).
    void queuePurchaseOutcome(PurchaseOutcome outcome);
    void clearPurchaseOutcomes() { m_scriptedOutcomes.clear(); }
    void setConfirmationHandler(PurchaseConfirmationHandler handler) { m_confirmationHandler = std::move(handler); }

    PaymentQueue() = default;
    PaymentQueue(const PaymentQueue&) = delete;
    PaymentQueue& operator=(const PaymentQueue&) = delete;

private:
    using Batch = std::vector<std::shared_ptr<PaymentTransaction>>;
    struct Ledger;

    bool ensureLedger();
    void post(std::function<void(PaymentQueue&)> task);
    void deliver(std::function<void(PaymentTransactionObserver&)> call, PaymentTransactionObserver* only = nullptr);
    void decide(const std::shared_ptr<PaymentTransaction>& transaction);
    void settle(
        const std::shared_ptr<PaymentTransaction>& transaction, const PurchaseOutcome& outcome, ProductType type);
    void fail(const std::shared_ptr<PaymentTransaction>& transaction, Error error);
    void restore();
    bool isPending(const std::shared_ptr<PaymentTransaction>& transaction) const;
    void saveLedger(const char* what);

    std::vector<PaymentTransactionObserver*> m_observers;
    Batch m_transactions;
    std::deque<PurchaseOutcome> m_scriptedOutcomes;
    PurchaseConfirmationHandler m_confirmationHandler;
    std::shared_ptr<Ledger> m_ledger; // null until first needed
    bool m_closed = false;
};

}
