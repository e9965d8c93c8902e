#pragma once

// The wallet: coins, spirits and unlimited spirits with the purchases file
// of Documents that holds them, the hourly and daily bonus clocks, the
// pending bonuses and the one-time flags. Main thread only, but for
// boughtItemKeysOnRecord. ZuTCommonParts is its facade.

#include "os/core/Error.h"
#include <string>
#include <vector>

struct StoreProductCredit;

namespace app {

class Wallet {
public:
    // Loads "PurchasedItemsPreference.plist" into the balances (500, 0, 1 by
    // default, missing keys completed); a file that cannot be read is set
    // aside and written afresh.
    static void checkPurchasedItems();
    static int getCoinsAmount();
    static int getSpiritsAmount();
    static int getInfiniteSpiritsAmount();
    // Writes the three balances (and the purchases file's records, see
    // creditTransaction and buyFacePartsItems); false, with the error, when
    // the file could not be written.
    static bool updatePurchasedItems(os::Error* error = nullptr);
    static void markPurchasedSomething();
    static void checkPurchasedSomething();
    static void markCoinInstructionDisplayed();
    static bool checkCoinInstructionDisplayed();
    static void markSpiritsInstructionDisplayed();
    static bool checkSpiritsInstructionDisplayed();
    static void markCoinConsumeConfirmed();
    static bool checkCoinConsumeConfirmed();
    // YES once an hour has passed since the clock started; the first check
    // starts it.
    static bool checkTimeForHourlyBonus();
    static void updateTimeForHourlyBonus();
    // YES once the day changed since the clock started.
    static bool checkTimeForDailyBonus();
    static void updateTimeForDailyBonus();
    static void checkTimeBonusMain();
    static void updateTimeBonusMain();
    static void checkTimeBonusSub0();
    static void updateTimeBonusSub0();
    static void checkTimeBonusSub1();
    static void updateTimeBonusSub1();

    // The purchases file records what its balances hold, so each change is
    // one atomic write: "keyCreditedTransactions", the store transactions
    // credited and possibly not finished yet, and "keyBoughtItems", the
    // status-list keys of the face parts bought with coins.

    // Whether the purchases file records the transaction as credited.
    static bool isTransactionCredited(const std::string& identifier);
    // Credits `product` (none when null) and records `identifier` as
    // credited, keeping the records of the transactions in `unfinished` only
    // (a finished one never comes again). On failure the balances and the
    // file stay as they were.
    static bool creditTransaction(const StoreProductCredit* product, const std::string& identifier,
        const std::vector<std::string>& unfinished, os::Error* error);
    // Takes `price` coins (never below 0) and records `itemKeys` as bought.
    // On failure the balances and the file stay as they were.
    static bool spendCoinsOnItems(int price, const std::vector<std::string>& itemKeys, os::Error* error);
    // The status-list keys of the face parts bought with coins, as the
    // purchases file on disk records them (any thread).
    static std::vector<std::string> boughtItemKeysOnRecord();

    // Tests: forgets the balances, flags and pending bonuses.
    static void forgetCoinState();
};

}
