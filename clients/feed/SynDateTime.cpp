/*
 * Converts between RFC 3339 text, calendar fields and absolute dates. Parsing runs a token reader
 * once over the text and then decides what the zone part means; writing needs only the stored
 * fields, the universal flag and the offset. The kept zone, if there is one, takes precedence when
 * a date is computed, ahead of the flag and the offset. These are separate pieces of state, and
 * several setters change just some of them, so callers that mix setters must keep them consistent.
 */
#include "clients/feed/SynDateTime.h"

#include "clients/feed/feed_text.h"

#include "os/core/Calendar.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Limit for offsets: a zone must lie less than one whole day from universal time.
constexpr int64_t SecondsPerDay = 86400;

// The RFC 3339 tokens in order; each skips white space before it, and the
// first one missing ends the reading.
class TokenReader {
public:
    // Keeps a view and no copy, so the text must outlive the reader and the views that
    // characters() returns.
    explicit TokenReader(std::string_view text)
        : m_text(text)
    {
    }

    bool ok() const { return m_ok; }

    // An integer, or `notRead` when the token is not there; a number that
    // does not fit 32 bits reads as undefined.
    int integer(int notRead = SynDateComponents::Undefined)
    {
        // Failure is sticky: once a token is missing, later calls return their fallback without
        // moving on. The parser can thus read all its fields in a row without checking after each
        // one.
        if (!m_ok)
            return notRead;
        int64_t value = 0;
        feed_text::Scan scan = feed_text::scanInteger(m_text, m_pos, value);
        m_ok = scan != feed_text::Scan::None;
        if (scan == feed_text::Scan::None)
            return notRead;
        // A number that is too large was still present, so m_ok stays true and reading goes on:
        // "99999999999-09-01" loses its year but keeps month 9. INT_MAX itself is refused because
        // it is the mark for an undefined field.
        if (scan == feed_text::Scan::Overflow || value < INT_MIN || value >= INT_MAX)
            return SynDateComponents::Undefined;
        return static_cast<int>(value);
    }

    // A field after a "-" separator: a sign there would be read as part of
    // the separator when written back, so a negative number is undefined.
    int count()
    {
        // In "2009- -80-01" the month reads as -80 and becomes undefined, while the day after it
        // is still read.
        int value = integer();
        return value < 0 ? SynDateComponents::Undefined : value;
    }

    std::optional<double> decimal()
    {
        if (!m_ok)
            return std::nullopt;
        auto value = feed_text::scanDouble(m_text, m_pos);
        m_ok = value.has_value();
        return value;
    }

    // One or more characters of `set`; blanks count when the set holds one.
    std::string_view characters(std::string_view set)
    {
        if (!m_ok)
            return {};
        size_t start = m_pos;
        // White space is skipped first but remembered. With the set "Tt ", the blank in
        // "2008-09-01 10:20:30Z" is enough to count as the separator, even though the returned
        // view is then empty.
        size_t skipped = feed_text::skipWhitespace(m_text, m_pos);
        bool blanksCount = set.find(' ') != std::string_view::npos && skipped > start;
        m_pos = skipped;
        size_t end = m_pos;
        while (end < m_text.size() && set.find(m_text[end]) != std::string_view::npos)
            ++end;
        m_ok = end > m_pos || blanksCount;
        std::string_view found = m_text.substr(m_pos, end - m_pos);
        m_pos = end;
        return found;
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
    bool m_ok = true;
};

bool isDefined(int field)
{
    return field != SynDateComponents::Undefined;
}

int definedOr(int field, int fallback)
{
    return isDefined(field) ? field : fallback;
}

os::DateComponents calendarFields(const SynDateComponents& c)
{
    // Undefined fields hold INT_MAX, which must not reach the calendar as a number. Missing date
    // parts become 1 and missing time parts 0, so a year alone means January 1st.
    os::DateComponents fields;
    fields.year = definedOr(c.year, 1);
    fields.month = definedOr(c.month, 1);
    fields.day = definedOr(c.day, 1);
    fields.hour = definedOr(c.hour, 0);
    fields.minute = definedOr(c.minute, 0);
    fields.second = definedOr(c.second, 0);
    return fields;
}

// The moment whose wall-clock time in `zone` is `fields`.
os::Date dateInZone(const os::DateComponents& fields, const os::TimeZone& zone)
{
    // The offset depends on the moment, which is not known yet, so it is found in two steps. For
    // 12:20:30 in Berlin in summer, the fields read as UTC give an offset of 7200 and a guess of
    // 10:20:30 UTC; the offset at that guess, 7200 again, gives the result. The second lookup
    // matters near a clock change, where the offset at the first reading can differ from the one
    // at the guess.
    os::Date asUTC = os::Calendar::utc().date(fields);
    os::Date guess = asUTC.addingSeconds(-zone.offsetFromUTC(asUTC));
    return asUTC.addingSeconds(-zone.offsetFromUTC(guess));
}

}

SynDateTime SynDateTime::dateTimeWithRFC3339String(std::string_view text)
{
    SynDateTime value;
    value.setFromRFC3339String(text);
    return value;
}

SynDateTime SynDateTime::dateTimeWithDate(os::Date date, const std::optional<os::TimeZone>& zone)
{
    SynDateTime value;
    value.setFromDate(date, zone);
    return value;
}

void SynDateTime::setFromRFC3339String(std::string_view text)
{
    TokenReader in(text);
    SynDateComponents fields;
    fields.year = in.integer();
    // Separators' results can be dropped, since a missing one makes the reads after it yield
    // undefined fields.
    in.characters("-");
    fields.month = in.count();
    in.characters("-");
    fields.day = in.count();
    in.characters("Tt ");
    fields.hour = in.count();
    in.characters(":");
    fields.minute = in.count();
    in.characters(":");
    std::optional<double> seconds = in.decimal();
    std::string_view sign = in.characters("+-zZ");
    // Must be noted before the offset is read: after "Z" there are no digits, so the next read
    // fails although the zone itself was there.
    bool zoneRead = in.ok();
    // The fallback of 0 lets a short offset through: "+05" gives 5 hours and 0 minutes, that is
    // 18000 seconds.
    int offsetHours = in.integer(0);
    in.characters(":");
    int offsetMinutes = in.integer(0);

    // The range is checked before the cast, because converting a double that does not fit an int
    // is undefined behaviour; NaN fails the comparison too. The cast drops the fraction, so 30.789
    // becomes 30.
    if (seconds && *seconds >= 0 && *seconds < INT_MAX)
        fields.second = static_cast<int>(*seconds);
    // Everything is replaced, the kept zone included, so nothing of an earlier value survives in
    // the early returns below.
    m_components = fields;
    m_timeZone.reset();
    m_isUniversalTime = false;
    m_offsetSeconds = UnknownOffset;
    // Without both hour and minute the value is a date alone: seconds or a
    // zone read after an unreadable hour would not be written back.
    if (!hasTime()) {
        m_components.hour = m_components.minute = m_components.second = SynDateComponents::Undefined;
        return;
    }
    if (!zoneRead)
        return;
    if (feed_text::equalsIgnoringCase(sign, "Z")) {
        m_isUniversalTime = true;
        m_offsetSeconds = 0;
        return;
    }
    if (!isDefined(offsetHours) || !isDefined(offsetMinutes))
        return;
    // Computed in 64 bits: 99999999 hours fit an int, but multiplied by 3600 they do not.
    int64_t offset = int64_t(offsetHours) * 3600 + int64_t(offsetMinutes) * 60;
    if (sign == "-")
        offset = -offset;
    // "+23:59" gives 86340 and is accepted, "+24:00" gives 86400 and is not. "-00:00" means an
    // unknown offset, while "+00:00" is a known offset of 0.
    if (offset <= -SecondsPerDay || offset >= SecondsPerDay || (sign == "-" && offset == 0))
        return;
    m_offsetSeconds = static_cast<int>(offset);
}

std::string SynDateTime::RFC3339String() const
{
    std::string zoneText;
    // The universal flag wins over the offset, so a caller that sets another offset must also
    // clear the flag to see it written.
    if (m_isUniversalTime) {
        zoneText = "Z";
    } else if (m_offsetSeconds == UnknownOffset) {
        zoneText = "-00:00";
    } else {
        // The sign is written separately because the hours can be 0: -1800 has the magnitude 1800,
        // hours 0 and minutes 30, and becomes "-00:30". Widening first keeps the absolute value
        // defined even for INT_MIN.
        int64_t magnitude = std::llabs(static_cast<int64_t>(m_offsetSeconds));
        char text[32];
        std::snprintf(text, sizeof text, "%s%02lld:%02lld", m_offsetSeconds < 0 ? "-" : "+",
            static_cast<long long>(magnitude / 3600 % 24), static_cast<long long>(magnitude / 60 % 60));
        zoneText = text;
    }
    char text[96];
    // An undefined field is printed as 2147483647, which the parser reads back as undefined, so
    // such a value survives a round trip.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", m_components.year, m_components.month, m_components.day);
    std::string result = text;
    if (hasTime()) {
        std::snprintf(
            text, sizeof text, "T%02d:%02d:%02d", m_components.hour, m_components.minute, m_components.second);
        result += text + zoneText;
    }
    return result;
}

std::string SynDateTime::description() const
{
    char text[64];
    std::snprintf(text, sizeof text, "SynDateTime %p: {", static_cast<const void*>(this));
    return text + RFC3339String() + "}";
}

void SynDateTime::setFromDate(os::Date date, const std::optional<os::TimeZone>& zone)
{
    os::TimeZone calendarZone = zone.value_or(os::TimeZone::local());
    int offset = calendarZone.offsetFromUTC(date);
    // The fields are taken with the very offset that is stored below, so fields and offset
    // describe the same moment.
    os::DateComponents fields = os::Calendar::fixedOffset(offset).components(date);
    m_components = SynDateComponents();
    m_components.year = fields.year;
    m_components.month = fields.month;
    m_components.day = fields.day;
    m_components.hour = fields.hour;
    m_components.minute = fields.minute;
    m_components.second = fields.second;
    m_isUniversalTime = false;
    m_offsetSeconds = UnknownOffset;
    if (zone) {
        m_offsetSeconds = offset;
        // Offset 0 alone is not enough: a fixed zone of 0 seconds is written "+00:00", and only
        // the universal zone gives "Z".
        m_isUniversalTime = offset == 0 && *zone == os::TimeZone::universal();
    }
    m_timeZone = zone;
}

os::Date SynDateTime::date() const
{
    os::DateComponents fields = calendarFields(m_components);
    if (!hasTime()) {
        // At noon UTC the calendar day stays the same in zones less than 12 hours from UTC, which
        // midnight would not achieve west of it.
        fields.hour = 12;
        fields.minute = 0;
        fields.second = 0;
        return os::Calendar::utc().date(fields);
    }
    return dateInZone(fields, timeZone().value_or(os::TimeZone::local()));
}

std::optional<os::TimeZone> SynDateTime::timeZone() const
{
    if (m_timeZone)
        return m_timeZone;
    if (m_isUniversalTime)
        return os::TimeZone::universal();
    if (m_offsetSeconds == UnknownOffset)
        return std::nullopt;
    return os::TimeZone::fixedOffset(m_offsetSeconds);
}

void SynDateTime::setTimeZone(const std::optional<os::TimeZone>& zone)
{
    // The zone must be stored before date() is called, because date() reads the fields in the kept
    // zone. In the other order, the offset would be looked up at a moment computed with the old
    // zone.
    m_timeZone = zone;
    m_offsetSeconds = zone ? zone->offsetFromUTC(date()) : UnknownOffset;
}

void SynDateTime::setTimeZoneWithOffsetSeconds(const std::optional<os::TimeZone>& zone, int offsetSeconds)
{
    m_timeZone = zone;
    m_offsetSeconds = offsetSeconds;
}

bool SynDateTime::hasTime() const
{
    return isDefined(m_components.hour) && isDefined(m_components.minute);
}

void SynDateTime::setHasTime(bool shouldHaveTime)
{
    // Returns early when nothing changes, so turning on a time that is already there keeps its
    // fields and offset.
    if (shouldHaveTime == hasTime())
        return;
    m_offsetSeconds = UnknownOffset;
    m_isUniversalTime = false;
    if (shouldHaveTime) {
        m_components.hour = m_components.minute = m_components.second = 0;
        return;
    }
    m_components.hour = m_components.minute = m_components.second = SynDateComponents::Undefined;
    // Drops the kept zone as well; otherwise timeZone() would still report one for a date without
    // a time.
    setTimeZone(std::nullopt);
}

bool SynDateTime::isEqual(const SynDateTime& other) const
{
    // "Z" and "+00:00" both have offset 0 but differ in the flag, so they are unequal. Zones are
    // compared through timeZone(), so a kept fixed zone equals one derived from the same offset.
    return m_offsetSeconds == other.m_offsetSeconds && m_isUniversalTime == other.m_isUniversalTime &&
        timeZone() == other.timeZone() && doesDateComponentsEqualDateComponents(m_components, other.m_components);
}

bool SynDateTime::doesDateComponentsEqualDateComponents(const SynDateComponents& a, const SynDateComponents& b)
{
    return a == b;
}
