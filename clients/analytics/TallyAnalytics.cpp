/*
 * Passes the application's analytics calls on to the current session and steers that session
 * through start, pause, resume and end. Starting stores the key, sets up the heartbeat and the
 * file cache, creates a session and then registers for the application notifications that drive
 * the later steps. Settings live in one process-wide state, so they can be given before a session
 * exists and are applied again to each new one. Reports go out on detached threads, which are
 * handed a header prepared beforehand.
 */
#include "clients/analytics/TallyAnalytics.h"

#include "clients/analytics/TallyAdStateCallbacks.h"
#include "clients/analytics/TallyAgentFacts.h"
#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallyFileCache.h"
#include "clients/analytics/TallyHeartBeater.h"
#include "clients/analytics/TallyImageCache.h"
#include "clients/analytics/TallyPageViewDelegate.h"
#include "clients/analytics/TallyProtocolData.h"
#include "clients/analytics/TallyReportEncoder.h"
#include "clients/analytics/TallyReportSender.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/TallyUtil.h"
#include "os/core/NotificationCenter.h"
#include "os/core/application_notifications.h"
#include "os/core/log.h"
#include "os/services/background_task.h"
#include "os/services/settings.h"

#include <atomic>
#include <mutex>

namespace {

// The agent's process-wide values.
struct AgentState {
    // Guards `started` alone; the settings have a mutex of their own.
    std::mutex startMutex;
    bool started = false;
    std::string apiKey;
    // Set by a pause and taken away by the next resume; empty means there is no absence to
    // measure.
    std::optional<os::Date> pauseDate;
    // Atomic, so that the one caller who swaps the identifier out is the one who ends the task.
    std::atomic<os::BackgroundTaskIdentifier> backgroundTask = os::InvalidBackgroundTask;
    std::vector<os::ObserverToken> observers;

    // Settings. Texts the senders read on their threads are guarded by the mutex.
    std::mutex settingsMutex;
    std::optional<std::string> appVersionOverride;
    std::optional<std::string> serverURL; // none: the HTTPS endpoint of the configured host
    std::optional<std::string> savedResponseURL;
    // Optional, so that a text never given can be told from an empty one; only given texts are
    // passed to a new session.
    std::optional<std::string> pendingUserID;
    std::optional<std::string> pendingGender;
    // Unlike the two texts above, this is passed to each new session even when it still has its
    // initial -1.
    int32_t age = -1;
    bool reportsOnClose = true;
    bool reportsOnPause = true;
    bool eventLogging = true;
    // The longest absence, in seconds, after which the same session goes on.
    int32_t sessionContinueSeconds = 10;
    // The four switches from here on are atomics and are used without the settings mutex.
    std::atomic<bool> appCircle = false;
    std::atomic<bool> videoAds = false;
    std::atomic<bool> appSpot = false;
    std::atomic<bool> reEngage = false;
    TallyAnalytics::AlertPresenter alertPresenter;
};

AgentState& agent()
{
    static AgentState state;
    return state;
}

// Sends `message` to the current session, when there is one.
template<typename Message>
void withCurrentSession(Message&& message)
{
    // Without a session the message is simply not run, so an event logged before startSession
    // leaves no trace.
    TallyUtil::guarded([&] {
        if (auto session = TallyCurrentSession::currentSession())
            message(*session);
    });
}

// Keeps a switch for the sessions to come and gives it to the current one.
void storeAndForward(bool AgentState::*setting, void (*forward)(TallySession&, bool), bool value)
{
    {
        // The lock ends before the session is called. The mutex is not recursive, so session code
        // that reads a setting would otherwise deadlock.
        std::lock_guard lock(agent().settingsMutex);
        agent().*setting = value;
    }
    withCurrentSession([&](TallySession& session) { forward(session, value); });
}

void showAlert(const std::string& message)
{
    TallyAnalytics::AlertPresenter presenter;
    {
        std::lock_guard lock(agent().settingsMutex);
        // The presenter is copied and then called outside the lock, so it may itself use the
        // settings.
        presenter = agent().alertPresenter;
    }
    if (presenter)
        presenter("", message, "Cancel");
    else
        os::log("%s", message.c_str());
}

constexpr os::ServiceSetting HostSetting{"analyticsHost", "VESPERINE_ANALYTICS_HOST"};
constexpr std::string_view ReportPath = "/aas.do";

// The report endpoint of the configured host over `scheme`.
std::string endpoint(std::string_view scheme)
{
    std::string host = os::serviceSettingString(HostSetting);
    return std::string(scheme) + "://" + host + std::string(ReportPath);
}

}

void TallyAnalytics::startSession(std::string_view apiKey)
{
    {
        std::lock_guard lock(agent().startMutex);
        // Only the first call gets past this check. The flag is set under the same lock and before
        // any work is done, so a second thread turns back even while the first is still starting.
        if (agent().started) {
            TallyUtil::debugLog("TallyAnalytics: startSession called already. Returning.");
            showAlert("startSession has been called already. It should only be called once.");
            return;
        }
        TallyUtil::debugLog("TallyAnalytics: startSession called for the first time");
        agent().started = true;
    }
    std::string key(apiKey);
    TallyUtil::debugLog("TallyAnalytics: Start session called with apiKey[%s]", key.c_str());
    TallyUtil::guarded([&] {
        // Removes spaces inside the key as well as at its ends: " ab c " becomes "abc". Tabs and
        // line breaks stay.
        std::erase(key, ' ');
        TallyUtil::debugLog("TallyAnalytics: Trim white space and use apiKey[%s]", key.c_str());
        // Must be stored before createAndSendSession, which reads the key from here, now and again
        // for a session begun after a long absence.
        agent().apiKey = key;
        TallyHeartBeater::createAndStartInstance(1.0);
        TallyFileCache::createInstanceWithApiKey(key, TallyAgentFacts::getAgentVersion());
        createAndSendSession();
        auto& center = os::NotificationCenter::defaultCenter();
        auto& observers = agent().observers;
        // The observers are added after the first session has been created, so their handlers do
        // not meet a start that is only half done.
        observers.push_back(center.addObserver(
            std::string(os::ApplicationWillTerminateNotification), nullptr, [](auto&) { endSession(); }));
        observers.push_back(center.addObserver(
            std::string(os::ApplicationWillResignActiveNotification), nullptr, [](auto&) { pauseSession(); }));
        observers.push_back(center.addObserver(
            std::string(os::ApplicationDidBecomeActiveNotification), nullptr, [](auto&) { resumeSession(); }));
        TallyUtil::debugLog("TallyAnalytics: Finish starting session with apiKey[%s]", key.c_str());
    });
}

// Serves both the first start and a return after a long absence, so all settings have to be
// applied to the new session here.
void TallyAnalytics::createAndSendSession()
{
    TallyUtil::guarded([] {
        TallyCurrentSession::createActiveTallySession(agent().apiKey);
        bool reportsOnClose, reportsOnPause, eventLogging;
        int32_t age;
        std::optional<std::string> userID, gender;
        {
            // The settings are copied in one go and the lock is released, because the setters
            // called next take the same mutex and would deadlock under it.
            std::lock_guard lock(agent().settingsMutex);
            reportsOnClose = agent().reportsOnClose;
            reportsOnPause = agent().reportsOnPause;
            eventLogging = agent().eventLogging;
            age = agent().age;
            userID = agent().pendingUserID;
            gender = agent().pendingGender;
        }
        // These setters store the values they were just given once more; what matters is that they
        // also pass them to the session created above, which is now the current one.
        setSessionReportsOnCloseEnabled(reportsOnClose);
        setSessionReportsOnPauseEnabled(reportsOnPause);
        setEventLoggingEnabled(eventLogging);
        setAge(age);
        if (userID)
            setUserID(*userID);
        if (gender)
            setGender(*gender);
        // Built before the thread starts, so that it describes this session and not one that may
        // have replaced it by the time the thread runs.
        TallyReportHeader header = TallyReportEncoder::currentReportHeader();
        TallyReportSender::detachSendThread(
            [header] { TallyReportSender::sendSessionsToServerForAppCircle(header); }, "TallyStartUpSend");
    });
}

void TallyAnalytics::pauseSession()
{
    TallyUtil::guarded([] {
        // Noted before the session is looked up, so the absence is measured even when there is
        // none.
        agent().pauseDate = os::Date::now();
        auto session = TallyCurrentSession::currentSession();
        if (!session)
            return;
        // The record further down is read after these two calls, so it reflects the pause.
        session->pauseSession();
        session->endSessionAndSend(false, false);
        // With reports on pause switched off, nothing is sent here and no background task is
        // begun.
        if (!session->reportSwitches().sessionReportsOnPauseEnabled())
            return;
        // Ends a task still open from an earlier pause; the assignment below would overwrite its
        // identifier, and nobody could end it any more.
        stopBackgroundTask();
        TallyUtil::debugLog("TallyAnalytics: start background task");
        agent().backgroundTask = os::beginBackgroundTask([] { stopBackgroundTask(); });
        // The record is taken here, on the session's own thread; the sending
        // thread only gets its bytes.
        TallyReportHeader header = TallyReportEncoder::currentReportHeader();
        os::Bytes record = session->data();
        // The lambda is mutable so that the record can be moved on to the sender instead of being
        // copied again.
        TallyReportSender::detachSendThread(
            [header, record = std::move(record)]() mutable {
                TallyReportSender::sendSessionsToServerForSessionPause(header, std::move(record));
            },
            "TallyPauseSend");
    });
}

void TallyAnalytics::resumeSession()
{
    TallyUtil::guarded([] {
        // Absence counts only from a pause: a second activation without a
        // pause in between keeps the session.
        std::optional<os::Date> pauseDate = std::exchange(agent().pauseDate, std::nullopt);
        if (!pauseDate)
            return;
        int64_t absence = TallyProtocolData::timeIntervalFrom(pauseDate, os::Date::now());
        // Both values are in milliseconds. With the default of 10 seconds the limit is 10000: an
        // absence of 10000 resumes the session, and 10001 starts a new one. The seconds are
        // widened first, because more than 2147483 of them would overflow 32 bits.
        int64_t limit = int64_t(sessionContinueSeconds()) * 1000;
        auto session = TallyCurrentSession::currentSession();
        if (absence > limit) {
            // The old session has to be saved before createAndSendSession puts a new one in its
            // place.
            if (session)
                session->saveSession();
            createAndSendSession();
            // The counters restart along with the new session; after a short absence they run on.
            TallyAutoIncrement::instance().resetAll();
        } else if (session) {
            session->resumeSession();
        }
    });
}

void TallyAnalytics::endSession()
{
    withCurrentSession([](TallySession& session) { session.endSession(); });
}

// Called before a new task is begun, from the task's own handler and on a reset, in no fixed order
// and possibly with no task open.
void TallyAnalytics::stopBackgroundTask()
{
    // The exchange gives the identifier to one caller only. Others that come at the same time or
    // later get the invalid value and return, so a task is not ended twice.
    os::BackgroundTaskIdentifier task = agent().backgroundTask.exchange(os::InvalidBackgroundTask);
    if (task == os::InvalidBackgroundTask)
        return;
    TallyUtil::debugLog("TallyAnalytics: stop background task");
    os::endBackgroundTask(task);
}

void TallyAnalytics::logEvent(std::string_view name)
{
    withCurrentSession([&](TallySession& session) { session.records().recordEvent(name); });
}

void TallyAnalytics::logEvent(std::string_view name, os::Dictionary parameters)
{
    // Moving out of the captured parameters is allowed because the message runs at most once.
    withCurrentSession([&](TallySession& session) { session.records().recordEvent(name, std::move(parameters)); });
}

void TallyAnalytics::logEvent(std::string_view name, bool timed)
{
    // nullopt states that there are no parameters, so that the third argument can be given.
    withCurrentSession([&](TallySession& session) { session.records().recordEvent(name, std::nullopt, timed); });
}

void TallyAnalytics::logEvent(std::string_view name, os::Dictionary parameters, bool timed)
{
    withCurrentSession(
        [&](TallySession& session) { session.records().recordEvent(name, std::move(parameters), timed); });
}

void TallyAnalytics::endTimedEvent(std::string_view name, std::optional<os::Dictionary> parameters)
{
    withCurrentSession([&](TallySession& session) { session.records().endTimedEvent(name, std::move(parameters)); });
}

void TallyAnalytics::logError(std::string_view errorId, std::string_view message, const std::exception* exception)
{
    withCurrentSession([&](TallySession& session) {
        session.records().recordError(std::string(errorId), std::string(message), exception);
    });
}

void TallyAnalytics::logError(std::string_view errorId, std::string_view message, const os::Error* error)
{
    withCurrentSession([&](TallySession& session) {
        session.records().recordError(std::string(errorId), std::string(message), error);
    });
}

void TallyAnalytics::logPageView()
{
    withCurrentSession([](TallySession& session) { session.maybeIncrementPageView(); });
}

std::shared_ptr<TallyPageViewDelegate> TallyAnalytics::logAllPageViews(os::ViewController& controller)
{
    std::shared_ptr<TallyPageViewDelegate> proxy;
    // The variable outside carries the result out of the guarded block and is still null if the
    // creation did not finish. No current session is needed, unlike for logPageView.
    TallyUtil::guarded([&] { proxy = TallyPageViewDelegate::createDelegateOnTarget(controller); });
    return proxy;
}

void TallyAnalytics::setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy)
{
    withCurrentSession(
        [&](TallySession& session) { session.setLatitude(latitude, longitude, horizontalAccuracy, verticalAccuracy); });
}

void TallyAnalytics::setUserID(std::string userID)
{
    // The session is served first, because the text is moved into the settings at the end. The
    // kept text is what createAndSendSession gives to later sessions, so the call also works
    // before startSession.
    withCurrentSession([&](TallySession& session) { session.user().setUserID(userID); });
    TallyUtil::debugLog("TallyAnalytics: setUserID[%s]", userID.c_str());
    std::lock_guard lock(agent().settingsMutex);
    agent().pendingUserID = std::move(userID);
}

void TallyAnalytics::setGender(std::string gender)
{
    withCurrentSession([&](TallySession& session) { session.user().setGender(gender); });
    TallyUtil::debugLog("TallyAnalytics: setGender[%s]", gender.c_str());
    // Locked only after the session call has returned, so no session code runs under the mutex.
    std::lock_guard lock(agent().settingsMutex);
    agent().pendingGender = std::move(gender);
}

void TallyAnalytics::setAge(int32_t age)
{
    {
        std::lock_guard lock(agent().settingsMutex);
        // Kept for later sessions as well; the lock ends before the current session is told.
        agent().age = age;
    }
    withCurrentSession([&](TallySession& session) { session.user().setAge(age); });
}

void TallyAnalytics::setEventLoggingEnabled(bool enabled)
{
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // storeAndForward takes.
    storeAndForward(
        &AgentState::eventLogging, [](TallySession& session, bool on) { session.records().setEventLoggingEnabled(on); },
        enabled);
}

void TallyAnalytics::setSessionReportsOnCloseEnabled(bool enabled)
{
    storeAndForward(
        &AgentState::reportsOnClose,
        [](TallySession& session, bool on) { session.reportSwitches().setSessionReportsOnCloseEnabled(on); }, enabled);
}

// pauseSession asks the session and not the stored setting, so it is the forwarding that makes a
// change count at the next pause.
void TallyAnalytics::setSessionReportsOnPauseEnabled(bool enabled)
{
    storeAndForward(
        &AgentState::reportsOnPause,
        [](TallySession& session, bool on) { session.reportSwitches().setSessionReportsOnPauseEnabled(on); }, enabled);
}

void TallyAnalytics::setAppVersion(std::string version)
{
    TallyUtil::guarded([&] {
        // Once a session exists the version stays as it was. The alert appears only while debug
        // logging is on; otherwise the call is ignored without a word.
        if (TallyCurrentSession::currentSession()) {
            if (TallyUtil::isDebugLogEnabled())
                showAlert("TallyAnalytics: Please call setAppVersion before startSession.");
            return;
        }
        TallyUtil::debugLog("TallyAnalytics: setAppVersion[%s]", version.c_str());
        std::lock_guard lock(agent().settingsMutex);
        agent().appVersionOverride = std::move(version);
    });
}

// The value is read at each resume, so a change also counts for a pause already under way.
void TallyAnalytics::setSessionContinueSeconds(int32_t seconds)
{
    std::lock_guard lock(agent().settingsMutex);
    agent().sessionContinueSeconds = seconds;
}

void TallyAnalytics::setMaxSessionsSaved(int32_t maximum)
{
    TallyStoredFiles::setMaxSessions(maximum);
}

void TallyAnalytics::setServerURL(std::string url)
{
    std::lock_guard lock(agent().settingsMutex);
    agent().serverURL = std::move(url);
}

void TallyAnalytics::setSecureTransportEnabled(bool enabled)
{
    // Stores a finished address, so the host is fixed as it is configured now. It shares its place
    // with setServerURL, and the later of the two calls wins.
    setServerURL(endpoint(enabled ? "https" : "http"));
}

void TallyAnalytics::setSavedResponseURL(std::string url)
{
    std::lock_guard lock(agent().settingsMutex);
    agent().savedResponseURL = std::move(url);
}

// This switch and the three after it are only stored; the current session is not told, and a
// change shows when the matching getter is next read.
void TallyAnalytics::setAppCircleEnabled(bool enabled)
{
    agent().appCircle = enabled;
}

void TallyAnalytics::setVideoAdsEnabled(bool enabled)
{
    agent().videoAds = enabled;
}

void TallyAnalytics::setAppSpotEnabled(bool enabled)
{
    agent().appSpot = enabled;
}

void TallyAnalytics::setReEngageEnabled(bool enabled)
{
    agent().reEngage = enabled;
}

void TallyAnalytics::setShowErrorInLogEnabled(bool enabled)
{
    TallyUtil::setShowErrorInLogEnabled(enabled);
}

void TallyAnalytics::setDebugLogEnabled(bool enabled)
{
    TallyUtil::setDebugLogEnabled(enabled);
}

std::optional<std::string> TallyAnalytics::appVersion()
{
    // The copy is made under the lock, because the sending threads may read the text while the
    // application sets it.
    std::lock_guard lock(agent().settingsMutex);
    return agent().appVersionOverride;
}

std::string TallyAnalytics::serverURL()
{
    {
        std::lock_guard lock(agent().settingsMutex);
        // An address that was set wins. Otherwise the default is put together anew on each call,
        // so the configured host is looked up each time.
        if (agent().serverURL)
            return *agent().serverURL;
    }
    return endpoint("https");
}

std::optional<std::string> TallyAnalytics::savedResponseURL()
{
    std::lock_guard lock(agent().settingsMutex);
    return agent().savedResponseURL;
}

bool TallyAnalytics::appCircleEnabled()
{
    return agent().appCircle;
}

bool TallyAnalytics::videoAdsEnabled()
{
    return agent().videoAds;
}

bool TallyAnalytics::appSpotEnabled()
{
    return agent().appSpot;
}

bool TallyAnalytics::reEngageEnabled()
{
    return agent().reEngage;
}

std::string TallyAnalytics::getTallyAgentVersion()
{
    return TallyAgentFacts::getAgentVersion();
}

int32_t TallyAnalytics::sessionContinueSeconds()
{
    std::lock_guard lock(agent().settingsMutex);
    return agent().sessionContinueSeconds;
}

void TallyAnalytics::setAlertPresenter(AlertPresenter presenter)
{
    // An empty presenter is allowed and sends later alerts to the log.
    std::lock_guard lock(agent().settingsMutex);
    agent().alertPresenter = std::move(presenter);
}

void TallyAnalytics::resetProcessState()
{
    // Comes first, because sends still running may use the settings and shared instances that are
    // cleared below.
    TallyReportSender::waitForDetachedSends();
    AgentState& state = agent();
    state.observers.clear();
    {
        std::lock_guard lock(state.startMutex);
        state.started = false;
    }
    state.apiKey.clear();
    state.pauseDate.reset();
    // Uses the normal routine, so that an open task is ended and not just forgotten.
    stopBackgroundTask();
    {
        // These values repeat the initial ones of AgentState; a new setting or a changed default
        // has to be entered in both places.
        std::lock_guard lock(state.settingsMutex);
        state.appVersionOverride.reset();
        state.serverURL.reset();
        state.savedResponseURL.reset();
        state.pendingUserID.reset();
        state.pendingGender.reset();
        state.age = -1;
        state.reportsOnClose = true;
        state.reportsOnPause = true;
        state.eventLogging = true;
        state.sessionContinueSeconds = 10;
        state.alertPresenter = nullptr;
    }
    // Assigning to an atomic yields the plain value, so the chain stores false in all four
    // switches.
    state.appCircle = state.videoAds = state.appSpot = state.reEngage = false;
    TallyUtil::setDebugLogEnabled(false);
    TallyUtil::setShowErrorInLogEnabled(false);
    TallyHeartBeater::resetInstance();
    TallyReportSender::resetProcessState();
    TallyCurrentSession::resetProcessState();
    TallyStoredFiles::resetProcessState();
    // Drops only the list in memory; callbacks saved on disk are loaded again at the next use.
    TallyAdStateCallbacks::resetProcessState();
    TallyAutoIncrement::instance().resetAll();
    TallyImageCache::resetInstance();
    TallyFileCache::resetInstance();
    TallyUtil::resetSystemVersionCache();
}
