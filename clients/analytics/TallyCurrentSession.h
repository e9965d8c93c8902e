#pragma once

#include "os/core/Date.h"

#include <memory>
#include <string>

class TallySession;

// The process's one current analytics session, the API key the file names
// are derived from, and the time of the last page view counted by any
// session.
//
// Threads: any; the key and the current session are read and replaced under
// one lock, the page-view time under another.
class TallyCurrentSession {
public:
    // Makes a new current session for `apiKey`, after storing a session an
    // earlier run left in the current-session file (marked crashed).
    static std::shared_ptr<TallySession> createActiveTallySession(std::string apiKey);
    static std::shared_ptr<TallySession> currentSession();
    // The session replaced is released outside the lock.
    static void setCurrentSession(std::shared_ptr<TallySession> session);
    // The key last given to createActiveTallySession; empty before.
    static std::string classApiKey();

    // Whether a page view at `now` counts: the last one counted (of any
    // session of the process) was more than 0.3 s before, in whole
    // microseconds. A counted view becomes the last one.
    static bool countPageView(os::Date now);

    // Forgets the key, the current session and the last page view (a new process, for tests).
    static void resetProcessState();
};
