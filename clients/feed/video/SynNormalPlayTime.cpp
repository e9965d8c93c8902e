/*
 * Converts play times between text and a 64-bit count of milliseconds, with "now" as a separate
 * state whose offset is -1. Parsing tests for "now" first, then lets a scanner walk the text once
 * from left to right while the groups are folded into seconds, and stores the result only after
 * the range checks have passed. The formatting methods split the stored offset again with
 * divisions and remainders.
 */
#include "clients/feed/video/SynNormalPlayTime.h"

#include "clients/feed/feed_text.h"

#include "os/core/string_format.h"

#include <cinttypes>
#include <limits>

namespace {

// Reads the texts of a play time: integers (white space before them
// skipped, an optional sign), runs of one separator, fraction digits.
class Scanner {
public:
    // Keeps only a view, so the text must outlive the scanner.
    explicit Scanner(std::string_view text)
        : m_text(text)
    {
    }

    // false when there is no integer here (the position unchanged); an
    // integer too large for 64 bits sets overflow.
    bool scanInteger(int64_t& value)
    {
        // Works on a local position and stores it only on success, so a sign without digits after
        // it is not consumed.
        size_t pos = feed_text::skipWhitespace(m_text, m_pos);
        bool negative = pos < m_text.size() && m_text[pos] == '-';
        if (pos < m_text.size() && (m_text[pos] == '-' || m_text[pos] == '+'))
            ++pos;
        if (pos >= m_text.size() || !isDigit(m_text[pos]))
            return false;
        value = 0;
        for (; pos < m_text.size() && isDigit(m_text[pos]); ++pos) {
            int digit = m_text[pos] - '0';
            // Tests before multiplying, so the arithmetic itself cannot overflow. With
            // 922337203685477580 read so far, a next digit of 7 gives exactly the 64-bit maximum,
            // while an 8 sets the flag. Later digits are still consumed, but the value means
            // nothing once the flag is set.
            if (value > (std::numeric_limits<int64_t>::max() - digit) / 10)
                overflow = true;
            else
                value = value * 10 + digit;
        }
        // Cannot overflow, because the magnitude is at most the positive maximum.
        if (negative)
            value = -value;
        m_pos = pos;
        return true;
    }

    // false when the next character (after white space) is not `c`.
    bool scanRunOf(char c)
    {
        size_t pos = feed_text::skipWhitespace(m_text, m_pos);
        if (pos >= m_text.size() || m_text[pos] != c)
            return false;
        // A run counts as one separator, so "1::30" reads like "1:30".
        while (pos < m_text.size() && m_text[pos] == c)
            ++pos;
        m_pos = pos;
        return true;
    }

    // The digits here as milliseconds: padded with zeros on the right and
    // cut to three; nullopt without digits.
    std::optional<int64_t> scanMilliseconds()
    {
        // White space is not skipped here: in "1. 5" the fraction is absent and the caller uses
        // zero.
        size_t pos = m_pos;
        if (pos >= m_text.size() || !isDigit(m_text[pos]))
            return std::nullopt;
        std::string digits;
        for (; pos < m_text.size() && isDigit(m_text[pos]); ++pos)
            digits += m_text[pos];
        m_pos = pos;
        // Padding comes before cutting so that place values hold: "5" becomes 500, "05" becomes
        // 050 and "1234" becomes 123.
        digits = (digits + "000").substr(0, 3);
        // At most three digits remain, so the conversion cannot go out of range.
        return std::stoll(digits);
    }

    // Stays set once any integer was too large, so one test after the scan covers all the groups.
    bool overflow = false;

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view m_text;
    size_t m_pos = 0;
};

// Replaces value by value * factor + addend. On false the value may already hold a wrapped result
// and must not be used.
bool multiplyAdd(int64_t& value, int64_t factor, int64_t addend)
{
    return !__builtin_mul_overflow(value, factor, &value) && !__builtin_add_overflow(value, addend, &value);
}

}

std::optional<SynNormalPlayTime> SynNormalPlayTime::normalPlayTimeWithString(std::string_view text)
{
    SynNormalPlayTime time;
    if (!time.setFromString(text))
        return std::nullopt;
    return time;
}

bool SynNormalPlayTime::setFromString(std::string_view text)
{
    // The trimmed text must be exactly the word; otherwise it is read as a number.
    if (feed_text::equalsIgnoringCase(feed_text::trimWhitespaceAndNewlines(text), "now")) {
        m_isNow = true;
        m_offset = -1;
        return true;
    }
    Scanner scanner(text);
    int64_t seconds = 0;
    int64_t milliseconds = 0;
    // Without a leading integer the offset stays zero and the fraction is not looked at, so ".5"
    // gives 0 and not 500. Text after the parts read here is ignored.
    if (scanner.scanInteger(seconds)) {
        // Each further group makes the earlier ones worth 60 times more: "1:02:03" goes 1, 62,
        // 3723. The number of groups thus decides whether the first is seconds, minutes or hours.
        // A missing group ends the loop and keeps the sum so far.
        for (int group = 0; group < 2; ++group) {
            int64_t next = 0;
            if (!scanner.scanRunOf(':') || !scanner.scanInteger(next))
                break;
            if (!multiplyAdd(seconds, 60, next))
                return false;
        }
        if (scanner.scanRunOf('.'))
            milliseconds = scanner.scanMilliseconds().value_or(0);
    }
    int64_t offset = seconds;
    if (scanner.overflow || !multiplyAdd(offset, 1000, milliseconds))
        return false;
    // The members change only after the last check, so a failed call leaves the old value whole.
    m_offset = offset;
    m_isNow = false;
    return true;
}

void SynNormalPlayTime::setTimeOffsetInMilliseconds(int64_t offset)
{
    m_offset = offset;
    m_isNow = offset == -1;
}

std::string SynNormalPlayTime::HHMMSSString() const
{
    if (m_isNow)
        return "now";
    // For 3723500 this gives 3723 seconds and a fraction of 500, then 1 hour, 62 % 60 = 2 minutes
    // and 3 seconds. The seconds are reduced last because hours and minutes need the full count.
    // Hours have no upper limit.
    int64_t seconds = m_offset / 1000;
    int64_t fraction = m_offset % 1000;
    int64_t hours = seconds / 3600;
    int64_t minutes = (seconds / 60) % 60;
    seconds %= 60;
    if (fraction <= 0)
        return os::formatString("%" PRId64 ":%02" PRId64 ":%02" PRId64, hours, minutes, seconds);
    return os::formatString("%" PRId64 ":%02" PRId64 ":%02" PRId64 ".%03" PRId64, hours, minutes, seconds, fraction);
}

std::string SynNormalPlayTime::secondsString() const
{
    if (m_isNow)
        return "now";
    int64_t seconds = m_offset / 1000;
    int64_t fraction = m_offset % 1000;
    if (fraction == 0)
        return os::formatString("%" PRId64, seconds);
    return os::formatString("%" PRId64 ".%03" PRId64, seconds, fraction);
}

std::string SynNormalPlayTime::description() const
{
    return os::formatString("SynNormalPlayTime %p: {%s}", static_cast<const void*>(this), HHMMSSString().c_str());
}

bool SynNormalPlayTime::operator==(const SynNormalPlayTime& other) const
{
    // If only the other time is "now", the comparison below sees its offset as -1.
    if (m_isNow)
        return other.m_isNow;
    return timeOffsetInMilliseconds() == other.timeOffsetInMilliseconds();
}
