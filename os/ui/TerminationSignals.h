#pragma once

#include "os/core/FileDescriptorSource.h"

#include <functional>
#include <memory>

namespace os {

// SIGINT (Ctrl+C in the terminal) and SIGTERM (the desktop or `kill`
// ending the program) turned into a call on the main run loop, so that the
// application ends as its own quit does, with its state saved.
//
// The handler only writes the signal's number into a pipe that the main run
// loop watches (in its common modes), which wakes a loop asleep with nothing
// else to do. A second of these signals before the process has ended takes
// the signal's default action at once: the process ends.
//
// One object at a time; it restores the handlers it replaced when it goes.
class TerminationSignals {
public:
    using Callback = std::function<void(int signalNumber)>;

    // Installs the handlers; `onSignal` is called on the main run loop's
    // thread with SIGINT or SIGTERM. Null when the pipe cannot be made.
    static std::unique_ptr<TerminationSignals> install(Callback onSignal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // The exit status of a process ended by `signalNumber` through its own
    // quit: 128 plus the number, as shells report it (130 for SIGINT).
    static int exitStatusFor(int signalNumber) { return 128 + signalNumber; }

private:
    TerminationSignals(int readEnd, int writeEnd, Callback onSignal);
    void readPipe();

    int m_readEnd;
    int m_writeEnd;
    Callback m_onSignal;
    std::shared_ptr<FileDescriptorSource> m_source;
};

} // namespace os
