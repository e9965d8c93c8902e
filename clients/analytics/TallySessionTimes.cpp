/*
 * Holds a session's start, end and pause dates and the sum of its finished pauses. Callers pass in
 * the current date, and a pause reaches the total only when resume closes it.
 */
#include "clients/analytics/TallySessionTimes.h"

#include "clients/analytics/TallyProtocolData.h"

TallySessionTimes::TallySessionTimes(os::Date startTime, std::optional<os::Date> endTime,
    std::optional<os::Date> pauseTime, int64_t totalPauseIntervalMillis)
    : m_startTime(startTime)
    , m_endTime(endTime)
    , m_pauseTime(pauseTime)
    , m_totalPauseIntervalMillis(totalPauseIntervalMillis)
{
}

void TallySessionTimes::pause(os::Date now)
{
    m_pauseTime = now;
}

bool TallySessionTimes::resume(os::Date now)
{
    if (!m_pauseTime)
        return false;
    m_totalPauseIntervalMillis += TallyProtocolData::timeIntervalFrom(m_pauseTime, now);
    // Cleared so that a second resume cannot add the same interval again.
    m_pauseTime.reset();
    return true;
}

int64_t TallySessionTimes::sessionLength() const
{
    if (!m_endTime)
        return -1;
    return TallyProtocolData::timeIntervalFrom(m_startTime, m_endTime);
}

int64_t TallySessionTimes::timeIntervalSinceSessionStart(os::Date date) const
{
    return TallyProtocolData::timeIntervalFrom(m_startTime, date);
}
