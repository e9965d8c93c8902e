#pragma once

#include "os/core/Date.h"

#include <cstdint>
#include <optional>

// When a session started, paused and ended, and how long its completed
// pauses lasted. Milliseconds are whole microseconds truncated
// (TallyProtocolData::timeIntervalFrom).
class TallySessionTimes {
public:
    TallySessionTimes() = default;
    TallySessionTimes(os::Date startTime, std::optional<os::Date> endTime, std::optional<os::Date> pauseTime,
        int64_t totalPauseIntervalMillis);

    os::Date startTime() const { return m_startTime; }
    std::optional<os::Date> endTime() const { return m_endTime; }
    void setEndTime(std::optional<os::Date> endTime) { m_endTime = endTime; }
    std::optional<os::Date> pauseTime() const { return m_pauseTime; }
    int64_t totalPauseIntervalMillis() const { return m_totalPauseIntervalMillis; }

    // A pause in progress from `now` (a second pause moves its start).
    void pause(os::Date now);
    // Adds the pause in progress up to `now` to the total and ends it;
    // false, changing nothing, when no pause is in progress.
    bool resume(os::Date now);

    // Milliseconds from start to end; -1 without an end.
    int64_t sessionLength() const;
    int64_t timeIntervalSinceSessionStart(os::Date date) const;

private:
    os::Date m_startTime;
    std::optional<os::Date> m_endTime;
    std::optional<os::Date> m_pauseTime;
    int64_t m_totalPauseIntervalMillis = 0;
};
