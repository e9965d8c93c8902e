#include "os/core/TimeZone.h"
#include "tests/support/environment.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace os {
namespace {

int cLibraryOffset(int64_t unixTime)
{
    time_t t = static_cast<time_t>(unixTime);
    tm local{};
    localtime_r(&t, &local);
    return static_cast<int>(local.tm_gmtoff);
}

// The zone database's own reading by the C library is the reference: every
// day at noon and just around the switch times, over years inside and far
// beyond the file's transitions (where the closing rule answers).
TEST(TimeZone, NamedZonesAgreeWithTheCLibrary)
{
    for (const char* name : {"Europe/Berlin", "America/Los_Angeles", "America/Sao_Paulo", "Australia/Sydney",
             "Asia/Kolkata", "America/St_Johns"}) {
        auto zone = TimeZone::named(name);
        if (!zone)
            GTEST_SKIP() << "no zone database";
        test_support::EnvironmentScope tz("TZ", name);
        for (int64_t day = -25000; day < 40000; day += 7) {
            for (int64_t second : {0, 3600, 7200, 43200, 86399}) {
                int64_t t = day * 86400 + second;
                ASSERT_EQ(zone->offsetFromUTC(Date::fromUnixTime(double(t))), cLibraryOffset(t)) << name << " at " << t;
            }
        }
    }
}

TEST(TimeZone, NamesAndEquality)
{
    EXPECT_EQ(TimeZone::universal().name(), "Universal");
    EXPECT_EQ(TimeZone::fixedOffset(19800).name(), "GMT+0530");
    EXPECT_EQ(TimeZone::fixedOffset(-28800).name(), "GMT-0800");
    EXPECT_EQ(TimeZone::fixedOffset(0).name(), "GMT");
    EXPECT_EQ(TimeZone::fixedOffset(-1800).offsetFromUTC(Date()), -1800);
    EXPECT_EQ(TimeZone::named("Universal"), TimeZone::universal());
    EXPECT_NE(TimeZone::named("UTC"), TimeZone::universal());
    EXPECT_EQ(TimeZone::fixedOffset(3600), TimeZone::fixedOffset(3600));
    EXPECT_NE(TimeZone::fixedOffset(3600), TimeZone::fixedOffset(7200));
}

TEST(TimeZone, RefusesNamesOutsideTheDatabase)
{
    for (const char* name : {"", "/etc/passwd", "../../etc/passwd", "Europe/../../../etc/passwd", "No/Such_Zone"})
        EXPECT_FALSE(TimeZone::named(name)) << name;
}

// Every truncation of a real zone file, and bytes damaged one at a time,
// are refused or read without reading past the end (ASan checks the reads).
TEST(TimeZone, DamagedZoneFiles)
{
    std::ifstream file("/usr/share/zoneinfo/Europe/Berlin", std::ios::binary);
    if (!file)
        GTEST_SKIP() << "no zone database";
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(parseZoneRules(bytes));
    for (size_t length = 0; length < bytes.size(); ++length) {
        if (auto rules = parseZoneRules(std::string_view(bytes).substr(0, length)))
            zoneOffsetAt(*rules, 2000000000);
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
        if (auto rules = parseZoneRules(damaged))
            zoneOffsetAt(*rules, -3000000000LL);
    }
}

}
}
