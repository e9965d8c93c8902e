/*
 * Checks the wallet from both sides, comparing the balances, flags and pending bonuses in memory
 * with the property lists on disk. Forgetting the shared state stands for a new launch: whatever
 * is right afterwards must have come from a file. The two clock tests move a virtual clock instead
 * of waiting. The last test runs a chain of credits and purchases in which each step builds on the
 * records of the one before, then blocks all writes to show that a failed change leaves no trace.
 */
#include "app/state/Wallet.h"
#include "app/state/app_test_fixture.h"

#include "os/core/Calendar.h"
#include "os/core/Clock.h"

#include <algorithm>
#include <functional>

namespace {

using Coins = AppStateTest;

std::string purchasesPath()
{
    return ZuTFileUtils::docDirSlash() + "PurchasedItemsPreference.plist";
}

TEST_F(Coins, PurchasesFileIsCompletedAndADamagedOneIsSetAsideAndWrittenAfresh)
{
    // Only the coins are stored; the load has to supply the other two keys and write them back,
    // which the comparison with the whole file shows.
    ASSERT_TRUE(
        os::writePropertyList(purchasesPath(), os::Dictionary{{"keyPurchasedCoins", 40}}, os::PropertyListFormat::Xml));
    app::Wallet::checkPurchasedItems();
    EXPECT_EQ(coinBalance, 40);
    EXPECT_EQ(spiritBalance, 0);
    EXPECT_EQ(infiniteSpirits, 1);
    EXPECT_EQ(readPlist(purchasesPath()),
        os::Value(
            os::Dictionary{{"keyPurchasedCoins", 40}, {"keyPurchasedSpirits", 0}, {"keyPurchasedInfiniteSpirits", 1}}));

    // Without the set-up having run, the balance read is the stored one.
    ZuTCommonParts::forgetSharedState();
    // Forgetting set coinBalance to the default of 500, so 40 proves that the getter loaded the
    // file by itself.
    EXPECT_EQ(app::Wallet::getCoinsAmount(), 40);

    // Begins like a binary property list but breaks off, so the file exists and cannot be parsed,
    // which is a different path from a missing file.
    ASSERT_TRUE(os::writeFileAtomically(purchasesPath(), "bplist00 cut"));
    ZuTCommonParts::forgetSharedState();
    app::Wallet::checkPurchasedItems();
    EXPECT_EQ(coinBalance, 500);
    EXPECT_TRUE(std::filesystem::exists(purchasesPath() + ".damaged"));
    // 500 + 2400 = 2900 must survive a relaunch, which shows that saving works again once the
    // damaged file is out of the way.
    coinBalance += 2400; // bought afterwards
    ASSERT_TRUE(app::Wallet::updatePurchasedItems());
    ZuTCommonParts::forgetSharedState();
    EXPECT_EQ(app::Wallet::getCoinsAmount(), 2900);
}

// A stored balance outside what a balance can be (a damaged or edited file)
// is held to 0 .. the largest int.
TEST_F(Coins, StoredBalancesOutOfRangeAreClamped)
{
    struct Case {
        os::Value stored;
        int balance;
    };
    // Covers a number beyond 32 bits, the negative that 2147483000 + 2400 wraps to, a real number
    // far beyond 64 bits, the exact upper limit and an ordinary value that must pass unchanged.
    const Case cases[] = {
        {int64_t(50000000000), INT_MAX},
        {int64_t(-2147481896), 0},
        {-1, 0},
        {1e300, INT_MAX},
        {2147483647, INT_MAX},
        {12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.description());
        ASSERT_TRUE(os::writePropertyList(purchasesPath(),
            os::Dictionary{{"keyPurchasedCoins", c.stored}, {"keyPurchasedSpirits", c.stored}},
            os::PropertyListFormat::Xml));
        ZuTCommonParts::forgetSharedState();
        app::Wallet::checkPurchasedItems();
        EXPECT_EQ(coinBalance, c.balance);
        EXPECT_EQ(spiritBalance, c.balance);
        // The stored file lacks the unlimited spirits key, so the load above completed it and
        // wrote the clamped balances back. This second launch reads those through the getters.
        ZuTCommonParts::forgetSharedState();
        EXPECT_EQ(app::Wallet::getCoinsAmount(), c.balance);
        EXPECT_EQ(app::Wallet::getSpiritsAmount(), c.balance);
    }
    // A present never passes the largest balance either.
    EXPECT_EQ(balancePlusPresent(INT_MAX - 50, 100), INT_MAX);
    // An ordinary sum is left as it is; the one above would be 50 past the largest int.
    EXPECT_EQ(balancePlusPresent(500, 100), 600);
}

TEST_F(Coins, HourlyClockAnswersAfterAnHour)
{
    // The virtual clock has to be in place before the first check, whose time is written to the
    // file.
    os::VirtualClockScope clock;
    EXPECT_FALSE(app::Wallet::checkTimeForHourlyBonus()); // starts the clock
    clock.advance(3599);
    EXPECT_FALSE(app::Wallet::checkTimeForHourlyBonus());
    // 3599 + 1 = 3600 seconds: the full hour itself already counts.
    clock.advance(1);
    EXPECT_TRUE(app::Wallet::checkTimeForHourlyBonus());
    EXPECT_TRUE(app::Wallet::checkTimeForHourlyBonus()); // a check restarts nothing
    app::Wallet::updateTimeForHourlyBonus();
    EXPECT_FALSE(app::Wallet::checkTimeForHourlyBonus());
}

TEST_F(Coins, DailyClockAnswersAfterMidnight)
{
    os::Calendar calendar = os::Calendar::local();
    // 86400 - 120 seconds after midnight is 23:58. One minute later it is 23:59 on the same day,
    // two more make it 00:01, so three minutes are enough for the answer to change.
    os::Date lateEvening = calendar.startOfDay(os::VirtualClock::DefaultStart).addingSeconds(86400 - 120);
    os::VirtualClockScope clock(lateEvening);
    EXPECT_FALSE(app::Wallet::checkTimeForDailyBonus());
    clock.advance(60);
    EXPECT_FALSE(app::Wallet::checkTimeForDailyBonus());
    clock.advance(120); // a minute past midnight
    EXPECT_TRUE(app::Wallet::checkTimeForDailyBonus());
    app::Wallet::updateTimeForDailyBonus();
    EXPECT_FALSE(app::Wallet::checkTimeForDailyBonus());
}

TEST_F(Coins, OneTimeFlagsAndPendingBonuses)
{
    EXPECT_FALSE(app::Wallet::checkCoinConsumeConfirmed());
    app::Wallet::markCoinConsumeConfirmed();
    EXPECT_TRUE(app::Wallet::checkCoinConsumeConfirmed());
    // The flag was already seen, so removing its file changes nothing until the shared state is
    // forgotten.
    std::filesystem::remove(documents() + "CoinConsumeConfirmed.plist");
    EXPECT_TRUE(app::Wallet::checkCoinConsumeConfirmed()); // until the next launch
    ZuTCommonParts::forgetSharedState();
    EXPECT_FALSE(app::Wallet::checkCoinConsumeConfirmed());

    ASSERT_TRUE(os::writeFileAtomically(documents() + "SpiritsInstructionDisplayed.plist", "anything"));
    EXPECT_TRUE(app::Wallet::checkSpiritsInstructionDisplayed()); // only the file's existence counts
    // Each flag has its own file, so the one written for the spirits does not answer for the
    // coins.
    EXPECT_FALSE(app::Wallet::checkCoinInstructionDisplayed());

    app::Wallet::checkTimeBonusSub0();
    EXPECT_EQ(timeBonusSub0.hourly, 0);
    timeBonusSub0 = {1, 0};
    app::Wallet::updateTimeBonusSub0();
    // Cleared in memory so that the 1 expected below can only come from the file.
    timeBonusSub0 = {};
    app::Wallet::checkTimeBonusSub0();
    EXPECT_EQ(timeBonusSub0.hourly, 1);
    EXPECT_EQ(readPlist(documents() + "timeBonusSub0.plist"),
        os::Value(os::Dictionary{{"keyBonusHourly", 1}, {"keyBonusDaily", 0}}));
}

// Each change of the records goes to the purchases file in the same write as
// the balances, or, when that write fails, changes neither.
TEST_F(Coins, CreditsAndPartsAreRecordedWithTheBalancesOrNotAtAll)
{
    // Picked by position: entry 0 must be the 2400 coins and entry 4 the 10 spirits, so reordering
    // kStoreProducts breaks this test.
    const StoreProductCredit coins2400 = kStoreProducts[0];
    const StoreProductCredit spirits10 = kStoreProducts[4];
    // A change and the whole state expected after it, the effects of earlier steps included.
    struct Step {
        const char* what;
        std::function<bool()> change;
        int coins;
        int spirits;
        std::vector<std::string> credited; // of "t1" ... "t4"
        std::vector<std::string> bought;
    };
    const auto credit = [](const StoreProductCredit* product, const char* id, std::vector<std::string> unfinished) {
        // Returns a closure, so the credit happens when the loop reaches its step and not while
        // the table is built.
        return [=] { return app::Wallet::creditTransaction(product, id, unfinished, nullptr); };
    };
    const auto spend = [](int price, std::vector<std::string> keys) {
        return [=] { return app::Wallet::spendCoinsOnItems(price, keys, nullptr); };
    };
    // Coins go 500 + 2400 = 2900, then 2900 - 900 = 2000, then 0 because 5000 is more than is
    // left. Crediting t3 with only t2 unfinished drops t1.
    const Step steps[] = {
        {"credit", credit(&coins2400, "t1", {}), 2900, 0, {"t1"}, {}},
        {"a credit keeps the unfinished", credit(&spirits10, "t2", {"t1"}), 2900, 10, {"t1", "t2"}, {}},
        {"and drops the finished", credit(nullptr, "t3", {"t2"}), 2900, 10, {"t2", "t3"}, {}},
        {"a part bought twice is one record", spend(900, {"k1", "k1"}), 2000, 10, {"t2", "t3"}, {"k1"}},
        {"coins never go below 0", spend(5000, {"k2"}), 0, 10, {"t2", "t3"}, {"k1", "k2"}},
    };
    app::Wallet::checkPurchasedItems();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_TRUE(step.change());
        EXPECT_EQ(coinBalance, step.coins);
        EXPECT_EQ(spiritBalance, step.spirits);
        // t4 is not credited by any step, so each round also checks an identifier that must not be
        // listed.
        for (const char* id : {"t1", "t2", "t3", "t4"}) {
            const bool listed = std::find(step.credited.begin(), step.credited.end(), id) != step.credited.end();
            EXPECT_EQ(app::Wallet::isTransactionCredited(id), listed) << id;
        }
        // Reads the file on disk, so the step is known to have been saved.
        EXPECT_EQ(app::Wallet::boughtItemKeysOnRecord(), step.bought);
    }

    // From here every atomic write is stopped, so both changes below must fail and be undone.
    os::setAtomicWriteInterruption([](const std::filesystem::path&) { return false; });
    os::Error error;
    EXPECT_FALSE(app::Wallet::creditTransaction(&coins2400, "t4", {"t2", "t3"}, &error));
    // With a price of 0 only the record of k3 could change, so this checks the rollback of the
    // list apart from the balance.
    EXPECT_FALSE(app::Wallet::spendCoinsOnItems(0, {"k3"}, &error));
    os::setAtomicWriteInterruption(nullptr);
    EXPECT_EQ(coinBalance, 0);
    EXPECT_FALSE(app::Wallet::isTransactionCredited("t4"));
    EXPECT_TRUE(app::Wallet::isTransactionCredited("t3"));
    EXPECT_EQ(app::Wallet::boughtItemKeysOnRecord(), (std::vector<std::string>{"k1", "k2"}));
    // A new launch reads 0 coins and 10 spirits, so the file still holds the last successful step.
    ZuTCommonParts::forgetSharedState();
    app::Wallet::checkPurchasedItems();
    EXPECT_EQ(coinBalance, 0);
    EXPECT_EQ(spiritBalance, 10);
}

}
