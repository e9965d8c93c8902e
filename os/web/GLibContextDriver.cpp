/*
 * Splits GLib's cycle of prepare, query, poll, check and dispatch between two methods. runOnce
 * goes through the whole cycle, while prepareWait stops after the query and turns the answer into
 * run-loop sources and a timer setting. When one of those fires, iterate calls runOnce and then
 * prepareWait, because dispatching can change what the context waits for. runGLibUntil repeats
 * runOnce alone, so the mirrored wait is stale until the wake-up at its end brings on an iterate.
 */
#include "os/web/GLibContextDriver.h"

#include "os/core/RunLoop.h"
#include "os/core/assertion.h"
#include "os/web/web_process_launch.h"

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sys/timerfd.h>
#include <unistd.h>

namespace os {

namespace {

// Error and hang-up conditions are not translated, since poll() reports them unasked.
short pollEvents(gushort glibEvents)
{
    short events = 0;
    if (glibEvents & G_IO_IN)
        events |= POLLIN;
    if (glibEvents & G_IO_PRI)
        events |= POLLPRI;
    if (glibEvents & G_IO_OUT)
        events |= POLLOUT;
    return events;
}

RunLoop::Modes commonModes()
{
    return {std::string(RunLoop::CommonModes)};
}

} // namespace

GLibContextDriver& GLibContextDriver::shared()
{
    // Lives as long as the process: GLib callbacks may come until the end.
    static GLibContextDriver* driver = new GLibContextDriver;
    return *driver;
}

GLibContextDriver::GLibContextDriver()
{
    OS_ASSERT(RunLoop::main()->isCurrent());
    // GLib wants the calling thread to own the context for the prepare, query and check calls made
    // below.
    g_main_context_acquire(g_main_context_default());
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    m_timerSource = FileDescriptorSource::create(m_timerFd, POLLIN, [this](short) {
        uint64_t expirations;
        // Reading resets the expiry count; left unread, the descriptor would stay readable and
        // fire again and again. It is non-blocking, so a read that finds nothing returns at once.
        ssize_t drained = ::read(m_timerFd, &expirations, sizeof expirations);
        (void)drained;
        iterate();
    });
    RunLoop::main()->addSource(m_timerSource, commonModes());
    // Picks up the GLib sources attached before the driver existed.
    prepareWait();
}

void GLibContextDriver::wakeUp()
{
    g_main_context_wakeup(g_main_context_default());
}

void GLibContextDriver::iterate()
{
    runOnce(0);
    prepareWait();
}

void GLibContextDriver::runOnce(int timeoutMilliseconds)
{
    GMainContext* context = g_main_context_default();
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    gint timeout = -1;
    std::vector<GPollFD> fds(8);
    for (;;) {
        // The query returns how many descriptors it needs, even when the array is too small. With
        // 11 descriptors the first call returns 11, the array grows from 8 to 11, and the second
        // call fits; with 3 it shrinks to 3 and the loop ends.
        gint count = g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size()));
        bool fits = count <= static_cast<gint>(fds.size());
        fds.resize(static_cast<size_t>(count));
        if (fits)
            break;
    }
    // The shorter wait wins, and a negative one means no limit: GLib's 500 with a caller's 0 gives
    // 0, while a caller's -1 leaves GLib's 500.
    if (timeoutMilliseconds >= 0 && (timeout < 0 || timeout > timeoutMilliseconds))
        timeout = timeoutMilliseconds;
    g_poll(fds.data(), static_cast<guint>(fds.size()), timeout);
    const int failed = stopFailedLaunches(fds);
    if (g_main_context_check(context, priority, fds.data(), static_cast<gint>(fds.size())))
        g_main_context_dispatch(context);
    if (failed > 0 && m_onFailedLaunches)
        m_onFailedLaunches(failed);
}

void GLibContextDriver::prepareWait()
{
    GMainContext* context = g_main_context_default();
    gint priority = 0;
    const bool ready = g_main_context_prepare(context, &priority);
    gint timeout = -1;
    std::vector<GPollFD> fds(8);
    for (;;) {
        gint count = g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size()));
        if (count <= static_cast<gint>(fds.size())) {
            fds.resize(static_cast<size_t>(count));
            break;
        }
        fds.resize(static_cast<size_t>(count));
    }

    // One source per descriptor, watching what every GLib source wants of it.
    std::vector<std::pair<int, short>> wanted;
    for (const GPollFD& fd : fds) {
        auto found = std::find_if(wanted.begin(), wanted.end(), [&](auto& entry) { return entry.first == fd.fd; });
        if (found == wanted.end())
            wanted.emplace_back(fd.fd, pollEvents(fd.events));
        else
            found->second = static_cast<short>(found->second | pollEvents(fd.events));
    }
    // An entry whose events changed is dropped too, and watch() below creates it anew. The source
    // removed here may be the one whose callback is running this iteration.
    std::erase_if(m_watched, [&](Watched& watched) {
        bool keep = std::any_of(wanted.begin(), wanted.end(),
            [&](auto& entry) { return entry.first == watched.fd && entry.second == watched.events; });
        if (!keep) {
            watched.source->invalidate();
            RunLoop::main()->removeSource(watched.source);
        }
        return !keep;
    });
    for (auto& [fd, events] : wanted)
        watch(fd, events);
    // A source that is ready already needs no descriptor to fire, so the timer brings the next
    // iteration at once.
    armTimer(ready ? 0 : timeout);
}

void GLibContextDriver::watch(int fd, short events)
{
    // Comparing the descriptor alone is enough, as prepareWait has already removed entries with
    // other events.
    bool known = std::any_of(m_watched.begin(), m_watched.end(), [&](auto& watched) { return watched.fd == fd; });
    if (known)
        return;
    auto source = FileDescriptorSource::create(fd, events, [this](short) { iterate(); });
    m_watched.push_back({fd, events, source});
    RunLoop::main()->addSource(source, commonModes());
}

void GLibContextDriver::armTimer(int timeoutMilliseconds)
{
    // The interval stays zero, so the timer fires once per arming. A negative time-out leaves the
    // value zero as well, which disarms it.
    itimerspec spec{};
    if (timeoutMilliseconds == 0) {
        spec.it_value.tv_nsec = 1; // at once; zero would disarm
    } else if (timeoutMilliseconds > 0) {
        spec.it_value.tv_sec = timeoutMilliseconds / 1000;
        // 2500 ms becomes 2 s and 500,000,000 ns.
        spec.it_value.tv_nsec = static_cast<long>(timeoutMilliseconds % 1000) * 1'000'000;
    }
    timerfd_settime(m_timerFd, 0, &spec, nullptr);
}

bool GLibContextDriver::runGLibUntil(const std::function<bool()>& done, double seconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Asked before the first iteration, so a condition already met runs no GLib callbacks, even
    // with zero seconds.
    bool met = done();
    for (Clock::time_point now = Clock::now(); !met && now < deadline; now = Clock::now()) {
        // Rounded up, so that a remaining 0.3 ms waits 1 ms; rounded down it would be 0 and the
        // loop would spin until the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        // One wait is capped at a day to fit an int; the loop goes on if time is left.
        runOnce(static_cast<int>(std::min<decltype(left)>(left, 86'400'000)));
        met = done();
    }
    // What the run loop waits for was set up before these iterations.
    wakeUp();
    return met;
}

} // namespace os
