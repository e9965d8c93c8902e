#pragma once

#include "clients/fetch/HtkHTTPFetcherServiceProtocol.h"
#include "os/core/Thread.h"

#include <memory>
#include <mutex>
#include <string>

// What ties a fetcher to the fetcher service that made it: the service, the
// host it counts the fetcher under, its priority among the service's
// delayed fetchers and the thread that began it. The service reads the host
// and the thread under its own lock from any thread, so those two are
// locked here.
class HtkFetcherServiceBinding {
public:
    const std::shared_ptr<HtkHTTPFetcherServiceProtocol>& service() const { return m_service; }
    void setService(std::shared_ptr<HtkHTTPFetcherServiceProtocol> service) { m_service = std::move(service); }
    std::string host() const;
    void setHost(std::string host);
    int priority() const { return m_priority; }
    void setPriority(int priority) { m_priority = priority; }
    std::shared_ptr<os::Thread> thread() const;
    void setThread(std::shared_ptr<os::Thread> thread);

private:
    std::shared_ptr<HtkHTTPFetcherServiceProtocol> m_service;
    mutable std::mutex m_mutex;
    std::string m_host;
    std::shared_ptr<os::Thread> m_thread;
    int m_priority = 0;
};
