#pragma once

#include "os/core/Date.h"

#include <string>

namespace os {

// The fields of a date in the Gregorian calendar.
struct DateComponents {
    int year = 2001;
    int month = 1;       // 1..12
    int day = 1;         // 1..31
    int hour = 0;        // 0..23
    int minute = 0;      // 0..59
    int second = 0;      // 0..60
    double fraction = 0; // fraction of the second, 0 <= fraction < 1
    int weekday = 0;     // 1 = Sunday .. 7 = Saturday; ignored when making a date

    bool operator==(const DateComponents&) const = default;
};

// The Gregorian calendar in one time zone: UTC, the local zone of the process
// (TZ), or a fixed offset from UTC.
class Calendar {
public:
    static Calendar utc();
    static Calendar local();
    static Calendar fixedOffset(int secondsEastOfUTC);

    // Ensures: every field in its range; weekday set.
    DateComponents components(Date date) const;

    // Fields out of range carry over (month 13 is January of the next year,
    // day 0 the last day of the previous month); weekday is ignored. In the
    // local zone, a wall time that does not exist (a daylight-saving gap) is
    // taken as the system's mktime takes it.
    Date date(const DateComponents& components) const;

    // Seconds east of UTC at `date` in this calendar's zone.
    int offsetFromUTC(Date date) const;

    bool isSameDay(Date a, Date b) const;
    Date startOfDay(Date date) const;

private:
    enum class Zone { UTC, Local, Fixed };
    Calendar(Zone zone, int offset)
        : m_zone(zone)
        , m_offset(offset)
    {
    }

    Zone m_zone;
    int m_offset;
};

// The name of the process's local time zone ("Asia/Tokyo"): TZ (without a
// leading ":"), else /etc/timezone, else where /etc/localtime points inside
// a zoneinfo folder; "UTC" when none of them names a zone.
std::string localTimeZoneName();

}
