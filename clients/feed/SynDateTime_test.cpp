/*
 * Exercises the date-time value from its three sources: RFC 3339 text, absolute dates with or
 * without a zone, and fields set one by one. A table drives the parsing cases and compares both
 * the stored state and the text written back. The remaining tests follow the zone, offset and
 * universal flag through the setters, where changing one does not always change the others. Cases
 * that need the local zone or a named one prepare for it themselves.
 */
#include "clients/feed/SynDateTime.h"
#include "tests/support/environment.h"

#include "os/core/Calendar.h"

#include <gtest/gtest.h>

namespace {

constexpr int Unknown = SynDateTime::UnknownOffset;

TEST(SynDateTime, ParsesAndWritesBack)
{
    // `written` differs from `text` where the output is normalized: "t" and "z" become capitals, a
    // blank becomes "T", fractions vanish, and an offset that is missing or too large becomes
    // "-00:00".
    struct Case {
        const char* text;
        bool universal;
        int offset;
        bool hasTime;
        int second;
        const char* written;
    };
    // Offsets are in seconds: +05:30 is 5 * 3600 + 30 * 60 = 19800, and -08:00 is -28800. The
    // 23:59 and 24:00 rows sit on either side of the one-day limit, and the two long hour counts
    // overflow at different points, one in the multiplication and one in the number itself.
    const Case cases[] = {
        {"2008-09-01T10:20:30Z", true, 0, true, 30, "2008-09-01T10:20:30Z"},
        {"2008-09-01t10:20:30z", true, 0, true, 30, "2008-09-01T10:20:30Z"},
        {"2008-09-01T10:20:30.789+05:30", false, 19800, true, 30, "2008-09-01T10:20:30+05:30"},
        {"2008-09-01T10:20:30-08:00", false, -28800, true, 30, "2008-09-01T10:20:30-08:00"},
        {"2008-09-01T10:20:30-00:00", false, Unknown, true, 30, "2008-09-01T10:20:30-00:00"},
        {"2008-09-01T10:20:30+00:00", false, 0, true, 30, "2008-09-01T10:20:30+00:00"},
        {"2008-09-01", false, Unknown, false, SynDateComponents::Undefined, "2008-09-01"},
        {"2008-09-01T10:20:30", false, Unknown, true, 30, "2008-09-01T10:20:30-00:00"},
        {"2008-09-01 10:20:30Z", true, 0, true, 30, "2008-09-01T10:20:30Z"},
        {"2008-09-01T10:20:30+99999999:00", false, Unknown, true, 30, "2008-09-01T10:20:30-00:00"},
        {"2008-09-01T10:20:30+24:00", false, Unknown, true, 30, "2008-09-01T10:20:30-00:00"},
        {"2008-09-01T10:20:30+23:59", false, 86340, true, 30, "2008-09-01T10:20:30+23:59"},
        {"2008-09-01T10:20:30+9999999999:00", false, Unknown, true, 30, "2008-09-01T10:20:30-00:00"},
    };
    for (const Case& c : cases) {
        // The input text is added to each expectation, since a failure would otherwise not tell
        // which row it came from.
        SynDateTime value = SynDateTime::dateTimeWithRFC3339String(c.text);
        EXPECT_EQ(value.isUniversalTime(), c.universal) << c.text;
        EXPECT_EQ(value.offsetSeconds(), c.offset) << c.text;
        EXPECT_EQ(value.hasTime(), c.hasTime) << c.text;
        EXPECT_EQ(value.dateComponents().second, c.second) << c.text;
        EXPECT_EQ(value.RFC3339String(), c.written) << c.text;
    }
    // A sign after a "-" separator would read as part of it when written.
    SynDateTime negative = SynDateTime::dateTimeWithRFC3339String("2009- -80-01");
    EXPECT_EQ(negative.dateComponents().month, SynDateComponents::Undefined);
    // The undefined month is written as a number that reads back as undefined, so the second parse
    // gives an equal value.
    EXPECT_EQ(SynDateTime::dateTimeWithRFC3339String(negative.RFC3339String()), negative);
    // The year does not fit 32 bits and is lost, but it still counts as read, so the month after
    // it must arrive.
    SynDateTime huge = SynDateTime::dateTimeWithRFC3339String("99999999999-09-01");
    EXPECT_EQ(huge.dateComponents().year, SynDateComponents::Undefined);
    EXPECT_EQ(huge.dateComponents().month, 9);
}

TEST(SynDateTime, ZoneTextAndDates)
{
    SynDateTime value = SynDateTime::dateTimeWithRFC3339String("2008-09-01T10:20:30Z");
    value.setTimeZoneWithOffsetSeconds(std::nullopt, -1800);
    // The parsed "Z" left the universal flag set, and the setter above does not touch it. Without
    // this line the text would still end in "Z".
    value.setIsUniversalTime(false);
    EXPECT_EQ(value.RFC3339String(), "2008-09-01T10:20:30-00:30");

    SynDateTime dateOnly = SynDateTime::dateTimeWithRFC3339String("2008-09-01");
    EXPECT_FALSE(dateOnly.timeZone());
    // Without a time of day the date is taken at noon UTC, so the calendar day can be checked
    // whatever the local zone is.
    os::DateComponents noon = os::Calendar::utc().components(dateOnly.date());
    EXPECT_EQ(noon.year, 2008);
    EXPECT_EQ(noon.month, 9);
    EXPECT_EQ(noon.day, 1);
    EXPECT_EQ(noon.hour, 12);

    SynDateTime offset = SynDateTime::dateTimeWithRFC3339String("2008-09-01T10:20:30+05:30");
    // 10:20:30 at +05:30 is 5 hours 30 minutes earlier in UTC: 04:50:30.
    EXPECT_EQ(offset.date(), os::Calendar::utc().date({2008, 9, 1, 4, 50, 30}));
}

TEST(SynDateTime, FromDatesInZones)
{
    os::Date date = os::Calendar::utc().date({2008, 9, 1, 10, 20, 30});
    // The same moment with the same offset of 0 is written in two ways: "Z" for the universal
    // zone, "+00:00" for a fixed one.
    EXPECT_EQ(SynDateTime::dateTimeWithDate(date, os::TimeZone::universal()).RFC3339String(), "2008-09-01T10:20:30Z");
    EXPECT_EQ(
        SynDateTime::dateTimeWithDate(date, os::TimeZone::fixedOffset(0)).RFC3339String(), "2008-09-01T10:20:30+00:00");
    {
        // Without a zone the fields come from the local one, so TZ is set to make them
        // predictable; the offset is still written as unknown.
        test_support::EnvironmentScope tz("TZ", "UTC");
        EXPECT_EQ(SynDateTime::dateTimeWithDate(date, std::nullopt).RFC3339String(), "2008-09-01T10:20:30-00:00");
    }
    // Skips the checks where the system does not know the named zone.
    if (auto berlin = os::TimeZone::named("Europe/Berlin")) {
        // Berlin is two hours ahead in September, so 10:20:30 UTC becomes 12:20:30, and date()
        // must lead back to the same moment.
        SynDateTime summer = SynDateTime::dateTimeWithDate(date, berlin);
        EXPECT_EQ(summer.RFC3339String(), "2008-09-01T12:20:30+02:00");
        EXPECT_EQ(summer.date(), date);
        SynDateTime winter = SynDateTime::dateTimeWithRFC3339String("2008-12-01T10:00:00Z");
        // Only the zone and the offset change: the fields stay at 10:00 and are now read as Berlin
        // time, where December has an offset of 3600.
        winter.setTimeZone(berlin);
        EXPECT_EQ(winter.offsetSeconds(), 3600);
    }
}

TEST(SynDateTime, TimeOfDayOnAndOff)
{
    SynDateTime value = SynDateTime::dateTimeWithRFC3339String("2008-09-01");
    // Midnight is filled in, but no zone is invented, so the offset is written as unknown.
    value.setHasTime(true);
    EXPECT_EQ(value.RFC3339String(), "2008-09-01T00:00:00-00:00");
    SynDateTime timed = SynDateTime::dateTimeWithRFC3339String("2008-09-01T10:20:30+05:30");
    // Gives the value a kept zone, so that turning the time off has one to remove.
    timed.setTimeZone(os::TimeZone::fixedOffset(19800));
    timed.setHasTime(false);
    EXPECT_EQ(timed.RFC3339String(), "2008-09-01");
    EXPECT_FALSE(timed.timeZone());
    SynDateTime unchanged = SynDateTime::dateTimeWithRFC3339String("2008-09-01T10:20:30+05:30");
    // The value already has a time, so the call must leave the offset alone instead of resetting
    // it.
    unchanged.setHasTime(true);
    EXPECT_EQ(unchanged.offsetSeconds(), 19800);
}

TEST(SynDateTime, EqualityAndCopies)
{
    auto z = SynDateTime::dateTimeWithRFC3339String("2008-09-01T10:20:30Z");
    auto plus = SynDateTime::dateTimeWithRFC3339String("2008-09-01T10:20:30+00:00");
    // Same moment and same offset, yet not equal, because the texts they stand for differ.
    EXPECT_FALSE(z == plus);
    auto offset = SynDateTime::dateTimeWithRFC3339String("2008-09-01T10:20:30+05:30");
    SynDateTime copy = offset;
    EXPECT_TRUE(copy == offset);
    SynDateTime viaZone;
    // Here the zone is kept explicitly, while in `offset` it is derived from the number of
    // seconds; equality must not notice the difference.
    viaZone.setTimeZoneWithOffsetSeconds(offset.timeZone(), offset.offsetSeconds());
    viaZone.setDateComponents(offset.dateComponents());
    EXPECT_TRUE(viaZone == offset);
    // The description also holds the object's address, which varies from run to run, so only the
    // part in braces is searched for.
    EXPECT_NE(z.description().find("{2008-09-01T10:20:30Z}"), std::string::npos);
}

}
