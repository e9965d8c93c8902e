#pragma once

#include <memory>

namespace os {

// Work that another thread does for the main thread and hands back to it
// (a face being detected or made, a face being loaded). A thread that starts
// such work holds a PendingWork until the work has ended and its result is
// queued for the main thread; whoever drives the application (tests,
// `vesperine --script`) can then wait until no such work is left instead of
// guessing how long it takes. Safe from any thread.
class PendingWork {
public:
    PendingWork();
    ~PendingWork();
    PendingWork(const PendingWork&) = delete;
    PendingWork& operator=(const PendingWork&) = delete;

    // How many PendingWork objects exist now.
    static int count();
};

// A PendingWork to capture in the work's thread function (which must be
// copyable); the work ends when the last copy goes.
inline std::shared_ptr<PendingWork> beginPendingWork()
{
    return std::make_shared<PendingWork>();
}

}
