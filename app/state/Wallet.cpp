// Coins, spirits, bonus clocks, pending bonuses and one-time flags.

#include "app/state/Wallet.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/shared_state.h"
#include "app/state/state_files.h"
#include "app/state/store_products.h"

#include "os/core/Calendar.h"
#include "os/core/Clock.h"
#include "os/core/log.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>

namespace {

// These strings are the format of files already saved. If a key changes, the loader finds nothing
// under it and takes the default, so 2900 saved coins would read as 500.
constexpr const char* kPurchasesFile = "PurchasedItemsPreference.plist";
constexpr const char* kCoinsKey = "keyPurchasedCoins";
constexpr const char* kSpiritsKey = "keyPurchasedSpirits";
constexpr const char* kInfiniteKey = "keyPurchasedInfiniteSpirits";
constexpr const char* kCreditedKey = "keyCreditedTransactions";
constexpr const char* kBoughtItemsKey = "keyBoughtItems";
// A new wallet gets these three values, so unlimited spirits are on from the start.
constexpr int kDefaultCoins = 500;
constexpr int kDefaultSpirits = 0;
constexpr int kDefaultInfinite = 1;

constexpr const char* kLastTimeKey = "keyLastTime";
constexpr double kHourlyBonusInterval = 3600.0;

// The purchases file as loaded; null until checkPurchasedItems ran.
std::optional<os::Dictionary> s_purchases;

// A one-time flag: the file's existence, cached once seen.
struct OneTimeFlag {
    const char* file;
    // Written as the key of a 1 but not read back by checkFlag, which only looks for the file.
    const char* key;
    // Only a yes is remembered; while this is false, each check looks at the disk again.
    bool seen = false;
};
OneTimeFlag s_coinInstruction{"CoinInstructionDisplayed.plist", "coinInstructionDisplayedKey"};
OneTimeFlag s_spiritsInstruction{"SpiritsInstructionDisplayed.plist", "spiritsInstructionDisplayedKey"};
OneTimeFlag s_coinConsume{"CoinConsumeConfirmed.plist", "coinConsumeCondirmKey"};

int intOf(const os::Value& value)
{
    // The clamp works on 64 bits, before the cast: 50000000000 becomes 2147483647, where a bare
    // cast would usually wrap to -1539607552.
    return static_cast<int>(std::clamp<int64_t>(value.toInteger(), INT_MIN, INT_MAX));
}

// A stored balance, held to what a balance can be: a damaged or edited file
// may give any number.
int balanceOf(const os::Value& value)
{
    // intOf has already held the value to the range of int, so only the lower bound is left: -1
    // gives 0.
    return std::max(intOf(value), 0);
}

void markFlag(OneTimeFlag& flag)
{
    // Set before the write and whatever its result, so the flag holds for this run even if the
    // file could not be written.
    flag.seen = true;
    app::writeStateFile(ZuTFileUtils::dataFilePath(flag.file), os::Dictionary{{flag.key, 1}});
}

bool checkFlag(OneTimeFlag& flag)
{
    // Once seen, the file is not looked at again; deleting it has no effect until forgetCoinState
    // or a new launch.
    if (!flag.seen)
        flag.seen = std::filesystem::exists(ZuTFileUtils::dataFilePath(flag.file));
    return flag.seen;
}

// The date stored under keyLastTime, if the clock file holds one.
std::optional<os::Date> lastTime(const char* file)
{
    // A file that is not read, a missing key and a value that is no date all give nullopt, which
    // the bonus checks answer by starting the clock anew.
    app::StateFile clock = app::readStateFile(ZuTFileUtils::dataFilePath(file), os::Value::Type::Dictionary);
    if (clock.status != app::StateFile::Status::Read)
        return std::nullopt;
    const os::Value* date = clock.value.get(kLastTimeKey);
    if (!date || !date->isDate())
        return std::nullopt;
    return date->asDate();
}

void startClock(const char* file, os::Date now)
{
    app::writeStateFile(ZuTFileUtils::dataFilePath(file), os::Dictionary{{kLastTimeKey, now}});
}

void loadPending(const char* file, PendingBonus& bonus)
{
    app::StateFile pair = app::readStateFile(ZuTFileUtils::dataFilePath(file), os::Value::Type::Dictionary);
    // Cleared before the status is tested, so a missing or unreadable file means no pending bonus
    // instead of leaving the old one in memory. A single missing key likewise leaves its default.
    bonus = {};
    if (pair.status != app::StateFile::Status::Read)
        return;
    if (const os::Value* hourly = pair.value.get("keyBonusHourly"))
        bonus.hourly = intOf(*hourly);
    if (const os::Value* daily = pair.value.get("keyBonusDaily"))
        bonus.daily = intOf(*daily);
}

// The strings of the purchases file's list under `key`.
std::vector<std::string> stringsUnder(const os::Dictionary& purchases, const char* key)
{
    // A missing key or a value that is not an array gives an empty list, and entries that are not
    // strings are passed over.
    std::vector<std::string> strings;
    if (const os::Value* list = purchases.get(key); list && list->isArray()) {
        for (const os::Value& entry : list->asArray()) {
            if (entry.isString())
                strings.push_back(entry.asString());
        }
    }
    return strings;
}

// Applies `change` to the balances and the purchases file's records and
// writes the file; a write that fails leaves both as they were, so nothing
// stays credited or taken that the file does not hold.
bool changePurchases(const std::function<void(os::Dictionary& purchases)>& change, os::Error* error)
{
    // Loading has to come before the copies below: it fills s_purchases, which is dereferenced
    // next, and overwrites the balances with the stored ones.
    if (!s_purchases)
        app::Wallet::checkPurchasedItems();
    const os::Dictionary before = *s_purchases;
    const int coins = coinBalance;
    const int spirits = spiritBalance;
    const int infinite = infiniteSpirits;
    // The callback changes the balance globals and the lists only. updatePurchasedItems copies the
    // globals into the dictionary, so a balance key set by the callback would be overwritten.
    change(*s_purchases);
    if (app::Wallet::updatePurchasedItems(error))
        return true;
    *s_purchases = before;
    // The dictionary is put back along with the globals because it already holds the new balances,
    // and the getters answer from it.
    coinBalance = coins;
    spiritBalance = spirits;
    infiniteSpirits = infinite;
    return false;
}

void savePending(const char* file, const PendingBonus& bonus)
{
    app::writeStateFile(ZuTFileUtils::dataFilePath(file),
        os::Dictionary{{"keyBonusHourly", bonus.hourly}, {"keyBonusDaily", bonus.daily}});
}

}

// Resets memory only and leaves the files, so the next getter or check loads them again, as after
// a launch.
void app::Wallet::forgetCoinState()
{
    s_purchases.reset();
    coinBalance = kDefaultCoins;
    spiritBalance = kDefaultSpirits;
    infiniteSpirits = kDefaultInfinite;
    adsEnabled = false;
    for (OneTimeFlag* flag : {&s_coinInstruction, &s_spiritsInstruction, &s_coinConsume})
        flag->seen = false;
    timeBonusMain = timeBonusSub0 = timeBonusSub1 = {};
}

void app::Wallet::checkPurchasedItems()
{
    std::string path = ZuTFileUtils::dataFilePath(kPurchasesFile);
    app::StateFile file = app::readStateFile(path, os::Value::Type::Dictionary);
    if (file.status == app::StateFile::Status::Damaged) {
        // Otherwise nothing could be saved again: coins bought from now on
        // would be lost.
        app::setDamagedStateFileAside(path, "purchases file");
    }
    os::Dictionary purchases;
    if (file.status == app::StateFile::Status::Read)
        purchases = std::move(file.value.asDictionary());
    // A missing or damaged file has to be written in full, even before any key is found absent.
    bool completed = file.status != app::StateFile::Status::Read;
    // Gives the stored number held to 0 .. INT_MAX, or puts the default under the key when it is
    // missing or no number. A file with only 40 coins thus gives 40, 0 and 1 and is written back
    // with all three keys. A number that merely needed clamping does not cause a write by itself.
    auto take = [&](const char* key, int fallback) {
        const os::Value* value = purchases.get(key);
        if (value && value->isNumber())
            return balanceOf(*value);
        purchases.set(key, fallback);
        completed = true;
        return fallback;
    };
    coinBalance = take(kCoinsKey, kDefaultCoins);
    spiritBalance = take(kSpiritsKey, kDefaultSpirits);
    infiniteSpirits = take(kInfiniteKey, kDefaultInfinite);
    // Must come before the write below: updatePurchasedItems would otherwise start from an empty
    // dictionary and drop the credited transactions and bought items from the file.
    s_purchases = std::move(purchases);
    if (completed)
        updatePurchasedItems();
}

// Answers from the loaded dictionary and sets coinBalance to it. A change made to coinBalance has
// to be saved before this call: 500 raised to 600 without updatePurchasedItems goes back to 500
// here.
int app::Wallet::getCoinsAmount()
{
    if (!s_purchases)
        checkPurchasedItems();
    if (const os::Value* coins = s_purchases->get(kCoinsKey))
        coinBalance = balanceOf(*coins);
    return coinBalance;
}

int app::Wallet::getSpiritsAmount()
{
    if (!s_purchases)
        checkPurchasedItems();
    const os::Value* spirits = s_purchases->get(kSpiritsKey);
    // Once the file is loaded, this leaves the spiritBalance global alone, unlike the coins
    // getter.
    return spirits ? balanceOf(*spirits) : kDefaultSpirits;
}

int app::Wallet::getInfiniteSpiritsAmount()
{
    if (!s_purchases)
        checkPurchasedItems();
    const os::Value* infinite = s_purchases->get(kInfiniteKey);
    return infinite ? intOf(*infinite) : kDefaultInfinite;
}

bool app::Wallet::updatePurchasedItems(os::Error* error)
{
    // Without an earlier load the dictionary starts empty and the write replaces the whole file,
    // so load first wherever the recorded transactions and items must survive.
    if (!s_purchases)
        s_purchases.emplace();
    s_purchases->set(kCoinsKey, coinBalance);
    s_purchases->set(kSpiritsKey, spiritBalance);
    s_purchases->set(kInfiniteKey, infiniteSpirits);
    return app::writeStateFile(ZuTFileUtils::dataFilePath(kPurchasesFile), *s_purchases, error);
}

bool app::Wallet::isTransactionCredited(const std::string& identifier)
{
    if (!s_purchases)
        app::Wallet::checkPurchasedItems();
    // A linear search is enough: creditTransaction drops finished transactions, so the list stays
    // about as long as the queue of unfinished ones.
    const std::vector<std::string> credited = stringsUnder(*s_purchases, kCreditedKey);
    return std::find(credited.begin(), credited.end(), identifier) != credited.end();
}

bool app::Wallet::creditTransaction(const StoreProductCredit* product, const std::string& identifier,
    const std::vector<std::string>& unfinished, os::Error* error)
{
    return changePurchases(
        [&](os::Dictionary& purchases) {
            // With no product the identifier is still recorded, so a transaction that credits
            // nothing can be marked as handled.
            if (product) {
                // The caller has to make sure that the sums fit an int; nothing is clamped here.
                // 2147483000 + 2400, for example, would not fit.
                coinBalance += product->coins;
                spiritBalance += product->spirits;
                if (product->infiniteSpirits)
                    infiniteSpirits = 1;
            }
            // The list is rebuilt: with t1 and t2 recorded and only t2 unfinished, crediting t3
            // leaves t2 and t3. `unfinished` must therefore name every transaction that can still
            // come again, since one whose record is dropped would be credited a second time.
            os::Array credited;
            for (const std::string& earlier : stringsUnder(purchases, kCreditedKey)) {
                // The identifier itself is skipped here and appended once below, so it cannot be
                // listed twice.
                if (earlier != identifier &&
                    std::find(unfinished.begin(), unfinished.end(), earlier) != unfinished.end())
                    credited.push_back(earlier);
            }
            credited.push_back(identifier);
            purchases.set(kCreditedKey, std::move(credited));
        },
        error);
}

bool app::Wallet::spendCoinsOnItems(int price, const std::vector<std::string>& itemKeys, os::Error* error)
{
    return changePurchases(
        [&](os::Dictionary& purchases) {
            // A price above the balance is not refused: 2000 coins less 5000 gives 0 and the items
            // are still recorded. Whether the user can afford them is for the caller to settle.
            coinBalance = std::max(0, coinBalance - price);
            std::vector<std::string> bought = stringsUnder(purchases, kBoughtItemsKey);
            for (const std::string& key : itemKeys) {
                // Compares with the growing list, so a key repeated within itemKeys is also
                // recorded once.
                if (std::find(bought.begin(), bought.end(), key) == bought.end())
                    bought.push_back(key);
            }
            purchases.set(kBoughtItemsKey, os::Array(bought.begin(), bought.end()));
        },
        error);
}

std::vector<std::string> app::Wallet::boughtItemKeysOnRecord()
{
    // Reads the file and not s_purchases, which belongs to the main thread. Changes not yet saved
    // are not seen, and a missing or damaged file gives an empty list and is left where it is.
    app::StateFile file = app::readStateFile(ZuTFileUtils::dataFilePath(kPurchasesFile), os::Value::Type::Dictionary);
    if (file.status != app::StateFile::Status::Read)
        return {};
    return stringsUnder(file.value.asDictionary(), kBoughtItemsKey);
}

void app::Wallet::markPurchasedSomething()
{
    adsEnabled = false;
    app::writeStateFile(
        ZuTFileUtils::dataFilePath("PurchasedSomethingPreference.plist"), os::Dictionary{{"KeyPurchased", 1}});
}

void app::Wallet::checkPurchasedSomething()
{
    app::readStateFile(ZuTFileUtils::dataFilePath("PurchasedSomethingPreference.plist"), os::Value::Type::Dictionary);
    adsEnabled = false;
    if (os::serviceSettingBool(kShowBannerAdsSetting, false))
        adsEnabled = true;
}

void app::Wallet::markCoinInstructionDisplayed()
{
    markFlag(s_coinInstruction);
}

bool app::Wallet::checkCoinInstructionDisplayed()
{
    return checkFlag(s_coinInstruction);
}

void app::Wallet::markSpiritsInstructionDisplayed()
{
    markFlag(s_spiritsInstruction);
}

bool app::Wallet::checkSpiritsInstructionDisplayed()
{
    return checkFlag(s_spiritsInstruction);
}

void app::Wallet::markCoinConsumeConfirmed()
{
    markFlag(s_coinConsume);
}

bool app::Wallet::checkCoinConsumeConfirmed()
{
    return checkFlag(s_coinConsume);
}

bool app::Wallet::checkTimeForHourlyBonus()
{
    os::Date now = os::now();
    // Only compares and never restarts the clock, so the answer stays true until
    // updateTimeForHourlyBonus: false at 3599 seconds, true from 3600 on. If the device's clock is
    // set back, it is false until an hour past the stored time.
    if (auto last = lastTime("coinLastTime.plist"))
        return now.timeIntervalSince(*last) >= kHourlyBonusInterval;
    startClock("coinLastTime.plist", now);
    return false;
}

void app::Wallet::updateTimeForHourlyBonus()
{
    // The new hour counts from this call; time beyond the last hour is not carried over.
    startClock("coinLastTime.plist", os::now());
}

bool app::Wallet::checkTimeForDailyBonus()
{
    os::Date now = os::now();
    if (auto last = lastTime("spiritsLastTime.plist"))
        return !os::Calendar::local().isSameDay(*last, now);
    startClock("spiritsLastTime.plist", now);
    return false;
}

void app::Wallet::updateTimeForDailyBonus()
{
    startClock("spiritsLastTime.plist", os::now());
}

void app::Wallet::checkTimeBonusMain()
{
    // Replaces the values in memory with those of the file, so changes have to be saved with
    // updateTimeBonusMain before the next load. The two Sub pairs work the same way, each with a
    // file of its own.
    loadPending("timeBonusMain.plist", timeBonusMain);
}

void app::Wallet::updateTimeBonusMain()
{
    savePending("timeBonusMain.plist", timeBonusMain);
}

void app::Wallet::checkTimeBonusSub0()
{
    loadPending("timeBonusSub0.plist", timeBonusSub0);
}

void app::Wallet::updateTimeBonusSub0()
{
    savePending("timeBonusSub0.plist", timeBonusSub0);
}

void app::Wallet::checkTimeBonusSub1()
{
    loadPending("timeBonusSub1.plist", timeBonusSub1);
}

void app::Wallet::updateTimeBonusSub1()
{
    // Both numbers are written each time, zeros included, so saving a cleared bonus overwrites
    // what was pending.
    savePending("timeBonusSub1.plist", timeBonusSub1);
}
