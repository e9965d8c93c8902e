/*
 * Carries a signal from its handler to a callback through a pipe watched by the main run loop. The
 * handler can reach nothing but the file-level variables, so these mirror the one live object and
 * are set before the handlers go in.
 */
#include "os/ui/TerminationSignals.h"

#include "os/core/RunLoop.h"
#include "os/core/assertion.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace os {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

int s_writeEnd = -1;
volatile sig_atomic_t s_received = 0;
// Parallel to kSignals: entry i keeps the action replaced for signal i, so the sizes must match.
struct sigaction s_previous[2];

// Runs on whichever thread the kernel picked: only async-signal-safe calls.
void handleSignal(int number)
{
    // The handler may interrupt code about to read errno, so both ways out restore it.
    const int savedErrno = errno;
    if (s_received) {
        // The second one: the default action, once this handler returns.
        struct sigaction fallback { };
        fallback.sa_handler = SIG_DFL;
        sigaction(number, &fallback, nullptr);
        raise(number);
        errno = savedErrno;
        return;
    }
    s_received = 1;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = write(s_writeEnd, &byte, 1);
    errno = savedErrno;
}

} // namespace

std::unique_ptr<TerminationSignals> TerminationSignals::install(Callback onSignal)
{
    OS_ASSERT(s_writeEnd < 0);
    int ends[2];
    // Non-blocking, so that the write in the handler can't hang; close-on-exec keeps the pipe out
    // of programs started from here.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    return std::unique_ptr<TerminationSignals>(new TerminationSignals(ends[0], ends[1], std::move(onSignal)));
}

TerminationSignals::TerminationSignals(int readEnd, int writeEnd, Callback onSignal)
    : m_readEnd(readEnd)
    , m_writeEnd(writeEnd)
    , m_onSignal(std::move(onSignal))
{
    s_writeEnd = m_writeEnd;
    s_received = 0;
    m_source = FileDescriptorSource::create(m_readEnd, POLLIN, [this](short) { readPipe(); });
    RunLoop::main()->addSource(m_source, {std::string(RunLoop::CommonModes)});

    struct sigaction action { };
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &action, &s_previous[i]);
}

TerminationSignals::~TerminationSignals()
{
    // The old handlers return before the pipe closes, so that a later signal isn't written to a
    // closed descriptor.
    for (size_t i = 0; i < std::size(kSignals); ++i)
        sigaction(kSignals[i], &s_previous[i], nullptr);
    RunLoop::main()->removeSource(m_source);
    s_writeEnd = -1;
    close(m_readEnd);
    close(m_writeEnd);
}

void TerminationSignals::readPipe()
{
    unsigned char byte = 0;
    if (read(m_readEnd, &byte, 1) != 1)
        return;
    m_onSignal(byte);
}

} // namespace os
