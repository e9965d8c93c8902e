#pragma once

// Process-wide values of TallySession shared by its topic files.

#include "clients/analytics/TallySession.h"

#include <mutex>

namespace tally {

struct SessionClassState {
    // Guards classApiKey and currentSession.
    std::mutex mutex;
    std::string classApiKey;
    std::shared_ptr<TallySession> currentSession;

    // The date of the last page view counted, for every session of the process.
    std::mutex pageViewMutex;
    std::optional<os::Date> lastPageViewDate;
};

SessionClassState& sessionState();

}
