#pragma once

// Process-wide values of TallySession shared by its topic files.

#include "clients/analytics/TallySession.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <span>

namespace tally {

struct SessionClassState {
    // Guards classApiKey and currentSession.
    std::mutex mutex;
    std::string classApiKey;
    std::shared_ptr<TallySession> currentSession;

    // The date of the last page view counted, for every session of the process.
    std::mutex pageViewMutex;
    std::optional<os::Date> lastPageViewDate;

    std::atomic<int32_t> maxSessions = TallySession::DefaultMaxSessions;
    // Guards every read-change-write of the saved-session list, so that a
    // session stored while a send runs is never lost.
    std::mutex savedListMutex;
    // Lets one send run at a time; taken without waiting.
    std::mutex networkLock;

    // App-circle, video, app-spot, re-engagement.
    std::array<std::atomic<TallyAdParser*>, 4> adParsers{};

    // The saved ad-state callbacks, loaded on first use.
    std::mutex callbacksMutex;
    bool callbacksLoaded = false;
    std::vector<os::Dictionary> callbacks;

    // Threads started by detachSendThread.
    std::mutex sendsMutex;
    std::condition_variable sendsEnded;
    int runningSends = 0;
};

SessionClassState& sessionState();

// The leading bytes of a session's record (TallySession::data) that name the
// session: the format version, the application version and the start time.
// Empty for a record too short to hold them.
std::span<const uint8_t> recordIdentity(const os::Bytes& record);
// Where `records` holds a record of the session `record` belongs to, or
// records.end().
std::vector<os::Bytes>::iterator findSession(std::vector<os::Bytes>& records, const os::Bytes& record);

enum AdParserSlot { AppCircleParser = 0, VideoParser = 1, AppSpotParser = 2, ReEngageParser = 3 };

}
