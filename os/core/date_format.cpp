/*
 * Turns a date into text by walking a small pattern language over the date's parts. A locale
 * identifier first picks one row of a constant table; the calendar then splits the date in its own
 * time zone, and the same walker runs twice, over the row's date pattern and then its time
 * pattern, appending to one string. The row travels with the pattern because the day-period words
 * come from it. The identifier can be taken from the environment, which is read anew on each call.
 */
#include "os/core/date_format.h"

#include <cstdlib>

namespace os {
namespace {

// Patterns in the usual date-format letters: y (full year), yy (two digits),
// M/MM, d/dd, H/HH (0-23), h (1-12), mm, ss, a (the day-period symbol); every
// other character is written as it stands.
struct LocaleFormat {
    std::string_view locale; // "ll" matches every region of the language; "ll_RR" one region
    std::string_view shortDate;
    std::string_view mediumTime;
    std::string_view am;
    std::string_view pm;
};

constexpr LocaleFormat kFormats[] = {
    {"en", "M/d/yy", "h:mm:ss a", "AM", "PM"},
    {"en_GB", "dd/MM/yyyy", "HH:mm:ss", "", ""},
    {"en_IE", "dd/MM/yyyy", "HH:mm:ss", "", ""},
    {"en_AU", "d/M/yy", "h:mm:ss a", "am", "pm"},
    {"en_CA", "yyyy-MM-dd", "h:mm:ss a", "a.m.", "p.m."},
    {"ja", "yyyy/MM/dd", "H:mm:ss", "", ""},
    {"zh", "yyyy/M/d", "HH:mm:ss", "", ""},
    {"ko", "yy. M. d.", "a h:mm:ss", "오전", "오후"},
    {"de", "dd.MM.yy", "HH:mm:ss", "", ""},
    {"fr", "dd/MM/yyyy", "HH:mm:ss", "", ""},
    {"es", "d/M/yy", "H:mm:ss", "", ""},
    {"it", "dd/MM/yy", "HH:mm:ss", "", ""},
    {"pt", "dd/MM/yy", "HH:mm:ss", "", ""},
    {"nl", "dd-MM-yy", "HH:mm:ss", "", ""},
    {"ru", "dd.MM.yy", "HH:mm:ss", "", ""},
};

constexpr LocaleFormat kNeutralFormat = {"", "yyyy-MM-dd", "HH:mm:ss", "", ""};

const LocaleFormat& formatFor(std::string_view identifier)
{
    const std::string_view language = identifier.substr(0, identifier.find('_'));
    // The search starts past the first underscore, so a third part is cut off: "en_US_POSIX" gives
    // "en_US". Without an underscore the start lies beyond the end, find returns npos and the
    // whole text stays.
    const std::string_view languageAndRegion = identifier.substr(0, identifier.find('_', language.size() + 1));
    // Two passes let a region's own row win wherever it stands: in a single pass "en_GB" would
    // stop at "en", which comes first.
    for (const LocaleFormat& format : kFormats) {
        if (format.locale == languageAndRegion)
            return format;
    }
    for (const LocaleFormat& format : kFormats) {
        if (format.locale == language)
            return format;
    }
    return kNeutralFormat;
}

void appendNumber(std::string& out, int value, size_t minimumDigits)
{
    std::string digits = std::to_string(value);
    if (digits.size() < minimumDigits)
        out.append(minimumDigits - digits.size(), '0');
    out += digits;
}

void appendPattern(std::string& out, std::string_view pattern, const DateComponents& c, const LocaleFormat& format)
{
    for (size_t i = 0; i < pattern.size();) {
        const char letter = pattern[i];
        size_t count = 1;
        while (i + count < pattern.size() && pattern[i + count] == letter)
            ++count;
        switch (letter) {
        case 'y':
            // Two letters keep the last two digits, zero-filled: 2026 gives "26" and 2005 gives
            // "05".
            if (count == 2)
                appendNumber(out, c.year % 100, 2);
            else
                appendNumber(out, c.year, count);
            break;
        case 'M':
            appendNumber(out, c.month, count);
            break;
        case 'd':
            appendNumber(out, c.day, count);
            break;
        case 'H':
            appendNumber(out, c.hour, count);
            break;
        case 'h':
            // Hours 0 and 12 both read 12 on a twelve-hour clock; 22 gives 10.
            appendNumber(out, c.hour % 12 == 0 ? 12 : c.hour % 12, count);
            break;
        case 'm':
            appendNumber(out, c.minute, count);
            break;
        case 's':
            appendNumber(out, c.second, count);
            break;
        case 'a':
            // Midnight counts as am and noon as pm; a run of several letters still writes the
            // symbol once.
            out += c.hour < 12 ? format.am : format.pm;
            break;
        default:
            out.append(count, letter);
            break;
        }
        i += count;
    }
}

} // namespace

std::string currentLocaleIdentifier()
{
    // The first variable that is set and not empty decides: "C" there ends the search instead of
    // passing it on to the next.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string_view locale = value;
        // The codeset goes before the comparison, so "C.UTF-8" counts as "C".
        locale = locale.substr(0, locale.find_first_of(".@"));
        if (locale.empty() || locale == "C" || locale == "POSIX")
            break;
        return std::string(locale);
    }
    return "en_US_POSIX";
}

std::string formatShortDateMediumTime(Date date, std::string_view localeIdentifier, const Calendar& calendar)
{
    const LocaleFormat& format = formatFor(localeIdentifier);
    const DateComponents components = calendar.components(date);
    std::string text;
    appendPattern(text, format.shortDate, components, format);
    text += ' ';
    appendPattern(text, format.mediumTime, components, format);
    return text;
}

}
