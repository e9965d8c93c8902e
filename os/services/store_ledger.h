#pragma once

#include "os/core/Error.h"
#include "os/services/PaymentTransaction.h"
#include "os/services/store_catalogue.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The local store's ledger: what was bought, and the transactions the
// application has not finished yet. A property list in the sandbox,
// Library/StoreLedger.plist, rewritten whole and atomically on every
// change:
//
//   { "purchases":  [ record, ... ],   every purchase, in order
//     "unfinished": [ record, ... ] }  transactions not finished yet
//
// A record is a dictionary: "transactionIdentifier", "productIdentifier",
// "quantity", "date", "state" (TransactionState as a number); purchases
// add "type" ("consumable" or "nonConsumable"); failed transactions
// "errorCode" and "errorDescription"; restored ones
// "originalTransactionIdentifier" and "originalDate".

namespace os {

struct LedgerRecord {
    std::string transactionIdentifier;
    std::string productIdentifier;
    int64_t quantity = 1;
    TransactionState state = TransactionState::Purchased;
    Date date;
    ProductType type = ProductType::Consumable;
    int64_t errorCode = 0;
    std::string errorDescription;
    std::string originalTransactionIdentifier;
    Date originalDate;

    bool operator==(const LedgerRecord&) const = default;
};

struct StoreLedger {
    std::vector<LedgerRecord> purchases;
    std::vector<LedgerRecord> unfinished;
};

std::filesystem::path storeLedgerPath();

// The ledger of the current sandbox. No file: an empty ledger. A file that
// is no ledger (damaged, cut short) is logged and moved aside as
// "StoreLedger.plist.damaged", and the ledger starts empty; single records
// without the fields above are logged and left out. A file that exists but
// cannot be read (permissions, I/O) gives nullopt and the error: the caller
// must not write over it.
std::optional<StoreLedger> loadStoreLedger(Error* error = nullptr);

// Writes the whole ledger atomically; on failure the previous file stays.
bool saveStoreLedger(const StoreLedger& ledger, Error* error = nullptr);

}
