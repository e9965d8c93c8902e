#pragma once

#include "os/core/Date.h"
#include "os/core/Value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TallySession;

// The analytics client's files: where they live and their names, the list
// of saved session records waiting for a report, the current session's
// archive, the marker that a report was accepted and the time of first use.
// File names carry the hash of the API key the current session was created
// with (TallyCurrentSession::classApiKey) and the agent version.
//
// Threads: any. Every read-change-write of the saved list runs under one
// process-wide lock, so that a session stored while a send runs is never
// lost; the maximum is atomic.
class TallyStoredFiles {
public:
    static constexpr int32_t DefaultMaxSessions = 50;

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
    // savedSessions() read under the saved list's lock: no store changes
    // the list while it is read.
    static std::vector<os::Bytes> lockedSavedSessions();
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

    // Writes a session's archive as the current-session file; whether it was written.
    static bool writeCurrentSessionArchive(const os::Value& archive);
    // The session a current-session file holds; null when none is there or
    // it cannot be decoded.
    static std::shared_ptr<TallySession> readCurrentSessionFile();
    static bool sentSession();
    static void setSentSession();
    // The time of first use: read from its file, or the current session's
    // start (else now) written there the first time.
    static os::Date initialTimestamp(std::optional<os::Date> currentSessionStart);

    // Forgets the maximum set by setMaxSessions (a new process, for tests).
    static void resetProcessState();
};
