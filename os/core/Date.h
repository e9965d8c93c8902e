#pragma once

#include <compare>
#include <string>

namespace os {

// A point in time: seconds since the reference date 2001-01-01 00:00:00 UTC.
// A plain value; `Date::now()` reads the process clock (see Clock.h), so it
// follows a virtual clock in tests.
class Date {
public:
    // Seconds between 1970-01-01 and the reference date.
    static constexpr double UnixEpochOffset = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(double secondsSinceReferenceDate)
        : m_seconds(secondsSinceReferenceDate)
    {
    }

    static Date now();
    static constexpr Date fromUnixTime(double seconds) { return Date(seconds - UnixEpochOffset); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }
    static constexpr Date distantPast() { return Date(-63114076800.0); }

    constexpr double secondsSinceReferenceDate() const { return m_seconds; }
    constexpr double unixTime() const { return m_seconds + UnixEpochOffset; }

    // Seconds from `other` to this date (positive when this one is later).
    constexpr double timeIntervalSince(Date other) const { return m_seconds - other.m_seconds; }
    constexpr Date addingSeconds(double seconds) const { return Date(m_seconds + seconds); }

    // "2001-01-01 00:00:00 +0000" (UTC, whole seconds), the form log lines show.
    std::string description() const;

    constexpr auto operator<=>(const Date&) const = default;

private:
    double m_seconds = 0;
};

}
