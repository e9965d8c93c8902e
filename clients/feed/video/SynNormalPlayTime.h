#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A normal play time (RFC 2326): an offset into a movie in milliseconds, or
// "now". Texts are "now", seconds, "M:SS" or "H:MM:SS", each with an
// optional fraction ("1:02:03.5"). Offsets are 64-bit: a text beyond that
// range is no play time.
class SynNormalPlayTime {
public:
    SynNormalPlayTime() = default;

    // nullopt when the number does not fit 64 bits of milliseconds.
    static std::optional<SynNormalPlayTime> normalPlayTimeWithString(std::string_view text);
    // false (the value unchanged) when the number does not fit.
    bool setFromString(std::string_view text);

    // -1 while "now" is set.
    int64_t timeOffsetInMilliseconds() const { return m_isNow ? -1 : m_offset; }
    // -1 also sets "now".
    void setTimeOffsetInMilliseconds(int64_t offset);
    bool isNow() const { return m_isNow; }
    void setIsNow(bool isNow) { m_isNow = isNow; }

    // "now", or "H:MM:SS" with ".mmm" when there are milliseconds.
    std::string HHMMSSString() const;
    // "now", or seconds with ".mmm" when there are milliseconds.
    std::string secondsString() const;
    // "SynNormalPlayTime 0x...: {1:02:03.500}"
    std::string description() const;

    // Both "now", or the same offset.
    bool operator==(const SynNormalPlayTime& other) const;

private:
    int64_t m_offset = 0;
    bool m_isNow = false;
};
