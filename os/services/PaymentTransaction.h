#pragma once

#include "os/core/Date.h"
#include "os/core/Error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace os {

// A request to buy a product of the store catalogue.
struct Payment {
    std::string productIdentifier;
    int64_t quantity = 1;
};

enum class TransactionState {
    Purchasing = 0, // waiting for the user's answer
    Purchased = 1,  // bought; the application credits it, then finishes it
    Failed = 2,     // cancelled or refused; error() says why
    Restored = 3,   // an earlier purchase of a non-consumable, given again
};

// One payment on its way through the payment queue. The queue changes it;
// observers read it. Every transaction that is not purchasing stays with the
// queue, also across launches, until the application finishes it.
class PaymentTransaction {
public:
    const Payment& payment() const { return m_payment; }
    TransactionState state() const { return m_state; }
    // Empty while purchasing.
    const std::string& transactionIdentifier() const { return m_identifier; }
    Date transactionDate() const { return m_date; }
    // Set for failed transactions only.
    const std::optional<Error>& error() const { return m_error; }
    // The purchase a restored transaction gives again; null otherwise.
    const std::shared_ptr<const PaymentTransaction>& originalTransaction() const { return m_original; }

private:
    friend class PaymentQueue;

    Payment m_payment;
    TransactionState m_state = TransactionState::Purchasing;
    std::string m_identifier;
    Date m_date;
    std::optional<Error> m_error;
    std::shared_ptr<const PaymentTransaction> m_original;
};

}
