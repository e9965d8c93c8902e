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

// The ad kinds a report may ask the analytics service for.
struct TallyAdKinds {
    bool appCircle = false;
    bool video = false;
    bool appSpot = false;
    bool reengage = false;

    bool any() const { return appCircle || video || appSpot || reengage; }
};

// What a report says of the agent and the application besides the session
// records: taken from the current session on the thread that starts a send,
// so that a sending thread never reads the live session.
struct TallyReportHeader {
    std::string apiKey;
    std::string appVersion;
    std::optional<os::Date> currentSessionStart;
};

// One error kept by a session.
struct TallyKeptError {
    int32_t number = 0; // from TallyAutoIncrement's error counter
    os::Date date;
    std::string errorId;
    std::string message;
    std::string exceptionText;

    bool operator==(const TallyKeptError&) const = default;
};

// A plug-in that reads the ad blocks of the service's answer: given the
// bytes from the block's start and how many remain, it answers where it
// stopped reading.
class TallyAdParser {
public:
    virtual ~TallyAdParser() = default;
    virtual const uint8_t* parseData(const uint8_t* bytes, int64_t length) = 0;
};

// One analytics session: when it started, paused and ended, the pauses'
// total, where the device was, who the user is, and the events, errors and
// ad impressions recorded during it. One session is current (see
// createActiveTallySession); it archives itself (saveToDisk) after every
// change that matters, so it survives the process, and it becomes a session
// record of the binary report (data()).
//
// The class also holds the client's stored files (saved sessions, current
// session, sent marker, first-use time), the device identifiers, the report
// encoder, the report sender and the ad-state callbacks; their code is split
// by topic into TallySession_<topic>.cpp.
//
// Threads: a session is used on the thread of the agent's caller (the main
// thread); senders on other threads get their session records as bytes and
// touch only internetAvailable, which is atomic.
class TallySession {
public:
    static constexpr int32_t AgentVersion = 89;
    static constexpr int32_t ReportVersion = 22;
    static constexpr int32_t DefaultMaxSessions = 50;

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

    // The ad-parser plug-ins, one per ad kind (not owned; null: none).
    static void setAppCircleAdParser(TallyAdParser* parser);
    static void setVideoAdParser(TallyAdParser* parser);
    static void setAppSpotAdParser(TallyAdParser* parser);
    static void setReEngageAdParser(TallyAdParser* parser);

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

    // ---- The report (TallySession_report.cpp) ----

    // The session's record for the report (big-endian; see the decoder in
    // the tests for the layout).
    os::Bytes data() const;
    // Milliseconds from start to end; -1 without an end.
    int64_t sessionLength() const;
    int64_t timeIntervalSinceSessionStart(os::Date date) const;

    // The whole report: header, the records back to back, CRC-32. The header
    // values of the agent and application come from `header`; the device's
    // identifiers, first-use time and image cache are read here.
    static os::Bytes dataForSessions(
        const std::vector<os::Bytes>& records, const TallyReportHeader& header, TallyAdKinds adKinds);
    // The report header of the current session (none: empty texts, no start).
    static TallyReportHeader currentReportHeader();
    // Appends the CRC-32 (ISO-HDLC, as zlib computes it) of the whole buffer, big-endian.
    static void appendSessionsDataChecksum(os::Bytes& data);

    // ---- Stored sessions and files (TallySession_files.cpp) ----

    // Library/TallyFiles (made when missing) on systems above 5.0.0, else Caches.
    static std::filesystem::path filePathDirectory();
    // Each file has a current (hidden) name and an older one; the older
    // name is used when that file exists.
    static std::filesystem::path sessionsFilePath();
    static std::filesystem::path oldSessionsFilePath();
    static std::filesystem::path currentSessionFilePath();
    static std::filesystem::path oldCurrentSessionFilePath();
    static std::filesystem::path sessionSentFilePath();
    static std::filesystem::path oldSessionSentFilePath();
    static std::filesystem::path initialTimestampFilePath();
    static std::filesystem::path oldInitialTimestampFilePath();
    static std::filesystem::path adStateCallbacksFilePath();
    static std::filesystem::path oldAdStateCallbacksFilePath();
    // The decimal text of the API key's 32-bit hash, as file names carry it.
    static std::string apiKeyHashText(std::string_view apiKey);

    // The saved session records, oldest first. A file that cannot be
    // decoded is moved aside (".damaged") and the list starts empty.
    static std::vector<os::Bytes> savedSessions();
    // The records of a saved-session archive; nullopt when it is not a list
    // of session records.
    static std::optional<std::vector<os::Bytes>> savedSessionsFromArchive(const os::Value& archive);
    // Writes the list atomically; whether it was written.
    static bool setSavedSessions(const std::vector<os::Bytes>& records);
    // Appends the session's record to the saved list (oldest dropped beyond
    // the maximum), or puts it in the place of a record of the same session
    // already there; whether the list was written.
    static bool addToSavedSessions(const TallySession& session);
    // Removes each record of `sent` once from the saved list (a report that
    // carried them was accepted); records saved meanwhile stay.
    static bool removeFromSavedSessions(const std::vector<os::Bytes>& sent);
    static void removeOldSessionsIfNecessary(std::vector<os::Bytes>& records);
    static void setMaxSessions(int32_t maximum);
    static int32_t maxSessions();
    // Archives the session as the current-session file; whether it was written.
    bool saveToDisk();
    // The session a current-session file holds; null when none is there or
    // it cannot be decoded.
    static std::shared_ptr<TallySession> readCurrentSessionFile();
    static bool sentSession();
    static void setSentSession();
    // The time of first use: read from its file, or the current session's
    // start (else now) written there the first time.
    static os::Date initialTimestamp(std::optional<os::Date> currentSessionStart);

    // ---- Device identifiers (TallySession_identifiers.cpp) ----

    // The pasteboard that keeps the identifier of type 3, and its item type.
    static constexpr std::string_view PasteboardName = "org.vesperine.tally.uid";
    static constexpr std::string_view PasteboardType = "org.vesperine.tally.uid.text";

    // "XX:XX:..." of the interface "en0" (link level, Ethernet type); empty without one.
    static std::string interfaceAddressText();
    // SHA-1 of "IPHONE", the address text and the model.
    static os::Bytes getMACBasedUID();
    // SHA-1 of the address text.
    static os::Bytes getMACUID();
    // The identifier kept on the pasteboard, and the status of what was
    // found there: 1 nothing, 2 intact, 3 checksum wrong, 4 wrong length
    // (for 1, 3 and 4 a new identifier is stored).
    static std::string getCFUUIDBasedUIDAndStatus(int32_t& status);
    static std::string generateCFUUID();
    static std::string generateCFUUIDBasedUID();
    static std::string getCFUUIDBasedUIDWithChecksum(std::string_view identifier);
    static uint32_t generateCFUUIDBasedUIDChecksum(std::string_view identifier);
    static os::Bytes hashData(std::string_view bytes);
    static std::string hashDataToHexString(const uint8_t* bytes, size_t count);
    static std::string tallyIDsList();

    // ---- Sending (TallySession_sending.cpp) ----

    // What one send carries and how.
    struct SendOptions {
        bool withTimeout = false; // 5 s and the answer not applied; else 20 s
        bool useWebView = false;
        TallyAdKinds adKinds;
        // The current session's record, sent after the saved ones.
        std::optional<os::Bytes> currentRecord;
        TallyReportHeader header;
    };
    // The start-up send: the saved sessions, the ad kinds switched on; the
    // answer applied. Runs on the calling thread (the agent starts it on a
    // thread of its own).
    static void sendSessionsToServerForAppCircle(const TallyReportHeader& header);
    // The pause send: saved sessions and the current session's record
    // (encoded by the caller), 5 s; then ends the background task.
    static void sendSessionsToServerForSessionPause(const TallyReportHeader& header, os::Bytes currentRecord);
    // The end-of-session send: saved sessions and the current session, 5 s,
    // on the calling thread.
    static void sendSessionsToServerForEndOfSession();
    static void sendSessionsToServerForAdditionalInfo();
    // One send under the network lock; skipped at once when another send
    // holds it. Answers whether it ran.
    static bool sendSessionsToServer(const SendOptions& options);
    // Walks the ad blocks of an accepted answer, handing each to the parser
    // of its kind; stops at an unknown tag, fewer than 2 bytes, a parser
    // that is missing, does not advance or answers outside the body.
    static void parseAdBlocks(const os::Bytes& body, TallyAdKinds adKinds);

    // Runs `body` on a new thread that waitForDetachedSends waits for.
    static void detachSendThread(std::function<void()> body, std::string name);
    // Waits until every thread started by detachSendThread ended (tests and
    // the end of the process).
    static void waitForDetachedSends();

    // ---- Ad-state callbacks (TallySession_adStateCallbacks.cpp) ----

    static constexpr size_t MaxAdStateCallbacks = 100;
    static constexpr int64_t MaxAdStateAttempts = 5;
    static constexpr size_t AdStateBatchSize = 5;

    // The saved callbacks ({"url", "attempts"}), loaded from their file on first use.
    static std::vector<os::Dictionary> savedAdStateCallbacks();
    static bool setSavedAdStateCallbacks(const std::vector<os::Dictionary>& callbacks);
    static void addToSavedAdStateCallbacks(os::Dictionary callback);
    static void removeOldAdStateCallbacksIfNecessary(std::vector<os::Dictionary>& callbacks);
    static void removeAdStateCallbackIfExists(const os::Dictionary& callback);
    // Requests the URL on a thread of its own; a failure is saved for retries.
    static void asyncNotifyAdStateCompleted(std::string url);
    static void sendAdStateCompleted(const os::Dictionary& callback);
    static void sendAdStateCompleted(const os::Dictionary& callback, bool saveData);
    // Retries the first five saved callbacks.
    static void sendSavedAdStateCallbacks();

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
