#pragma once

// Between the files of ZuTCommonParts: each topic forgets its process-wide
// state when a test asks for a fresh start.

#include "os/core/Error.h"

#include <string>
#include <vector>

void forgetCatalogState();
void forgetSavedFaceState();
void forgetCoinState();
void forgetSiblingState();
void forgetStoreState();

// Coins topic, for the store and the catalog. The purchases file records
// what its balances hold, so each change is one atomic write:
// "keyCreditedTransactions", the store transactions credited and possibly not
// finished yet, and "keyBoughtItems", the status-list keys of the face parts
// bought with coins.

struct StoreProductCredit;

// Whether the purchases file records the transaction as credited.
bool isTransactionCredited(const std::string& identifier);
// Credits `product` (none when null) and records `identifier` as credited,
// keeping the records of the transactions in `unfinished` only (a finished
// one never comes again). On failure the balances and the file stay as they
// were.
bool creditTransaction(const StoreProductCredit* product, const std::string& identifier,
    const std::vector<std::string>& unfinished, os::Error* error);
// Takes `price` coins (never below 0) and records `itemKeys` as bought. On
// failure the balances and the file stay as they were.
bool spendCoinsOnItems(int price, const std::vector<std::string>& itemKeys, os::Error* error);
// The status-list keys of the face parts bought with coins, as the purchases
// file on disk records them (any thread).
std::vector<std::string> boughtItemKeysOnRecord();
