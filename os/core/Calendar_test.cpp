/*
 * Checks the conversion between instants and calendar fields in UTC, at a fixed offset and in the
 * process's local zone. Expected instants are mostly built with the UTC calendar, so the table of
 * known Unix times in the first test underpins the others. Tests of the local zone put a TZ value
 * in place with a scope object before they ask for the calendar or the zone name.
 */
#include "os/core/Calendar.h"
#include "tests/support/environment.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace os {
namespace {

TEST(Calendar, UTCComponentsOfKnownDates)
{
    struct Case {
        double unixTime;
        DateComponents expected;
    };
    // Times before 1970 round down, with the fraction counting up from the lower second: -1.5 is
    // second 58 of the last minute of 1969 plus 0.5, not second 59 minus something.
    const Case cases[] = {
        {0, {1970, 1, 1, 0, 0, 0, 0, 5}},                 // a Thursday
        {978307200, {2001, 1, 1, 0, 0, 0, 0, 2}},         // the reference date, a Monday
        {1330473600.25, {2012, 2, 29, 0, 0, 0, 0.25, 4}}, // leap day, a Wednesday
        {951868799, {2000, 2, 29, 23, 59, 59, 0, 3}},
        {-1.5, {1969, 12, 31, 23, 59, 58, 0.5, 4}},
        {4102444800, {2100, 1, 1, 0, 0, 0, 0, 6}},
    };
    for (auto& c : cases) {
        Date date = Date::fromUnixTime(c.unixTime);
        EXPECT_EQ(Calendar::utc().components(date), c.expected) << c.unixTime;
        DateComponents fields = c.expected;
        // The way back must work without the weekday, since date() ignores it.
        fields.weekday = 0;
        EXPECT_EQ(Calendar::utc().date(fields), date) << c.unixTime;
    }
}

TEST(Calendar, OutOfRangeFieldsCarryOver)
{
    Calendar utc = Calendar::utc();
    EXPECT_EQ(utc.date({2011, 13, 1}), utc.date({2012, 1, 1}));
    EXPECT_EQ(utc.date({2012, 3, 0}), utc.date({2012, 2, 29}));
    // Month 0 is the month before January, so the year goes down as well.
    EXPECT_EQ(utc.date({2012, 0, 15}), utc.date({2011, 12, 15}));
    EXPECT_EQ(utc.date({2012, 1, 1, 25}), utc.date({2012, 1, 2, 1}));
}

TEST(Calendar, FixedOffsetAndLocalZone)
{
    Date noonUTC = Calendar::utc().date({2012, 6, 30, 20, 30});
    // The instant is 20:30 UTC on 30 June; nine hours more give 05:30 on 1 July, so hour, day and
    // month all change.
    DateComponents tokyo = Calendar::fixedOffset(9 * 3600).components(noonUTC);
    EXPECT_EQ(tokyo.day, 1);
    EXPECT_EQ(tokyo.month, 7);
    EXPECT_EQ(tokyo.hour, 5);

    // In a POSIX TZ string the sign counts west of UTC, so CET-1 is one hour east. The rules after
    // the comma start summer time on the last Sunday of March and end it on the last Sunday of
    // October, giving 3600 in January and 7200 in June.
    test_support::EnvironmentScope zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    Calendar local = Calendar::local();
    EXPECT_EQ(local.offsetFromUTC(Calendar::utc().date({2012, 1, 15})), 3600);
    EXPECT_EQ(local.offsetFromUTC(noonUTC), 7200);
    DateComponents summer = local.components(noonUTC);
    EXPECT_EQ(summer.hour, 22);
    EXPECT_EQ(local.date(summer), noonUTC);
}

TEST(Calendar, LocalTimeZoneNameComesFromTZ)
{
    for (const char* tz : {"Asia/Tokyo", ":Asia/Tokyo"}) {
        test_support::EnvironmentScope zone("TZ", tz);
        EXPECT_EQ(localTimeZoneName(), "Asia/Tokyo") << tz;
    }
    test_support::EnvironmentScope noZone("TZ", std::nullopt);
    // Here the name depends on the machine, so only its presence can be checked.
    EXPECT_FALSE(localTimeZoneName().empty());
}

TEST(Calendar, SameDayFollowsTheZone)
{
    test_support::EnvironmentScope zone("TZ", "JST-9");
    Date lateUTC = Calendar::utc().date({2012, 5, 1, 23, 0});
    Date nextMorningUTC = Calendar::utc().date({2012, 5, 2, 1, 0});
    EXPECT_FALSE(Calendar::utc().isSameDay(lateUTC, nextMorningUTC));
    EXPECT_TRUE(Calendar::local().isSameDay(lateUTC, nextMorningUTC)); // both on 2 May in Tokyo
    // 23:00 UTC is 08:00 on 2 May at nine hours east; that day began at 00:00 local time, which is
    // 15:00 UTC on 1 May.
    EXPECT_EQ(Calendar::local().startOfDay(lateUTC), Calendar::utc().date({2012, 5, 1, 15, 0}));
}

TEST(Date, ReferenceDateAndDescription)
{
    EXPECT_EQ(Date::fromUnixTime(978307200).secondsSinceReferenceDate(), 0);
    // 86400.5 is one day and half a second after the reference date; the text drops the half
    // second.
    EXPECT_EQ(Date(86400.5).description(), "2001-01-02 00:00:00 +0000");
    EXPECT_EQ(Date(10).timeIntervalSince(Date(4)), 6);
}

}
}
