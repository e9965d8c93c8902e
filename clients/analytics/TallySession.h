#pragma once

#include "clients/analytics/TallyEvent.h"
#include "os/core/Date.h"
#include "os/core/Error.h"
#include "os/core/Value.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One error kept by a session.
struct TallyKeptError {
    int32_t number = 0; // from TallyAutoIncrement's error counter
    os::Date date;
    std::string errorId;
    std::string message;
    std::string exceptionText;

    bool operator==(const TallyKeptError&) const = default;
};

// One analytics session: when it started, paused and ended, the pauses'
// total, where the device was, who the user is, and the events, errors and
// ad impressions recorded during it. One session is current (see
// createActiveTallySession); it archives itself (saveToDisk) after every
// change that matters, so it survives the process, and it becomes a session
// record of the binary report (data()).
//
// The client's stored files (TallyStoredFiles), the device identifiers
// (TallyDeviceIdentifiers), the report (TallyReportEncoder), its sending
// (TallyReportSender) and the ad-state callbacks (TallyAdStateCallbacks) are
// classes of their own; the session's recording and its life (the current
// session, pause, resume, end) are in TallySession_recording.cpp and
// TallySession_lifecycle.cpp.
//
// Threads: a session is used on the thread of the agent's caller (the main
// thread); senders on other threads get their session records as bytes and
// touch only internetAvailable, which is atomic.
class TallySession {
public:
    static constexpr int32_t AgentVersion = 89;

    // Recording limits.
    static constexpr size_t MaxEventNames = 100;
    static constexpr size_t MaxLoggedEvents = 1000;
    static constexpr size_t MaxEventParameters = 10;
    static constexpr size_t MaxKeptErrors = 10;
    static constexpr size_t MaxAdImpressions = 1000;

    // ---- The session record (TallySession.cpp) ----

    // A new session started now, with the defaults (event logging and
    // reports on close on, reports on pause off, gender not given), archived
    // at once as the current session's file.
    TallySession(std::string apiKey, std::string appVersion);

    // The session an archive holds; null when the archive is refused (a
    // serialization version above 1) or is no session archive.
    static std::shared_ptr<TallySession> fromArchive(const os::Value& archive);
    // The keyed-archive form. Sets the serialization version to 1.
    os::Value archive();

    int32_t serializationVersion() const { return m_serializationVersion; }
    os::Date startTime() const { return m_startTime; }
    std::optional<os::Date> endTime() const { return m_endTime; }
    void setEndTime(std::optional<os::Date> endTime) { m_endTime = endTime; }
    std::optional<os::Date> pauseTime() const { return m_pauseTime; }
    int64_t totalPauseIntervalMillis() const { return m_totalPauseIntervalMillis; }
    const std::string& apiKey() const { return m_apiKey; }
    const std::string& appVersion() const { return m_appVersion; }
    void setAppVersion(std::string appVersion) { m_appVersion = std::move(appVersion); }
    bool crashed() const { return m_crashed; }
    void setCrashed(bool crashed) { m_crashed = crashed; }
    int32_t pageViewCount() const { return m_pageViewCount; }
    void setPageViewCount(int32_t count) { m_pageViewCount = count; }
    bool internetAvailable() const { return m_internetAvailable; }
    void setInternetAvailable(bool available) { m_internetAvailable = available; }
    const std::string& locale() const { return m_locale; }
    const std::string& timeZone() const { return m_timeZone; }
    double latitude() const { return m_latitude; }
    double longitude() const { return m_longitude; }
    float accuracy() const { return m_accuracy; }

    bool sessionReportsOnCloseEnabled() const { return m_sessionReportsOnCloseEnabled; }
    void setSessionReportsOnCloseEnabled(bool enabled);
    bool sessionReportsOnPauseEnabled() const { return m_sessionReportsOnPauseEnabled; }
    void setSessionReportsOnPauseEnabled(bool enabled);

    // Latitude and longitude truncated to three decimals, the accuracy the
    // mean of both absolute accuracies so truncated; archives the session.
    void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);
    // The user id, or the empty text when none was set.
    std::string userID() const;
    void setUserID(std::optional<std::string> userID);
    // Counts a page view unless the last one (of any session of the
    // process) was counted 0.3 s ago or less.
    void maybeIncrementPageView();

    // "89".
    static std::string getAgentVersion();
    // The hardware model ("x86_64").
    static std::string devicePlatform();
    // Whole mebibytes of memory; 0 when unknown.
    static int32_t deviceMemory();
    // The processor's highest clock rate in hertz; 0 when unknown.
    static int64_t deviceCPUFrequency();

    // ---- Recording (TallySession_recording.cpp) ----

    // "m" 1, "f" 0, anything else -1.
    void setGender(std::string_view gender);
    int32_t gender() const { return m_gender; }
    // An age of 1 to 150 stores the start of the birth year (this year minus
    // the age, local time); other ages are ignored.
    void setAge(int32_t age);
    std::optional<os::Date> age() const { return m_age; }
    void setEventLoggingEnabled(bool enabled);
    bool eventLoggingEnabled() const { return m_eventLoggingEnabled; }

    // Counts the event and logs it, within the limits: a missing or empty
    // name or more than 10 parameters refuses it; a new name beyond 100 is
    // neither counted nor logged; beyond 1000 logged events (or with event
    // logging off) it is only counted. Whatever is not logged marks the
    // event log incomplete.
    void recordEvent(std::optional<std::string_view> name, std::optional<os::Dictionary> parameters = std::nullopt,
        bool timed = false);
    // Ends every unterminated event of that name now (replacing the
    // parameters when given).
    void endTimedEvent(std::string_view name, std::optional<os::Dictionary> parameters = std::nullopt);
    // Ends every unterminated or automatically ended event at the session's end time.
    void endTimedEvents();

    // Counts the error and keeps it while fewer than 10 are kept; archives
    // the session. The exception text of an exception is "<type>: <what>",
    // of an error its description and failure reason, "nil" without either.
    void recordError(
        std::optional<std::string> errorId, std::optional<std::string> message, const std::exception* exception);
    void recordError(std::optional<std::string> errorId, std::optional<std::string> message, const os::Error* error);
    void recordError(std::optional<std::string> errorId, std::optional<std::string> message,
        std::optional<std::string> exceptionText);
    // Adds the impression (replacing an equal one in place) while the list
    // holds fewer than 1000; archives the session.
    void recordAdImpression(const os::Bytes& impression);
    void recordAppSpotAdImpression(const os::Bytes& impression);

    const std::vector<std::pair<std::string, int32_t>>& eventCounts() const { return m_eventCounts; }
    const std::vector<TallyEvent>& eventLog() const { return m_eventLog; }
    bool eventLogComplete() const { return m_eventLogComplete; }
    const std::vector<TallyKeptError>& errors() const { return m_errors; }
    int32_t totalErrorCount() const { return m_totalErrorCount; }
    const std::vector<os::Bytes>& adLog() const { return m_adLog; }
    const std::vector<os::Bytes>& appSpotAdLog() const { return m_appSpotAdLog; }

    // The value times 1000, truncated toward zero to 32 bits, divided by 1000.
    static double reduceLocationPrecision(double value);
    // The store metadata beside the application bundle ("store.id",
    // "pur.date", "pur.price", "rel.date"); empty without the file.
    static os::Dictionary iTunesMetadataPlist();

    // ---- The report record ----

    // The session's record for the report (TallyReportEncoder::sessionRecord).
    os::Bytes data() const;
    // Milliseconds from start to end; -1 without an end.
    int64_t sessionLength() const;
    int64_t timeIntervalSinceSessionStart(os::Date date) const;

    // Archives the session as the current-session file; whether it was written.
    bool saveToDisk();

    // ---- Lifecycle (TallySession_lifecycle.cpp) ----

    // Makes a new current session for `apiKey`, after storing a session an
    // earlier run left in the current-session file (marked crashed).
    static std::shared_ptr<TallySession> createActiveTallySession(std::string apiKey);
    static std::shared_ptr<TallySession> currentSession();
    static void setCurrentSession(std::shared_ptr<TallySession> session);
    // The API key the file names are derived from.
    static std::string classApiKey();

    void pauseSession();
    void resumeSession();
    // Stores the session: its record joins the saved list, then (only when
    // the list was written) the current-session file is removed; no session
    // is current afterwards.
    void saveSession();
    void endSession();
    void endSessionAndSend(bool send, bool removeCurrentSession);

    // Forgets every process-wide value of the class (a new process, for tests).
    static void resetProcessState();

private:
    TallySession() = default;
    void recordAdImpression(std::vector<os::Bytes>& list, const os::Bytes& impression, const char* leavingLine);

    int32_t m_serializationVersion = 0;
    os::Date m_startTime;
    std::optional<os::Date> m_endTime;
    std::optional<os::Date> m_pauseTime;
    int64_t m_totalPauseIntervalMillis = 0;
    double m_latitude = 0;
    double m_longitude = 0;
    float m_accuracy = 0;
    bool m_crashed = false;
    std::string m_apiKey;
    std::string m_appVersion;
    std::optional<std::string> m_userID;
    std::vector<std::pair<std::string, int32_t>> m_eventCounts;
    std::vector<TallyEvent> m_eventLog;
    bool m_eventLogComplete = true;
    std::vector<TallyKeptError> m_errors;
    int32_t m_totalErrorCount = 0;
    std::vector<os::Bytes> m_adLog;
    std::vector<os::Bytes> m_appSpotAdLog;
    bool m_eventLoggingEnabled = false;
    bool m_sessionReportsOnCloseEnabled = false;
    bool m_sessionReportsOnPauseEnabled = false;
    int32_t m_pageViewCount = 0;
    std::string m_locale;
    std::string m_timeZone;
    std::atomic<bool> m_internetAvailable = true;
    int32_t m_gender = -1;
    std::optional<os::Date> m_age;
};
