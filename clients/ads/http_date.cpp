/*
 * Converts between HTTP header dates and os::Date. For reading, the trimmed text is offered to one
 * reader per form; each runs its own Scanner over the whole text and fills a ParsedDate, which
 * dateOf() checks and turns into a UTC date. The readers check only the shape of the text, so
 * ranges such as the hour or the day of the month are left to dateOf(). Writing goes the other
 * way, through the UTC calendar and fixed English names.
 */
#include "clients/ads/http_date.h"

#include "os/core/Calendar.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// Scanner lowers only the scanned word before comparing, so the names in these three tables must
// stay in lower case.
constexpr std::array<std::string_view, 7> ShortDayNames = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
constexpr std::array<std::string_view, 7> LongDayNames = {
    "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
constexpr std::array<std::string_view, 12> MonthNames = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// A cursor over the text with the small reads the three forms are made of.
// Every read returns false and leaves the cursor anywhere when the text does
// not continue as asked.
class Scanner {
public:
    explicit Scanner(std::string_view text)
        : m_text(text)
    {
    }

    bool atEnd() const { return m_text.empty(); }

    bool literal(char c)
    {
        if (m_text.empty() || m_text.front() != c)
            return false;
        m_text.remove_prefix(1);
        return true;
    }

    // One blank or more.
    bool blanks()
    {
        if (!literal(' '))
            return false;
        while (literal(' '))
            continue;
        return true;
    }

    // Between `fewest` and `most` decimal digits, as many as there are.
    bool number(int fewest, int most, int& value, int* digitCount = nullptr)
    {
        // The value is written even when the read fails. A digit left over after `most` is a
        // failure, so number(1, 2) refuses "123" rather than reading 12.
        int count = 0;
        value = 0;
        while (count < most && !m_text.empty() && std::isdigit(static_cast<unsigned char>(m_text.front()))) {
            value = value * 10 + (m_text.front() - '0');
            m_text.remove_prefix(1);
            ++count;
        }
        if (digitCount)
            *digitCount = count;
        return count >= fewest && (m_text.empty() || !std::isdigit(static_cast<unsigned char>(m_text.front())));
    }

    // A word of letters equal, without regard to case, to one of `names`;
    // `index` is its place in the list.
    template<size_t N>
    bool name(const std::array<std::string_view, N>& names, int& index)
    {
        // The whole run of letters is taken before comparing, so "Sunday" does not match "sun",
        // and "UTC" cannot be mistaken for "UT" followed by a stray letter.
        size_t length = 0;
        while (length < m_text.size() && std::isalpha(static_cast<unsigned char>(m_text[length])))
            ++length;
        std::string_view word = m_text.substr(0, length);
        for (size_t i = 0; i < N; ++i) {
            if (equalsLowercase(word, names[i])) {
                index = static_cast<int>(i);
                m_text.remove_prefix(length);
                return true;
            }
        }
        return false;
    }

    // "hh:mm:ss".
    bool time(os::DateComponents& components)
    {
        return number(2, 2, components.hour) && literal(':') && number(2, 2, components.minute) && literal(':') &&
            number(2, 2, components.second);
    }

    // "GMT", "UTC", "UT" or "+hhmm"/"-hhmm": seconds east of UTC.
    bool zone(int& offset)
    {
        offset = 0;
        static constexpr std::array<std::string_view, 3> UtcNames = {"gmt", "utc", "ut"};
        int ignored = 0;
        if (name(UtcNames, ignored))
            return true;
        // A numeric zone needs its sign and exactly four digits. "+0930" gives 9 hours and 30
        // minutes, which is 9 * 3600 + 30 * 60 = 34200 seconds.
        int sign = literal('+') ? 1 : (literal('-') ? -1 : 0);
        int hhmm = 0;
        if (sign == 0 || !number(4, 4, hhmm))
            return false;
        int hours = hhmm / 100, minutes = hhmm % 100;
        if (hours > 23 || minutes > 59)
            return false;
        offset = sign * (hours * 3600 + minutes * 60);
        return true;
    }

private:
    static bool equalsLowercase(std::string_view word, std::string_view lowercase)
    {
        if (word.size() != lowercase.size())
            return false;
        for (size_t i = 0; i < word.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(word[i])) != lowercase[i])
                return false;
        }
        return true;
    }

    // The part not yet read. It is a view, so the scanned text must outlive the scanner.
    std::string_view m_text;
};

struct ParsedDate {
    os::DateComponents components;
    // Seconds east of UTC; stays 0 for the asctime form, which has no zone.
    int offset = 0;
    bool twoDigitYear = false;
};

bool readMonth(Scanner& scanner, os::DateComponents& components)
{
    int index = 0;
    if (!scanner.name(MonthNames, index))
        return false;
    // The list counts from 0, the calendar's months from 1.
    components.month = index + 1;
    return true;
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
bool readRfc1123(std::string_view text, ParsedDate& date)
{
    // The && chain stops at the first mismatch, which can leave some of the components already
    // filled in.
    Scanner s(text);
    int day = 0;
    os::DateComponents& c = date.components;
    return s.name(ShortDayNames, day) && s.literal(',') && s.blanks() && s.number(1, 2, c.day) && s.blanks() &&
        readMonth(s, c) && s.blanks() && s.number(4, 4, c.year) && s.blanks() && s.time(c) && s.blanks() &&
        s.zone(date.offset) && s.atEnd();
}

// "Sunday, 06-Nov-94 08:49:37 GMT"; a four-digit year is taken as it stands.
bool readRfc850(std::string_view text, ParsedDate& date)
{
    Scanner s(text);
    int day = 0;
    int yearDigits = 0;
    os::DateComponents& c = date.components;
    // number(2, 4) would also accept three digits, hence the separate check of the digit count.
    bool read = s.name(LongDayNames, day) && s.literal(',') && s.blanks() && s.number(1, 2, c.day) && s.literal('-') &&
        readMonth(s, c) && s.literal('-') && s.number(2, 4, c.year, &yearDigits) &&
        (yearDigits == 2 || yearDigits == 4) && s.blanks() && s.time(c) && s.blanks() && s.zone(date.offset) &&
        s.atEnd();
    date.twoDigitYear = yearDigits == 2;
    return read;
}

// "Sun Nov  6 08:49:37 1994"
bool readAsctime(std::string_view text, ParsedDate& date)
{
    // blanks() takes one blank or more, which covers the padding before a one-digit day, as in
    // "Nov  6".
    Scanner s(text);
    int day = 0;
    os::DateComponents& c = date.components;
    return s.name(ShortDayNames, day) && s.blanks() && readMonth(s, c) && s.blanks() && s.number(1, 2, c.day) &&
        s.blanks() && s.time(c) && s.blanks() && s.number(4, 4, c.year) && s.atEnd();
}

bool isLeapYear(int year)
{
    // 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> Days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12, since it indexes the table; readMonth() yields nothing else.
    return month == 2 && isLeapYear(year) ? 29 : Days[static_cast<size_t>(month - 1)];
}

std::optional<os::Date> dateOf(ParsedDate parsed, os::Date now)
{
    os::DateComponents& c = parsed.components;
    if (parsed.twoDigitYear) {
        int nowYear = os::Calendar::utc().components(now).year;
        // The two digits are first placed in the current century. With `now` in 2024, "94" becomes
        // 2094, which is past 2074 and so drops to 1994, while "70" stays 2070.
        int year = nowYear - nowYear % 100 + c.year;
        if (year > nowYear + 50)
            year -= 100;
        c.year = year;
    }
    // Runs after the century is settled, because the length of February depends on the full year.
    // Second 60 is let through for leap seconds.
    if (c.day < 1 || c.day > daysInMonth(c.year, c.month) || c.hour > 23 || c.minute > 59 || c.second > 60)
        return std::nullopt;
    // The components are local to the zone, so the offset is taken off: 09:00 at "+0900" is 00:00
    // UTC.
    return os::Calendar::utc().date(c).addingSeconds(-parsed.offset);
}

std::string_view trimmed(std::string_view text)
{
    // The casts to unsigned char matter here as in Scanner: the character functions are undefined
    // for negative values, which bytes above 127 can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

}

std::optional<os::Date> dateFromHttpDate(std::string_view text, os::Date now)
{
    text = trimmed(text);
    ParsedDate date;
    if (readRfc1123(text, date))
        return dateOf(date, now);
    // Starts afresh, so that nothing a failed reader left behind reaches the next one. The order
    // of the readers does not affect the result: a short day name with a comma, one with a blank
    // and a long day name exclude each other.
    date = {};
    if (readAsctime(text, date))
        return dateOf(date, now);
    date = {};
    if (readRfc850(text, date))
        return dateOf(date, now);
    return std::nullopt;
}

std::string httpDateText(os::Date date)
{
    static constexpr std::array<std::string_view, 7> Days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> Months = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // floor rounds towards the past before 1970 too: -0.5 becomes -1, which is 23:59:59 on 31
    // December 1969.
    os::DateComponents c = os::Calendar::utc().components(os::Date::fromUnixTime(std::floor(date.unixTime())));
    // Keeps the year within the four digits of the format.
    if (c.year < 1 || c.year > 9999)
        return {};
    char text[40];
    // Weekday and month count from 1, with Sunday as 1. data() may be passed to %s because these
    // views cover whole string literals, which end in a null. The text is 25 characters long, so
    // it fits the buffer.
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d", Days[static_cast<size_t>(c.weekday - 1)].data(),
        c.day, Months[static_cast<size_t>(c.month - 1)].data(), c.year, c.hour, c.minute, c.second);
    return text;
}
