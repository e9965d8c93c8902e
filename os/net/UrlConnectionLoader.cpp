/*
 * Drives libcurl transfers from a thread's run loop. libcurl says through socketCallback and
 * timerCallback which sockets and what timeout it waits for, and these become file-descriptor
 * sources and a timerfd source of the loop. When one fires, socketAction lets libcurl work;
 * afterAction then collects the ended transfers and has the noted connections deliver their
 * events. Delivery waits until libcurl's call has returned, because libcurl refuses multi calls
 * made from inside its callbacks. Nothing here is locked, so a loader has to stay on the thread it
 * was made on.
 */
#include "os/net/UrlConnectionLoader.h"

#include "os/net/UrlConnectionTransfer.h"
#include "os/net/curl_support.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace os {

UrlConnection::Loader::Loader(std::shared_ptr<RunLoop> loop, RunLoop::Modes modes)
    : m_loop(std::move(loop))
    , m_modes(std::move(modes))
{
}

std::shared_ptr<UrlConnection::Loader> UrlConnection::Loader::make(const RunLoop::Modes& modes)
{
    auto loader = std::shared_ptr<Loader>(new Loader(RunLoop::current(), modes));
    // A separate step after construction: setUp calls shared_from_this, which works only once a
    // shared_ptr owns the loader.
    loader->setUp();
    return loader;
}

std::shared_ptr<UrlConnection::Loader> UrlConnection::Loader::shared(const RunLoop::Modes& modes)
{
    thread_local std::vector<std::shared_ptr<Loader>> loaders;
    for (auto& loader : loaders) {
        if (loader->m_modes == modes)
            return loader;
    }
    loaders.push_back(make(modes));
    // setTimer queues performs on the loop only for a loader with this mark, since its modes can
    // be expected to run again.
    loaders.back()->m_lasting = true;
    return loaders.back();
}

void UrlConnection::Loader::setUp()
{
    net_detail::initializeCurl();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &Loader::socketCallback);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &Loader::timerCallback);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);

    // libcurl's own timeouts run on real time whatever the process clock
    // says; the load's idle time-out is the connection's run-loop timer.
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    // The source's handler holds the loader weakly; a strong reference would form a cycle through
    // m_timerSource and the destructor would never run.
    std::weak_ptr<Loader> weak = shared_from_this();
    m_timerSource = FileDescriptorSource::create(m_timerFd, POLLIN, [weak](short) {
        if (auto loader = weak.lock())
            loader->timerFired();
    });
    m_loop->addSource(m_timerSource, m_modes);
}

UrlConnection::Loader::~Loader()
{
    // The sources leave the loop before the descriptors are closed, or the loop could poll a
    // number the system has meanwhile given to another file.
    for (auto& [fd, source] : m_sockets) {
        source->invalidate();
        m_loop->removeSource(source);
    }
    if (m_timerSource) {
        m_timerSource->invalidate();
        m_loop->removeSource(m_timerSource);
    }
    if (m_multi)
        curl_multi_cleanup(m_multi);
    if (m_timerFd >= 0)
        close(m_timerFd);
}

bool UrlConnection::Loader::add(UrlConnection&, Transfer& transfer)
{
    // Sends nothing yet: libcurl answers by asking for its timer, and the transfer begins when
    // that timeout is acted on.
    return curl_multi_add_handle(m_multi, transfer.easy) == CURLM_OK;
}

void UrlConnection::Loader::remove(Transfer& transfer)
{
    curl_multi_remove_handle(m_multi, transfer.easy);
}

void UrlConnection::Loader::dropActive(UrlConnection* connection)
{
    std::erase_if(m_active, [&](auto& active) { return active.get() == connection; });
}

int UrlConnection::Loader::socketCallback(CURL*, curl_socket_t fd, int what, void* loader, void*)
{
    static_cast<Loader*>(loader)->watchSocket(fd, what);
    return 0;
}

int UrlConnection::Loader::timerCallback(CURLM*, long timeoutMs, void* loader)
{
    static_cast<Loader*>(loader)->setTimer(timeoutMs);
    return 0;
}

namespace {

int64_t monotonicNanoseconds()
{
    // Must be the clock m_timerFd was created with, because setTimer arms it with an absolute
    // time.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}

// libcurl asks for its timer several times per request; setting a timerfd
// is a costly system call, so the timer is only moved when it must fire
// earlier. A fire that comes too early (or after libcurl no longer wanted
// one) just lets libcurl look at its timeouts and ask again.
void UrlConnection::Loader::setTimer(long timeoutMs)
{
    if (timeoutMs < 0)
        return;
    if (timeoutMs == 0 && (m_inAction || m_lasting)) {
        // At once: after the action under way, or on the loop's next pass
        // (a new request); a perform costs less than moving the timerfd. A
        // loader of one synchronous load uses the timerfd: its private mode
        // never runs again, and a perform queued for it would stay queued.
        if (m_inAction) {
            // libcurl is still on the stack here, so only a flag is set; the loop in socketAction
            // acts on it.
            m_timeoutDue = true;
        } else if (!m_timeoutPerformQueued) {
            m_timeoutPerformQueued = true;
            std::weak_ptr<Loader> weak = shared_from_this();
            m_loop->perform(
                [weak] {
                    if (auto loader = weak.lock()) {
                        // Cleared before the action, because a delivery in afterAction may start a
                        // request that needs a perform of its own.
                        loader->m_timeoutPerformQueued = false;
                        loader->socketAction(CURL_SOCKET_TIMEOUT, 0);
                        loader->afterAction();
                    }
                },
                m_modes);
        }
        return;
    }
    int64_t now = monotonicNanoseconds();
    // At least one nanosecond, so a timeout of 0 still gives a deadline after now.
    int64_t deadline = now + std::max<int64_t>(timeoutMs * 1000000LL, 1);
    // With the timer armed 200 ms ahead, a request for 1000 ms changes nothing and one for 50 ms
    // moves it. An armed deadline already past does not count, and the timer is set anew.
    if (m_armedDeadline && *m_armedDeadline > now && *m_armedDeadline <= deadline)
        return;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(deadline / 1000000000LL);
    spec.it_value.tv_nsec = static_cast<long>(deadline % 1000000000LL);
    timerfd_settime(m_timerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
    m_armedDeadline = deadline;
}

void UrlConnection::Loader::socketAction(int fd, int flags)
{
    int running = 0;
    m_inAction = true;
    curl_multi_socket_action(m_multi, fd, flags, &running);
    // "Time out at once" asked for during the action.
    while (m_timeoutDue) {
        // Reset before the call, so that a further request made during it runs the loop once more.
        m_timeoutDue = false;
        curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    }
    m_inAction = false;
}

void UrlConnection::Loader::watchSocket(int fd, int what)
{
    auto it = m_sockets.find(fd);
    // libcurl is about to give up this socket. Its source must go now, since a new connection may
    // soon get the same number and needs a fresh entry.
    if (what == CURL_POLL_REMOVE) {
        if (it != m_sockets.end()) {
            it->second->invalidate();
            m_loop->removeSource(it->second);
            m_sockets.erase(it);
        }
        return;
    }
    // CURL_POLL_INOUT has both bits, so it becomes POLLIN | POLLOUT.
    short events = static_cast<short>(((what & CURL_POLL_IN) ? POLLIN : 0) | ((what & CURL_POLL_OUT) ? POLLOUT : 0));
    if (it != m_sockets.end()) {
        if (it->second->events() != events)
            it->second->setEvents(events);
        return;
    }
    std::weak_ptr<Loader> weak = shared_from_this();
    auto source = FileDescriptorSource::create(fd, events, [weak, fd](short revents) {
        if (auto loader = weak.lock())
            loader->socketReady(fd, revents);
    });
    m_sockets.emplace(fd, source);
    m_loop->addSource(source, m_modes);
}

void UrlConnection::Loader::socketReady(int fd, short revents)
{
    auto self = shared_from_this();
    // Hang-ups and errors are passed on as CURL_CSELECT_ERR, so libcurl finds the failure itself
    // and ends the transfer: POLLIN | POLLHUP gives IN and ERR together.
    int flags = ((revents & POLLIN) ? CURL_CSELECT_IN : 0) | ((revents & POLLOUT) ? CURL_CSELECT_OUT : 0) |
        ((revents & (POLLERR | POLLHUP | POLLNVAL)) ? CURL_CSELECT_ERR : 0);
    socketAction(fd, flags);
    afterAction();
}

void UrlConnection::Loader::timerFired()
{
    auto self = shared_from_this();
    uint64_t expirations = 0;
    // Takes the expiration count out; otherwise the descriptor stays readable and the loop would
    // fire the source again and again.
    ssize_t drained = ::read(m_timerFd, &expirations, sizeof expirations);
    (void)drained;
    m_armedDeadline = std::nullopt;
    socketAction(CURL_SOCKET_TIMEOUT, 0);
    afterAction();
}

void UrlConnection::Loader::afterAction()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = nullptr;
        // The pointer Transfer::prepare stored in the handle. finish only records the result and
        // notes the connection, so no delegate runs while messages are being read.
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        if (transfer)
            transfer->finish(Transfer::Done{message->data.result, transfer->errorBuffer});
    }
    while (!m_pending.empty()) {
        // Moved out first, because a delivery may note connections again and so grow m_pending;
        // the outer loop goes on until none is left. The moved list also keeps each connection
        // alive during its deliverEvents.
        auto pending = std::move(m_pending);
        for (auto& connection : pending)
            connection->deliverEvents();
    }
}

}
