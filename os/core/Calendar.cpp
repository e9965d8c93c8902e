/*
 * Converts between instants, counted in seconds since 1970 UTC, and calendar fields in a UTC,
 * fixed or local zone. Towards fields, the zone's offset is added and the sum split by day
 * arithmetic; back again, UTC and fixed zones reverse that arithmetic, while the local zone uses
 * mktime. Day comparison, start of day and the printed form build on these conversions.
 */
#include "os/core/Calendar.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

namespace os {

namespace {

// Rounds down where C++ division rounds towards zero, so times before 1970 land in the right day:
// second -1 falls in day -1, as its second 86399.
int64_t floorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t daysFromCivil(int64_t year, int month, int day)
{
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969,
    // that is era 4, year 369, day 306, and the result is 0.
    year -= month <= 2;
    int64_t era = floorDiv(year, 400);
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    days += 719468;
    int64_t era = floorDiv(days, 146097);
    int64_t dayOfEra = days - era * 146097;
    // The corrections take out leap days before the division by 365. For 1970-01-01 this is
    // (135080 - 92 + 3 - 0) / 365 = 369.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

int localOffset(int64_t unixSeconds)
{
    time_t t = static_cast<time_t>(unixSeconds);
    tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    // This offset includes summer time if it applies at that instant.
    return static_cast<int>(local.tm_gmtoff);
}

}

Calendar Calendar::utc()
{
    return Calendar(Zone::UTC, 0);
}

Calendar Calendar::local()
{
    return Calendar(Zone::Local, 0);
}

Calendar Calendar::fixedOffset(int secondsEastOfUTC)
{
    return Calendar(Zone::Fixed, secondsEastOfUTC);
}

int Calendar::offsetFromUTC(Date date) const
{
    switch (m_zone) {
    case Zone::UTC:
        return 0;
    case Zone::Fixed:
        return m_offset;
    case Zone::Local:
        return localOffset(static_cast<int64_t>(std::floor(date.unixTime())));
    }
    return 0;
}

DateComponents Calendar::components(Date date) const
{
    double unix = date.unixTime();
    // Rounding down keeps the fraction from 0 up to but not including 1: -0.25 becomes second -1
    // with fraction 0.75.
    double whole = std::floor(unix);
    int64_t seconds = static_cast<int64_t>(whole) + offsetFromUTC(date);
    int64_t days = floorDiv(seconds, 86400);
    int64_t secondOfDay = seconds - days * 86400;

    DateComponents result;
    int64_t year = 0;
    civilFromDays(days, year, result.month, result.day);
    result.year = static_cast<int>(year);
    result.hour = static_cast<int>(secondOfDay / 3600);
    result.minute = static_cast<int>(secondOfDay / 60 % 60);
    result.second = static_cast<int>(secondOfDay % 60);
    result.fraction = unix - whole;
    // 1970-01-01 was a Thursday (weekday 5).
    result.weekday = static_cast<int>((days + 4) - floorDiv(days + 4, 7) * 7) + 1;
    return result;
}

Date Calendar::date(const DateComponents& c) const
{
    if (m_zone == Zone::Local) {
        tm fields{};
        fields.tm_year = c.year - 1900;
        fields.tm_mon = c.month - 1;
        fields.tm_mday = c.day;
        fields.tm_hour = c.hour;
        fields.tm_min = c.minute;
        fields.tm_sec = c.second;
        fields.tm_isdst = -1;
        time_t t = mktime(&fields);
        return Date::fromUnixTime(static_cast<double>(t) + c.fraction);
    }
    // Fields out of range carry over: month 14 of 2023 is February 2024, and month 0 is December
    // of the year before. Surplus days and hours simply add up.
    int64_t monthIndex = static_cast<int64_t>(c.month) - 1;
    int64_t year = c.year + floorDiv(monthIndex, 12);
    int month = static_cast<int>(monthIndex - floorDiv(monthIndex, 12) * 12) + 1;
    int64_t days = daysFromCivil(year, month, 1) + c.day - 1;
    int64_t seconds = days * 86400 + int64_t(c.hour) * 3600 + int64_t(c.minute) * 60 + c.second - m_offset;
    return Date::fromUnixTime(static_cast<double>(seconds) + c.fraction);
}

bool Calendar::isSameDay(Date a, Date b) const
{
    DateComponents x = components(a);
    DateComponents y = components(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

Date Calendar::startOfDay(Date date) const
{
    DateComponents c = components(date);
    // Midnight is rebuilt from the fields, since a local day on which the clocks change is not
    // 86400 seconds long.
    c.hour = c.minute = c.second = 0;
    c.fraction = 0;
    return this->date(c);
}

std::string Date::description() const
{
    DateComponents c = Calendar::utc().components(*this);
    char text[48];
    std::snprintf(
        text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d +0000", c.year, c.month, c.day, c.hour, c.minute, c.second);
    return text;
}

std::string localTimeZoneName()
{
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        // A leading colon is dropped, so ":Europe/Paris" gives "Europe/Paris"; a colon alone falls
        // through to the system's files.
        std::string name = tz[0] == ':' ? tz + 1 : tz;
        if (!name.empty())
            return name;
    }
    std::ifstream file("/etc/timezone");
    std::string line;
    if (file && std::getline(file, line) && !line.empty())
        return line;
    std::error_code error;
    // The zone name is what follows the marker in the link's target. If the link cannot be read,
    // error is set and UTC is the answer.
    std::string target = std::filesystem::read_symlink("/etc/localtime", error).string();
    constexpr std::string_view Marker = "zoneinfo/";
    if (auto at = target.find(Marker); !error && at != std::string::npos)
        return target.substr(at + Marker.size());
    return "UTC";
}

}
