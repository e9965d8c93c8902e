// The current session and the steps of a session's life: pause, resume,
// store, end.
#include "clients/analytics/TallySession.h"

#include "clients/analytics/TallyAdStateCallbacks.h"
#include "clients/analytics/TallyAnalytics.h"
#include "clients/analytics/TallyFileCache.h"
#include "clients/analytics/TallyImageCache.h"
#include "clients/analytics/TallyProtocolData.h"
#include "clients/analytics/TallyReportSender.h"
#include "clients/analytics/TallySession_private.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/TallyUtil.h"
#include "os/data/Bundle.h"

using tally::sessionState;

std::shared_ptr<TallySession> TallySession::createActiveTallySession(std::string apiKey)
{
    {
        std::lock_guard lock(sessionState().mutex);
        sessionState().classApiKey = apiKey;
    }
    // The session of an earlier run that never ended joins the saved list
    // once: its file goes as soon as the list holds it, and a record of it
    // that a killed launch already stored is replaced, not repeated.
    bool stored = true;
    if (auto former = TallyStoredFiles::readCurrentSessionFile()) {
        former->setCrashed(true);
        stored = TallyStoredFiles::addToSavedSessions(*former);
        TallyUtil::debugLog("TallyAnalytics: Add crashed former session");
    }
    if (stored) {
        std::error_code ignored;
        std::filesystem::remove(TallyStoredFiles::currentSessionFilePath(), ignored);
    }
    std::string appVersion;
    if (auto override = TallyAnalytics::appVersion()) {
        appVersion = *override;
    } else if (auto version = os::Bundle::main().infoDictionaryValue("CFBundleVersion");
               version && version->isString()) {
        appVersion = version->asString();
    }
    auto session = std::make_shared<TallySession>(apiKey, std::move(appVersion));
    setCurrentSession(session);
    TallyUtil::debugLog("TallyAnalytics: Created active session with API[%s]", apiKey.c_str());
    return session;
}

std::shared_ptr<TallySession> TallySession::currentSession()
{
    std::lock_guard lock(sessionState().mutex);
    return sessionState().currentSession;
}

void TallySession::setCurrentSession(std::shared_ptr<TallySession> session)
{
    std::shared_ptr<TallySession> previous;
    std::lock_guard lock(sessionState().mutex);
    // The old session is released after the lock, by `previous`.
    previous = std::exchange(sessionState().currentSession, std::move(session));
}

std::string TallySession::classApiKey()
{
    std::lock_guard lock(sessionState().mutex);
    return sessionState().classApiKey;
}

void TallySession::pauseSession()
{
    m_pauseTime = os::Date::now();
    saveToDisk();
    TallyUtil::debugLog("TallyAnalytics: Pause session with pauseTime[%s]", m_pauseTime->description().c_str());
}

void TallySession::resumeSession()
{
    if (!m_pauseTime)
        return;
    os::Date now = os::Date::now();
    m_totalPauseIntervalMillis += TallyProtocolData::timeIntervalFrom(m_pauseTime, now);
    m_pauseTime.reset();
    saveToDisk();
    TallyUtil::debugLog("TallyAnalytics: Resume session with resumeTime[%s]", now.description().c_str());
}

void TallySession::saveSession()
{
    // The current-session file goes only once the record is safely in the
    // saved list; otherwise the next start finds the session there.
    if (TallyStoredFiles::addToSavedSessions(*this)) {
        std::error_code ignored;
        std::filesystem::remove(TallyStoredFiles::currentSessionFilePath(), ignored);
    } else {
        TallyUtil::debugLog("TallyAnalytics: session kept in the current-session file, the saved list was not written");
    }
    setCurrentSession(nullptr);
}

void TallySession::endSession()
{
    endSessionAndSend(true, true);
}

void TallySession::endSessionAndSend(bool send, bool removeCurrentSession)
{
    m_endTime = os::Date::now();
    TallyUtil::debugLog("TallyAnalytics: Ending session with endTime[%s]", m_endTime->description().c_str());
    endTimedEvents();
    if (m_sessionReportsOnCloseEnabled && send)
        TallyReportSender::sendSessionsToServerForEndOfSession();
    if (removeCurrentSession)
        saveSession();
    TallyUtil::debugLog("TallyAnalytics: Ending session with endTime[%s] complete", m_endTime->description().c_str());
}

void TallySession::resetProcessState()
{
    TallyReportSender::resetProcessState();
    auto& state = sessionState();
    {
        std::lock_guard lock(state.mutex);
        state.classApiKey.clear();
        state.currentSession.reset();
    }
    {
        std::lock_guard lock(state.pageViewMutex);
        state.lastPageViewDate.reset();
    }
    TallyStoredFiles::resetProcessState();
    TallyAdStateCallbacks::resetProcessState();
    TallyAutoIncrement::instance().resetAll();
    TallyImageCache::resetInstance();
    TallyFileCache::resetInstance();
    TallyUtil::resetSystemVersionCache();
}
