#include "clients/analytics/TallyCurrentSession.h"

#include "clients/analytics/TallyAnalytics.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/TallyUtil.h"
#include "os/data/Bundle.h"

#include <cmath>
#include <mutex>
#include <optional>

namespace {

struct ProcessState {
    // Guards classApiKey and currentSession.
    std::mutex mutex;
    std::string classApiKey;
    std::shared_ptr<TallySession> currentSession;

    // The date of the last page view counted, for every session of the process.
    std::mutex pageViewMutex;
    std::optional<os::Date> lastPageViewDate;
};

ProcessState& processState()
{
    static ProcessState state;
    return state;
}

}

std::shared_ptr<TallySession> TallyCurrentSession::createActiveTallySession(std::string apiKey)
{
    {
        std::lock_guard lock(processState().mutex);
        processState().classApiKey = apiKey;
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

std::shared_ptr<TallySession> TallyCurrentSession::currentSession()
{
    std::lock_guard lock(processState().mutex);
    return processState().currentSession;
}

void TallyCurrentSession::setCurrentSession(std::shared_ptr<TallySession> session)
{
    std::shared_ptr<TallySession> previous;
    std::lock_guard lock(processState().mutex);
    // The old session is released after the lock, by `previous`.
    previous = std::exchange(processState().currentSession, std::move(session));
}

std::string TallyCurrentSession::classApiKey()
{
    std::lock_guard lock(processState().mutex);
    return processState().classApiKey;
}

bool TallyCurrentSession::countPageView(os::Date now)
{
    auto& state = processState();
    std::lock_guard lock(state.pageViewMutex);
    // Whole microseconds, the dates' own precision: 0.3 s apart is not more than 0.3 s.
    if (state.lastPageViewDate && std::llround(now.timeIntervalSince(*state.lastPageViewDate) * 1e6) <= 300000)
        return false;
    state.lastPageViewDate = now;
    return true;
}

void TallyCurrentSession::resetProcessState()
{
    auto& state = processState();
    {
        std::lock_guard lock(state.mutex);
        state.classApiKey.clear();
        state.currentSession.reset();
    }
    {
        std::lock_guard lock(state.pageViewMutex);
        state.lastPageViewDate.reset();
    }
}
