/*
 * Checks the formatter against fixed instants built in UTC, and the locale lookup against chosen
 * environment values. Each formatter check passes its calendar explicitly, so the results do not
 * depend on the machine's own time zone.
 */
#include "os/core/date_format.h"
#include "tests/support/environment.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace os {
namespace {

// 2026-12-08 22:26:16 UTC.
const Date kEvening = Calendar::utc().date({2026, 12, 8, 22, 26, 16});

TEST(DateFormat, ShortDateAndMediumTimeByLocale)
{
    struct Case {
        const char* locale;
        Date date;
        const char* expected;
    };
    // Five past midnight with one-digit parts shows hour 0 read as 12 in "en", and the padding: in
    // "ja" the single "H" writes 0 while "mm" writes 05.
    const Date morning = Calendar::utc().date({2026, 1, 2, 0, 5, 9});
    const Date noon = Calendar::utc().date({2026, 1, 2, 12, 0, 0});
    const Case cases[] = {
        {"en_US", kEvening, "12/8/26 10:26:16 PM"},
        {"en_US_POSIX", kEvening, "12/8/26 10:26:16 PM"},
        {"en", morning, "1/2/26 12:05:09 AM"},
        {"en_US", noon, "1/2/26 12:00:00 PM"},
        {"en_GB", kEvening, "08/12/2026 22:26:16"},
        {"ja_JP", kEvening, "2026/12/08 22:26:16"},
        {"ja", morning, "2026/01/02 0:05:09"},
        {"de_DE", kEvening, "08.12.26 22:26:16"},
        {"ko_KR", kEvening, "26. 12. 8. 오후 10:26:16"},
        {"xx_YY", kEvening, "2026-12-08 22:26:16"},
        {"", kEvening, "2026-12-08 22:26:16"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatShortDateMediumTime(c.date, c.locale, Calendar::utc()), c.expected) << c.locale;
}

TEST(DateFormat, UsesTheCalendarsTimeZone)
{
    // Nine hours on from 22:26:16 passes midnight, so the day becomes the 9th; the single "H"
    // leaves the 7 unpadded.
    EXPECT_EQ(formatShortDateMediumTime(kEvening, "ja_JP", Calendar::fixedOffset(9 * 3600)), "2026/12/09 7:26:16");
}

TEST(DateFormat, CurrentLocaleComesFromTheEnvironment)
{
    struct Case {
        const char* all;
        const char* time;
        const char* lang;
        const char* expected;
    };
    // In the fifth row "POSIX" in LC_ALL settles the result, although LANG names a real locale.
    const Case cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", "ja_JP"},
        {nullptr, "de_DE@euro", "ja_JP.UTF-8", "de_DE"},
        {"fr_FR.UTF-8", "de_DE", "ja_JP", "fr_FR"},
        {nullptr, nullptr, "C.UTF-8", "en_US_POSIX"},
        {"POSIX", nullptr, "ja_JP", "en_US_POSIX"},
        {nullptr, nullptr, nullptr, "en_US_POSIX"},
    };
    test_support::EnvironmentScope all("LC_ALL", std::getenv("LC_ALL")), time("LC_TIME", std::getenv("LC_TIME")),
        lang("LANG", std::getenv("LANG"));
    for (const Case& c : cases) {
        all.set(c.all);
        time.set(c.time);
        lang.set(c.lang);
        EXPECT_EQ(currentLocaleIdentifier(), c.expected);
    }
}

}
}
