#pragma once

#include "os/core/FileDescriptorSource.h"

#include <functional>
#include <memory>
#include <vector>

namespace os {

// Runs GLib's default main context (where GTK and the web engine deliver
// their events) from the main thread's run loop, without polling: the
// descriptors the context waits on become run-loop sources, its next
// time-out a timer (a timerfd, since GLib counts in real monotonic time, also
// while a test's clock is virtual), and whenever one of them is ready the
// context runs one iteration and says again what it waits for. GLib sources
// added from other threads wake the context's own descriptor, so they are
// seen at once; code on the main thread that adds sources outside a GLib
// callback calls wakeUp().
//
// The driver polls for the context itself, so that what it found ready is
// looked at before GLib hands it to its sources: launches of the web
// engine's processes that failed are stopped there (web_process_launch.h),
// where the engine would end the program.
//
// Main thread only. The driver owns the default context for the process
// (g_main_context_acquire) from its first use on.
class GLibContextDriver {
public:
    // The process's driver, started on first use.
    static GLibContextDriver& shared();

    // Called (after the iteration that found them) with the number of the
    // engine's process launches that failed.
    void setOnFailedLaunches(std::function<void(int count)> handler) { m_onFailedLaunches = std::move(handler); }

    // Makes the run loop give the context an iteration soon.
    void wakeUp();

    // Runs the GLib context alone (nothing else of the run loop) until
    // `done()` answers true or `seconds` of real time passed; answers
    // whether `done()` was met. For waits that must answer before returning
    // (a script's result); the GLib callbacks that come due meanwhile run.
    bool runGLibUntil(const std::function<bool()>& done, double seconds);

    GLibContextDriver(const GLibContextDriver&) = delete;
    GLibContextDriver& operator=(const GLibContextDriver&) = delete;

private:
    struct Watched {
        int fd;
        short events;
        std::shared_ptr<FileDescriptorSource> source;
    };

    GLibContextDriver();
    // One iteration of the context (what is ready now), then the wait set up anew.
    void iterate();
    // Runs what is ready within `timeoutMilliseconds` (0: now; -1: waits
    // until something is).
    void runOnce(int timeoutMilliseconds);
    // Asks the context what it waits for and mirrors that in the run loop.
    void prepareWait();
    void watch(int fd, short events);
    void armTimer(int timeoutMilliseconds);

    std::vector<Watched> m_watched;
    int m_timerFd = -1;
    std::shared_ptr<FileDescriptorSource> m_timerSource;
    bool m_iterating = false;
    std::function<void(int)> m_onFailedLaunches;
};

} // namespace os
