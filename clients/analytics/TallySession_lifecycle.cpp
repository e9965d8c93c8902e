// The steps of a session's life: pause, resume, store, end.
#include "clients/analytics/TallySession.h"

#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallyReportSender.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/TallyUtil.h"

void TallySession::pauseSession()
{
    os::Date now = os::Date::now();
    m_times.pause(now);
    saveToDisk();
    TallyUtil::debugLog("TallyAnalytics: Pause session with pauseTime[%s]", now.description().c_str());
}

void TallySession::resumeSession()
{
    os::Date now = os::Date::now();
    // Without a pause in progress nothing has changed, so there is nothing to write or log.
    if (!m_times.resume(now))
        return;
    saveToDisk();
    TallyUtil::debugLog("TallyAnalytics: Resume session with resumeTime[%s]", now.description().c_str());
}

void TallySession::saveSession()
{
    // The current-session file goes only once the record is safely in the
    // saved list; otherwise the next start finds the session there.
    if (TallyStoredFiles::addToSavedSessions(*this)) {
        // The error_code overload reports a failed removal here instead of throwing out of the end
        // of the session.
        std::error_code ignored;
        std::filesystem::remove(TallyStoredFiles::currentSessionFilePath(), ignored);
    } else {
        TallyUtil::debugLog("TallyAnalytics: session kept in the current-session file, the saved list was not written");
    }
    TallyCurrentSession::setCurrentSession(nullptr);
}

void TallySession::endSession()
{
    endSessionAndSend(true, true);
}

// With removeCurrentSession false the session stays current and can be ended again later, which
// moves its end time.
void TallySession::endSessionAndSend(bool send, bool removeCurrentSession)
{
    os::Date endTime = os::Date::now();
    m_times.setEndTime(endTime);
    TallyUtil::debugLog("TallyAnalytics: Ending session with endTime[%s]", endTime.description().c_str());
    // The same reading of the clock closes the session and its open timed events, so both end at
    // one instant.
    m_records.endTimedEvents(endTime);
    // Both the switch and the argument must allow sending. It comes before saveSession, which
    // clears the current session that currentReportHeader reads.
    if (m_reportSwitches.sessionReportsOnCloseEnabled() && send)
        TallyReportSender::sendSessionsToServerForEndOfSession();
    if (removeCurrentSession)
        saveSession();
    TallyUtil::debugLog("TallyAnalytics: Ending session with endTime[%s] complete", endTime.description().c_str());
}
