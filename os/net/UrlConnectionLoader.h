#pragma once

// The multi loop of UrlConnection on the run loop, private to it.

#include "os/core/FileDescriptorSource.h"
#include "os/net/UrlConnection.h"

#include <curl/curl.h>
#include <unordered_map>
#include <vector>

namespace os {

// The libcurl multi handle of one thread's run loop for one set of modes:
// its sockets are file-descriptor sources of the loop, its timer a timerfd
// source, so connections progress whenever the loop runs in those modes.
class UrlConnection::Loader : public std::enable_shared_from_this<UrlConnection::Loader> {
public:
    // The loader of the calling thread for `modes`, kept for the thread's
    // life (its connection cache serves later requests).
    static std::shared_ptr<Loader> shared(const RunLoop::Modes& modes);
    static std::shared_ptr<Loader> make(const RunLoop::Modes& modes);
    ~Loader();

    bool add(UrlConnection& connection, Transfer& transfer);
    void remove(Transfer& transfer);
    void keepActive(std::shared_ptr<UrlConnection> connection) { m_active.push_back(std::move(connection)); }
    void dropActive(UrlConnection* connection);
    void notePending(UrlConnection* connection) { m_pending.push_back(connection->shared_from_this()); }
    const RunLoop::Modes& modes() const { return m_modes; }
    const std::shared_ptr<RunLoop>& runLoop() const { return m_loop; }

private:
    Loader(std::shared_ptr<RunLoop> loop, RunLoop::Modes modes);
    void setUp();
    static int socketCallback(CURL* easy, curl_socket_t fd, int what, void* loader, void* socketData);
    static int timerCallback(CURLM* multi, long timeoutMs, void* loader);
    void setTimer(long timeoutMs);
    void socketAction(int fd, int flags);
    void watchSocket(int fd, int what);
    void socketReady(int fd, short revents);
    void timerFired();
    void afterAction();

    std::shared_ptr<RunLoop> m_loop;
    RunLoop::Modes m_modes;
    CURLM* m_multi = nullptr;
    int m_timerFd = -1;
    std::optional<int64_t> m_armedDeadline; // CLOCK_MONOTONIC nanoseconds
    bool m_inAction = false;
    bool m_timeoutDue = false;
    bool m_timeoutPerformQueued = false;
    bool m_lasting = false; // kept for the thread's life
    std::shared_ptr<FileDescriptorSource> m_timerSource;
    std::unordered_map<int, std::shared_ptr<FileDescriptorSource>> m_sockets;
    std::vector<std::shared_ptr<UrlConnection>> m_active;
    std::vector<std::shared_ptr<UrlConnection>> m_pending;
};

}
