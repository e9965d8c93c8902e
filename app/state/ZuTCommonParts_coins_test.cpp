/*
 * Checks the coin and spirit balances, the bonus clocks and the one-time flags through
 * ZuTCommonParts, against real files in the fixture's sandbox. Tests plant a file or change a
 * process-wide variable, run a check or update function, then compare both memory and disk.
 * forgetSharedState() plays the part of a relaunch: it drops the values in memory but leaves the
 * files, so whatever is read next must come from disk.
 */
#include "app/state/app_test_fixture.h"

#include "os/core/Calendar.h"
#include "os/core/Clock.h"

namespace {

using Coins = AppStateTest;

std::string purchasesPath()
{
    return ZuTFileUtils::docDirSlash() + "PurchasedItemsPreference.plist";
}

TEST_F(Coins, PurchasesFileIsCompletedAndADamagedOneIsSetAsideAndWrittenAfresh)
{
    ASSERT_TRUE(
        os::writePropertyList(purchasesPath(), os::Dictionary{{"keyPurchasedCoins", 40}}, os::PropertyListFormat::Xml));
    // The planted file holds only the coins. The check fills in the missing entries, 0 spirits and
    // 1 for infinite spirits, both in memory and in the file.
    ZuTCommonParts::checkPurchasedItems();
    EXPECT_EQ(coinBalance, 40);
    EXPECT_EQ(spiritBalance, 0);
    EXPECT_EQ(infiniteSpirits, 1);
    EXPECT_EQ(readPlist(purchasesPath()),
        os::Value(
            os::Dictionary{{"keyPurchasedCoins", 40}, {"keyPurchasedSpirits", 0}, {"keyPurchasedInfiniteSpirits", 1}}));

    // Without the set-up having run, the balance read is the stored one.
    ZuTCommonParts::forgetSharedState();
    EXPECT_EQ(ZuTCommonParts::getCoinsAmount(), 40);

    // The bytes begin like a binary property list but end at once, so they cannot be parsed.
    ASSERT_TRUE(os::writeFileAtomically(purchasesPath(), "bplist00 cut"));
    ZuTCommonParts::forgetSharedState();
    ZuTCommonParts::checkPurchasedItems();
    // The earlier 40 is gone with the damaged file, and the fresh one starts at 500 coins.
    EXPECT_EQ(coinBalance, 500);
    EXPECT_TRUE(std::filesystem::exists(purchasesPath() + ".damaged"));
    coinBalance += 2400; // bought afterwards
    // The new balance exists only in memory until this write, so it must come before the
    // forgetting below. Then 500 + 2400 = 2900 is read back.
    ASSERT_TRUE(ZuTCommonParts::updatePurchasedItems());
    ZuTCommonParts::forgetSharedState();
    EXPECT_EQ(ZuTCommonParts::getCoinsAmount(), 2900);
}

// A stored balance outside what a balance can be (a damaged or edited file)
// is held to 0 .. the largest int.
TEST_F(Coins, StoredBalancesOutOfRangeAreClamped)
{
    struct Case {
        os::Value stored;
        int balance;
    };
    // 50000000000 is too large for an int. -2147481896 does fit one, but a balance may not be
    // negative, so it becomes 0. 1e300 is a real number beyond even 64 bits, and 2147483647 is the
    // upper limit itself, kept unchanged.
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
        ZuTCommonParts::checkPurchasedItems();
        EXPECT_EQ(coinBalance, c.balance);
        EXPECT_EQ(spiritBalance, c.balance);
        // Forgetting again makes the getters read the file without the set-up having run, so that
        // path is checked for the same limits.
        ZuTCommonParts::forgetSharedState();
        EXPECT_EQ(ZuTCommonParts::getCoinsAmount(), c.balance);
        EXPECT_EQ(ZuTCommonParts::getSpiritsAmount(), c.balance);
    }
    // A present never passes the largest balance either.
    EXPECT_EQ(balancePlusPresent(INT_MAX - 50, 100), INT_MAX);
    // Away from the limit a present is plainly added.
    EXPECT_EQ(balancePlusPresent(500, 100), 600);
}

// The first check starts the clock and answers false. At 3599 seconds the answer is still false,
// at 3600 it is true, and it stays true until updateTimeForHourlyBonus() restarts the hour.
TEST_F(Coins, HourlyClockAnswersAfterAnHour)
{
    os::VirtualClockScope clock;
    EXPECT_FALSE(ZuTCommonParts::checkTimeForHourlyBonus()); // starts the clock
    clock.advance(3599);
    EXPECT_FALSE(ZuTCommonParts::checkTimeForHourlyBonus());
    clock.advance(1);
    EXPECT_TRUE(ZuTCommonParts::checkTimeForHourlyBonus());
    EXPECT_TRUE(ZuTCommonParts::checkTimeForHourlyBonus()); // a check restarts nothing
    ZuTCommonParts::updateTimeForHourlyBonus();
    EXPECT_FALSE(ZuTCommonParts::checkTimeForHourlyBonus());
}

// The clock starts at 23:58 and is checked again at 23:59 and 00:01. Only three minutes pass in
// all, so the change of day decides and not 24 elapsed hours.
TEST_F(Coins, DailyClockAnswersAfterMidnight)
{
    os::Calendar calendar = os::Calendar::local();
    os::Date lateEvening = calendar.startOfDay(os::VirtualClock::DefaultStart).addingSeconds(86400 - 120);
    os::VirtualClockScope clock(lateEvening);
    EXPECT_FALSE(ZuTCommonParts::checkTimeForDailyBonus());
    clock.advance(60);
    EXPECT_FALSE(ZuTCommonParts::checkTimeForDailyBonus());
    clock.advance(120); // a minute past midnight
    EXPECT_TRUE(ZuTCommonParts::checkTimeForDailyBonus());
    ZuTCommonParts::updateTimeForDailyBonus();
    EXPECT_FALSE(ZuTCommonParts::checkTimeForDailyBonus());
}

TEST_F(Coins, OneTimeFlagsAndPendingBonuses)
{
    EXPECT_FALSE(ZuTCommonParts::checkCoinConsumeConfirmed());
    ZuTCommonParts::markCoinConsumeConfirmed();
    EXPECT_TRUE(ZuTCommonParts::checkCoinConsumeConfirmed());
    // With its file gone, the flag can only be answered from memory.
    std::filesystem::remove(documents() + "CoinConsumeConfirmed.plist");
    EXPECT_TRUE(ZuTCommonParts::checkCoinConsumeConfirmed()); // until the next launch
    ZuTCommonParts::forgetSharedState();
    EXPECT_FALSE(ZuTCommonParts::checkCoinConsumeConfirmed());

    ASSERT_TRUE(os::writeFileAtomically(documents() + "SpiritsInstructionDisplayed.plist", "anything"));
    EXPECT_TRUE(ZuTCommonParts::checkSpiritsInstructionDisplayed()); // only the file's existence counts
    EXPECT_FALSE(ZuTCommonParts::checkCoinInstructionDisplayed());

    ZuTCommonParts::checkTimeBonusSub0();
    EXPECT_EQ(timeBonusSub0.hourly, 0);
    timeBonusSub0 = {1, 0};
    ZuTCommonParts::updateTimeBonusSub0();
    // Clearing the variable makes sure that the 1 expected below comes from the file.
    timeBonusSub0 = {};
    ZuTCommonParts::checkTimeBonusSub0();
    EXPECT_EQ(timeBonusSub0.hourly, 1);
    EXPECT_EQ(readPlist(documents() + "timeBonusSub0.plist"),
        os::Value(os::Dictionary{{"keyBonusHourly", 1}, {"keyBonusDaily", 0}}));
}

}
