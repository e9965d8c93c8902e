#pragma once

#include "clients/analytics/TallyLocation.h"
#include "clients/analytics/TallyReportSwitches.h"
#include "clients/analytics/TallySessionRecords.h"
#include "clients/analytics/TallySessionTimes.h"
#include "clients/analytics/TallyUserProfile.h"
#include "os/core/Value.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

// Where a session comes from: the analytics key, the application version
// reported with it, and the device's locale and time zone at its creation.
struct TallySessionOrigin {
    std::string apiKey;
    std::string appVersion;
    std::string locale;
    std::string timeZone;
};

// One analytics session: when it started, paused and ended
// (TallySessionTimes), where the device was (TallyLocation), who the user is
// (TallyUserProfile), and the events, errors and ad impressions recorded
// during it (TallySessionRecords). One session is current
// (TallyCurrentSession); it archives itself (saveToDisk) after every change
// that matters, so it survives the process, and it becomes a session record
// of the binary report (data()).
//
// The client's stored files (TallyStoredFiles), the device identifiers
// (TallyDeviceIdentifiers), the report (TallyReportEncoder), its sending
// (TallyReportSender), the ad-state callbacks (TallyAdStateCallbacks) and
// the agent's facts (TallyAgentFacts) are classes of their own; the
// session's life (pause, resume, end) is in TallySession_lifecycle.cpp.
//
// Threads: a session is used on the thread of the agent's caller (the main
// thread); senders on other threads get their session records as bytes and
// touch only internetAvailable, which is atomic.
class TallySession {
public:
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
    const TallySessionOrigin& origin() const { return m_origin; }
    TallySessionTimes& times() { return m_times; }
    const TallySessionTimes& times() const { return m_times; }
    const TallyLocation& location() const { return m_location; }
    // Sets the location (TallyLocation::set); archives the session.
    void setLatitude(double latitude, double longitude, float horizontalAccuracy, float verticalAccuracy);
    TallyUserProfile& user() { return m_user; }
    const TallyUserProfile& user() const { return m_user; }
    // Errors and impressions recorded here archive the session.
    TallySessionRecords& records() { return m_records; }
    const TallySessionRecords& records() const { return m_records; }
    TallyReportSwitches& reportSwitches() { return m_reportSwitches; }
    const TallyReportSwitches& reportSwitches() const { return m_reportSwitches; }

    bool crashed() const { return m_crashed; }
    void setCrashed(bool crashed) { m_crashed = crashed; }
    int32_t pageViewCount() const { return m_pageViewCount; }
    // Counts a page view unless the last one (of any session of the
    // process) was counted 0.3 s ago or less.
    void maybeIncrementPageView();
    bool internetAvailable() const { return m_internetAvailable; }
    void setInternetAvailable(bool available) { m_internetAvailable = available; }

    // The session's record for the report (TallyReportEncoder::sessionRecord).
    os::Bytes data() const;
    // Archives the session as the current-session file; whether it was written.
    bool saveToDisk();

    // ---- Lifecycle (TallySession_lifecycle.cpp) ----

    void pauseSession();
    void resumeSession();
    // Stores the session: its record joins the saved list, then (only when
    // the list was written) the current-session file is removed; no session
    // is current afterwards.
    void saveSession();
    void endSession();
    void endSessionAndSend(bool send, bool removeCurrentSession);

private:
    TallySession();

    int32_t m_serializationVersion = 0;
    TallySessionOrigin m_origin;
    TallySessionTimes m_times;
    TallyLocation m_location;
    TallyUserProfile m_user;
    TallySessionRecords m_records;
    TallyReportSwitches m_reportSwitches;
    bool m_crashed = false;
    int32_t m_pageViewCount = 0;
    std::atomic<bool> m_internetAvailable = true;
};
