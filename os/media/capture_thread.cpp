/*
 * Runs a loop on its own thread and stops it with two signals: an atomic flag the loop can check
 * and an eventfd that wakes a poll. The flag is set before the eventfd is written, so a woken loop
 * sees it.
 */
#include "os/media/capture_thread.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace os {

CaptureThread::CaptureThread()
    : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CaptureThread::~CaptureThread()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
    if (m_wake >= 0)
        close(m_wake);
}

void CaptureThread::start(std::function<void()> loop)
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
    uint64_t drained = 0;
    // Empties the eventfd, or a wake left from an earlier stop would end the new loop's first wait
    // at once.
    while (m_wake >= 0 && read(m_wake, &drained, sizeof drained) > 0) { }
    m_stopRequested = false;
    m_running = true;
    m_thread = std::thread([this, loop = std::move(loop)] {
        loop();
        m_running = false;
    });
}

void CaptureThread::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopRequested = true;
    const uint64_t one = 1;
    if (m_wake >= 0 && write(m_wake, &one, sizeof one) < 0 && errno != EAGAIN) { }
    // A thread cannot join itself; a stop from the loop leaves the join to a later call or the
    // destructor.
    if (!onCaptureThread())
        m_thread.join();
}

bool CaptureThread::sleepFor(double seconds) const
{
    if (m_stopRequested)
        return true;
    pollfd wake{m_wake, POLLIN, 0};
    // Rounds up, so 0.0004 s waits 1 ms instead of not at all.
    const int milliseconds = seconds > 0 ? static_cast<int>(std::ceil(seconds * 1000)) : 0;
    while (poll(&wake, 1, milliseconds) < 0 && errno == EINTR) { }
    return m_stopRequested;
}

}
