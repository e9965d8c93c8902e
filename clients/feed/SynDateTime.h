#pragma once

#include "os/core/Date.h"
#include "os/core/TimeZone.h"

#include <climits>
#include <optional>
#include <string>
#include <string_view>

// The calendar fields of a date-time in the Gregorian calendar; any field
// may be undefined.
struct SynDateComponents {
    static constexpr int Undefined = INT_MAX;

    int era = Undefined;
    int year = Undefined;
    int month = Undefined;
    int day = Undefined;
    int hour = Undefined;
    int minute = Undefined;
    int second = Undefined;
    int week = Undefined;
    int weekday = Undefined;
    int weekdayOrdinal = Undefined;

    bool operator==(const SynDateComponents&) const = default;
};

// A date and time of a feed as its RFC 3339 text said it: whether a time of
// day was given, whether the zone was written "Z", and the numeric offset,
// so that a parsed value writes back the same text. A plain value class;
// copies are equal to their original.
class SynDateTime {
public:
    // Offset seconds meaning "unknown" (written "-00:00").
    static constexpr int UnknownOffset = INT_MAX;

    SynDateTime() = default;

    static SynDateTime dateTimeWithRFC3339String(std::string_view text);
    static SynDateTime dateTimeWithDate(os::Date date, const std::optional<os::TimeZone>& zone);

    // Replaces the whole value. The text is read token by token (white
    // space before each is skipped) and reading stops at the first token
    // that is not there: year "-" month "-" day, "T" (or "t" or blanks),
    // hour ":" minute ":" seconds (a fraction is dropped), then "Z" or a
    // sign with hours ":" minutes. "-00:00", a missing zone, an offset of 24
    // hours or more, or numbers that do not fit leave the offset unknown; a
    // field whose number does not fit stays undefined.
    void setFromRFC3339String(std::string_view text);
    // "2008-09-01T10:20:30Z", "...+05:30", "...-00:00" for an unknown
    // offset; the date alone without a time of day.
    std::string RFC3339String() const;
    std::string stringValue() const { return RFC3339String(); }
    std::string description() const;

    // The fields of `date` in `zone` (the local zone when none); the offset
    // is the zone's at that date, unknown without a zone. A date in the zone
    // named "Universal" becomes universal time ("Z").
    void setFromDate(os::Date date, const std::optional<os::TimeZone>& zone);
    // With a time of day: the fields read in timeZone() (the local zone when
    // none). Without one: the date at 12:00:00 universal time.
    os::Date date() const;

    // The kept zone; else "Universal" for universal time; else none when the
    // offset is unknown; else a fixed-offset zone.
    std::optional<os::TimeZone> timeZone() const;
    // Keeps the zone and takes its offset at the value's date (unknown
    // without a zone); the universal flag stays.
    void setTimeZone(const std::optional<os::TimeZone>& zone);
    void setTimeZoneWithOffsetSeconds(const std::optional<os::TimeZone>& zone, int offsetSeconds);

    const SynDateComponents& dateComponents() const { return m_components; }
    void setDateComponents(const SynDateComponents& components) { m_components = components; }
    int offsetSeconds() const { return m_offsetSeconds; }
    void setOffsetSeconds(int seconds) { m_offsetSeconds = seconds; }
    bool isUniversalTime() const { return m_isUniversalTime; }
    void setIsUniversalTime(bool universal) { m_isUniversalTime = universal; }

    // Hour and minute both defined.
    bool hasTime() const;
    // On: hour, minute and second become 0 and the offset unknown. Off: they
    // become undefined, the offset unknown and the kept zone goes.
    void setHasTime(bool hasTime);

    // Equal offsets, universal flags, zones (both none or equal) and fields.
    bool isEqual(const SynDateTime& other) const;
    bool operator==(const SynDateTime& other) const { return isEqual(other); }
    static bool doesDateComponentsEqualDateComponents(const SynDateComponents& a, const SynDateComponents& b);

private:
    SynDateComponents m_components;
    int m_offsetSeconds = UnknownOffset;
    bool m_isUniversalTime = false;
    std::optional<os::TimeZone> m_timeZone;
};
