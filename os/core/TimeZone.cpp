#include "os/core/TimeZone.h"

#include "os/core/Calendar.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace os {

namespace {

// A day of the year in a POSIX zone rule: "Jn" (1..365, February 29 never
// counted), "n" (0..365) or "Mm.w.d" (day d of week w of month m).
struct RuleDay {
    enum class Form { Julian1, Julian0, MonthWeekDay } form = Form::Julian0;
    int day = 0;
    int month = 0;
    int week = 0;
    int weekday = 0;
    int time = 7200; // seconds after local midnight
};

// The closing rule of a zone file ("CET-1CEST,M3.5.0,M10.5.0/3").
struct PosixRule {
    int standardOffset = 0; // seconds east of UTC
    bool hasDaylight = false;
    int daylightOffset = 0;
    RuleDay start;
    RuleDay end;
};

class RuleReader {
public:
    explicit RuleReader(std::string_view text)
        : m_text(text)
    {
    }

    std::optional<PosixRule> read()
    {
        PosixRule rule;
        if (!readName() || !readOffset(rule.standardOffset))
            return std::nullopt;
        if (atEnd())
            return rule;
        if (!readName())
            return std::nullopt;
        rule.hasDaylight = true;
        rule.daylightOffset = rule.standardOffset + 3600;
        if (!atEnd() && peek() != ',' && !readOffset(rule.daylightOffset))
            return std::nullopt;
        if (atEnd()) {
            // No rule given: the POSIX default, the United States rules.
            rule.start = {RuleDay::Form::MonthWeekDay, 0, 3, 2, 0, 7200};
            rule.end = {RuleDay::Form::MonthWeekDay, 0, 11, 1, 0, 7200};
            return rule;
        }
        if (!accept(',') || !readDay(rule.start) || !accept(',') || !readDay(rule.end) || !atEnd())
            return std::nullopt;
        return rule;
    }

private:
    bool atEnd() const { return m_at >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text[m_at]; }
    bool accept(char c)
    {
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }

    bool readName()
    {
        if (accept('<')) {
            size_t close = m_text.find('>', m_at);
            if (close == std::string_view::npos)
                return false;
            m_at = close + 1;
            return true;
        }
        size_t start = m_at;
        while (!atEnd() && std::isalpha(static_cast<unsigned char>(peek())))
            ++m_at;
        return m_at > start;
    }

    bool readNumber(int& value, int limit)
    {
        size_t start = m_at;
        value = 0;
        while (!atEnd() && std::isdigit(static_cast<unsigned char>(peek()))) {
            value = value * 10 + (peek() - '0');
            if (value > limit)
                return false;
            ++m_at;
        }
        return m_at > start;
    }

    // [+-]hh[:mm[:ss]] in seconds, with the sign as written.
    bool readTime(int& seconds)
    {
        int sign = accept('-') ? -1 : 1;
        if (sign > 0)
            accept('+');
        int hours = 0;
        int minutes = 0;
        int secs = 0;
        if (!readNumber(hours, 167))
            return false;
        if (accept(':') && (!readNumber(minutes, 59) || (accept(':') && !readNumber(secs, 59))))
            return false;
        seconds = sign * (hours * 3600 + minutes * 60 + secs);
        return true;
    }

    // POSIX offsets count west of UTC as positive.
    bool readOffset(int& secondsEast)
    {
        int west = 0;
        if (!readTime(west))
            return false;
        secondsEast = -west;
        return true;
    }

    bool readDay(RuleDay& day)
    {
        if (accept('J')) {
            day.form = RuleDay::Form::Julian1;
            if (!readNumber(day.day, 365) || day.day < 1)
                return false;
        } else if (accept('M')) {
            day.form = RuleDay::Form::MonthWeekDay;
            if (!readNumber(day.month, 12) || day.month < 1 || !accept('.') || !readNumber(day.week, 5) ||
                day.week < 1 || !accept('.') || !readNumber(day.weekday, 6))
                return false;
        } else {
            day.form = RuleDay::Form::Julian0;
            if (!readNumber(day.day, 365))
                return false;
        }
        return !accept('/') || readTime(day.time);
    }

    std::string_view m_text;
    size_t m_at = 0;
};

bool isLeapYear(int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t unixDayOfYearStart(int year)
{
    DateComponents first;
    first.year = year;
    return static_cast<int64_t>(std::floor(Calendar::utc().date(first).unixTime())) / 86400;
}

// Days since 1970-01-01 of the rule's day in `year`.
int64_t ruleDayNumber(const RuleDay& day, int year)
{
    int64_t yearStart = unixDayOfYearStart(year);
    switch (day.form) {
    case RuleDay::Form::Julian1:
        return yearStart + day.day - 1 + (isLeapYear(year) && day.day >= 60 ? 1 : 0);
    case RuleDay::Form::Julian0:
        return yearStart + day.day;
    case RuleDay::Form::MonthWeekDay:
        break;
    }
    DateComponents first;
    first.year = year;
    first.month = day.month;
    int64_t monthStart = static_cast<int64_t>(std::floor(Calendar::utc().date(first).unixTime())) / 86400;
    first.month = day.month + 1;
    int64_t nextMonthStart = static_cast<int64_t>(std::floor(Calendar::utc().date(first).unixTime())) / 86400;
    // 1970-01-01 was a Thursday (weekday 4 counting Sunday as 0).
    int64_t firstWeekday = ((monthStart + 4) % 7 + 7) % 7;
    int64_t result = monthStart + (day.weekday - firstWeekday + 7) % 7 + int64_t(day.week - 1) * 7;
    while (result >= nextMonthStart)
        result -= 7;
    return result;
}

int posixOffsetAt(const PosixRule& rule, int64_t unixTime)
{
    if (!rule.hasDaylight)
        return rule.standardOffset;
    int year = Calendar::utc().components(Date::fromUnixTime(double(unixTime + rule.standardOffset))).year;
    int64_t start = ruleDayNumber(rule.start, year) * 86400 + rule.start.time - rule.standardOffset;
    int64_t end = ruleDayNumber(rule.end, year) * 86400 + rule.end.time - rule.daylightOffset;
    bool daylight = start < end ? (unixTime >= start && unixTime < end) : !(unixTime >= end && unixTime < start);
    return daylight ? rule.daylightOffset : rule.standardOffset;
}

class ByteReader {
public:
    explicit ByteReader(std::string_view bytes)
        : m_bytes(bytes)
    {
    }
    bool has(size_t count) const { return count <= m_bytes.size() - m_at; }
    size_t position() const { return m_at; }
    void skip(size_t count) { m_at += count; }
    std::string_view take(size_t count)
    {
        std::string_view out = m_bytes.substr(m_at, count);
        m_at += count;
        return out;
    }
    int64_t bigEndian(size_t width)
    {
        uint64_t value = 0;
        for (size_t k = 0; k < width; ++k)
            value = value << 8 | static_cast<unsigned char>(m_bytes[m_at + k]);
        m_at += width;
        if (width == 4)
            return static_cast<int32_t>(static_cast<uint32_t>(value));
        return static_cast<int64_t>(value);
    }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
};

struct TzifCounts {
    uint32_t isUt = 0, isStd = 0, leap = 0, time = 0, type = 0, chars = 0;

    bool read(ByteReader& in)
    {
        if (!in.has(44) || in.take(4) != "TZif")
            return false;
        in.skip(16);
        std::array<uint32_t*, 6> fields{&isUt, &isStd, &leap, &time, &type, &chars};
        for (uint32_t* field : fields)
            *field = static_cast<uint32_t>(in.bigEndian(4));
        return type >= 1 && type <= 256 && time <= 100000 && leap <= 100000 && chars <= 100000 &&
            (isUt == 0 || isUt == type) && (isStd == 0 || isStd == type);
    }

    size_t dataLength(size_t timeWidth) const
    {
        return size_t(time) * (timeWidth + 1) + size_t(type) * 6 + chars + size_t(leap) * (timeWidth + 4) + isStd +
            isUt;
    }
};

}

struct ZoneRules {
    std::vector<int64_t> transitions;
    std::vector<uint8_t> transitionTypes;
    std::vector<int32_t> typeOffsets;
    std::optional<PosixRule> closingRule;
};

std::shared_ptr<const ZoneRules> parseZoneRules(std::string_view bytes)
{
    ByteReader in(bytes);
    TzifCounts counts;
    if (!counts.read(in))
        return nullptr;
    char version = bytes[4];
    size_t timeWidth = 4;
    if (version >= '2') {
        // Skip the 32-bit block; the 64-bit one follows with its own header.
        if (!in.has(counts.dataLength(4)))
            return nullptr;
        in.skip(counts.dataLength(4));
        if (!counts.read(in))
            return nullptr;
        timeWidth = 8;
    }
    if (!in.has(counts.dataLength(timeWidth)))
        return nullptr;

    auto rules = std::make_shared<ZoneRules>();
    for (uint32_t k = 0; k < counts.time; ++k) {
        rules->transitions.push_back(in.bigEndian(timeWidth));
        if (k > 0 && rules->transitions[k] <= rules->transitions[k - 1])
            return nullptr;
    }
    for (uint32_t k = 0; k < counts.time; ++k) {
        uint8_t type = static_cast<uint8_t>(in.bigEndian(1));
        if (type >= counts.type)
            return nullptr;
        rules->transitionTypes.push_back(type);
    }
    for (uint32_t k = 0; k < counts.type; ++k) {
        int64_t offset = in.bigEndian(4);
        if (offset <= -89400 || offset >= 93600)
            return nullptr;
        rules->typeOffsets.push_back(static_cast<int32_t>(offset));
        in.skip(2);
    }
    in.skip(counts.dataLength(timeWidth) - size_t(counts.time) * (timeWidth + 1) - size_t(counts.type) * 6);

    if (timeWidth == 8 && in.has(2) && in.take(1) == "\n") {
        std::string_view rest = bytes.substr(in.position());
        size_t close = rest.find('\n');
        if (close != std::string_view::npos && close > 0)
            rules->closingRule = RuleReader(rest.substr(0, close)).read();
    }
    return rules;
}

int zoneOffsetAt(const ZoneRules& rules, int64_t unixTime)
{
    const auto& times = rules.transitions;
    if (rules.closingRule && (times.empty() || unixTime >= times.back()))
        return posixOffsetAt(*rules.closingRule, unixTime);
    auto after = std::upper_bound(times.begin(), times.end(), unixTime);
    if (after == times.begin())
        return rules.typeOffsets.front();
    return rules.typeOffsets[rules.transitionTypes[std::distance(times.begin(), after) - 1]];
}

TimeZone::TimeZone(Kind kind, std::string name, int offset, std::shared_ptr<const ZoneRules> rules)
    : m_kind(kind)
    , m_name(std::move(name))
    , m_offset(offset)
    , m_rules(std::move(rules))
{
}

TimeZone TimeZone::universal()
{
    return TimeZone(Kind::Fixed, "Universal", 0, nullptr);
}

TimeZone TimeZone::fixedOffset(int secondsEastOfUTC)
{
    if (secondsEastOfUTC == 0)
        return TimeZone(Kind::Fixed, "GMT", 0, nullptr);
    int magnitude = std::abs(secondsEastOfUTC);
    char name[32];
    std::snprintf(
        name, sizeof name, "GMT%c%02d%02d", secondsEastOfUTC < 0 ? '-' : '+', magnitude / 3600, magnitude / 60 % 60);
    return TimeZone(Kind::Fixed, name, secondsEastOfUTC, nullptr);
}

TimeZone TimeZone::local()
{
    return TimeZone(Kind::Local, localTimeZoneName(), 0, nullptr);
}

std::optional<TimeZone> TimeZone::named(std::string_view name)
{
    for (std::string_view utc : {"UTC", "GMT", "Universal", "Zulu", "Etc/UTC", "Etc/GMT", "Etc/Universal"}) {
        if (name == utc)
            return TimeZone(Kind::Fixed, std::string(name), 0, nullptr);
    }
    if (name.empty() || name.front() == '/' || name.find("..") != std::string_view::npos)
        return std::nullopt;
    const char* folder = std::getenv("TZDIR");
    std::string path = std::string(folder && *folder ? folder : "/usr/share/zoneinfo") + "/" + std::string(name);
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto rules = parseZoneRules(bytes);
    if (!rules)
        return std::nullopt;
    return TimeZone(Kind::Rules, std::string(name), 0, std::move(rules));
}

int TimeZone::offsetFromUTC(Date date) const
{
    switch (m_kind) {
    case Kind::Fixed:
        return m_offset;
    case Kind::Local:
        return Calendar::local().offsetFromUTC(date);
    case Kind::Rules:
        return zoneOffsetAt(*m_rules, static_cast<int64_t>(std::floor(date.unixTime())));
    }
    return 0;
}

bool TimeZone::operator==(const TimeZone& other) const
{
    return m_kind == other.m_kind && m_name == other.m_name && m_offset == other.m_offset;
}

}
