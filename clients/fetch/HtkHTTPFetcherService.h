#pragma once

#include "clients/fetch/HtkHTTPFetchHistory.h"
#include "clients/fetch/HtkHTTPFetcher.h"
#include "clients/fetch/HtkHTTPFetcherServiceProtocol.h"
#include "os/core/RecursiveLock.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Makes fetchers that share one configuration (fetch history, run-loop
// modes, cookie method, credentials, background flag, authorizer, user
// agent, time-out) and limits how many of them run against one host at a
// time: a fetcher that begins while its host has the limit running waits in
// a queue, and when a running one stops, the waiting one with the lowest
// priority number (on a tie, the one that asked first) starts, on the thread
// that began it.
//
// The bookkeeping (fetcherShouldBeginFetching, isDelayingFetcher,
// fetcherDidStop) is under a recursive lock, as fetchers of several threads
// consult one service; making fetchers, the settings, the counters and
// stopAllFetchers belong to the thread that owns the service.
class HtkHTTPFetcherService : public HtkHTTPFetcherServiceProtocol,
                              public std::enable_shared_from_this<HtkHTTPFetcherService> {
public:
    // Makes a fetcher of some kind for a request (HtkHTTPFetcher::fetcherWithRequest
    // or a subclass's own).
    using FetcherClass = std::function<std::shared_ptr<HtkHTTPFetcher>(const os::UrlRequest& request)>;

    static constexpr unsigned DefaultMaxRunningFetchersPerHost = 10;

    // Limit 10, a new history (1 MiB, ETags not remembered), cookie method 1.
    static std::shared_ptr<HtkHTTPFetcherService> create();
    ~HtkHTTPFetcherService() override;
    HtkHTTPFetcherService(const HtkHTTPFetcherService&) = delete;
    HtkHTTPFetcherService& operator=(const HtkHTTPFetcherService&) = delete;

    // A fetcher of `fetcherClass` with the service's settings, not begun.
    // The request gets the service's user agent when it has no "User-Agent",
    // and the service's time-out when that is above 0.
    std::shared_ptr<HtkHTTPFetcher> fetcherWithRequest(const os::UrlRequest& request, const FetcherClass& fetcherClass);
    std::shared_ptr<HtkHTTPFetcher> fetcherWithRequest(const os::UrlRequest& request) override;
    std::shared_ptr<HtkHTTPFetcher> fetcherWithURL(const os::Url& url);
    // Null when `text` is no URL.
    std::shared_ptr<HtkHTTPFetcher> fetcherWithURLString(std::string_view text);

    bool fetcherShouldBeginFetching(const std::shared_ptr<HtkHTTPFetcher>& fetcher) override;
    bool isDelayingFetcher(const std::shared_ptr<HtkHTTPFetcher>& fetcher) override;
    void fetcherDidStop(const std::shared_ptr<HtkHTTPFetcher>& fetcher) override;

    size_t numberOfRunningFetchers();
    size_t numberOfDelayedFetchers();
    size_t numberOfFetchers();
    // Stops every fetcher, the waiting ones first.
    void stopAllFetchers();
    // Runs the current run loop until no fetcher is left or `seconds` of
    // real time passed.
    void waitForCompletionOfAllFetchersWithTimeout(double seconds);

    // 0: no limit.
    unsigned maxRunningFetchersPerHost() const { return m_maxRunningFetchersPerHost; }
    void setMaxRunningFetchersPerHost(unsigned limit) { m_maxRunningFetchersPerHost = limit; }
    const std::shared_ptr<HtkHTTPFetchHistory>& fetchHistory() const { return m_fetchHistory; }
    void setFetchHistory(std::shared_ptr<HtkHTTPFetchHistory> history) { m_fetchHistory = std::move(history); }
    const os::RunLoop::Modes& runLoopModes() const { return m_runLoopModes; }
    void setRunLoopModes(os::RunLoop::Modes modes) { m_runLoopModes = std::move(modes); }
    const std::string& userAgent() const { return m_userAgent; }
    void setUserAgent(std::string userAgent) { m_userAgent = std::move(userAgent); }
    double timeout() const { return m_timeout; }
    void setTimeout(double seconds) { m_timeout = seconds; }
    const std::optional<os::UrlCredential>& credential() const { return m_credential; }
    void setCredential(std::optional<os::UrlCredential> credential) { m_credential = std::move(credential); }
    const std::optional<os::UrlCredential>& proxyCredential() const { return m_proxyCredential; }
    void setProxyCredential(std::optional<os::UrlCredential> credential) { m_proxyCredential = std::move(credential); }
    int cookieStorageMethod() const { return m_cookieStorageMethod; }
    void setCookieStorageMethod(int method) { m_cookieStorageMethod = method; }
    bool shouldFetchInBackground() const { return m_shouldFetchInBackground; }
    void setShouldFetchInBackground(bool value) { m_shouldFetchInBackground = value; }

    const std::shared_ptr<HtkFetcherAuthorizationProtocol>& authorizer() const { return m_authorizer; }
    // The authorizer learns this service (setFetcherService); the one it
    // replaces is detached first.
    void setAuthorizer(std::shared_ptr<HtkFetcherAuthorizationProtocol> authorizer);
    void detachAuthorizer();

    // Forwarded to the fetch history.
    bool shouldRememberETags() const { return m_fetchHistory->shouldRememberETags(); }
    void setShouldRememberETags(bool remember) { m_fetchHistory->setShouldRememberETags(remember); }
    bool shouldCacheETaggedData() const { return m_fetchHistory->shouldCacheETaggedData(); }
    void setShouldCacheETaggedData(bool cache) { m_fetchHistory->setShouldCacheETaggedData(cache); }
    uint64_t ETaggedDataCacheCapacity() const { return m_fetchHistory->memoryCapacity(); }
    void setETaggedDataCacheCapacity(uint64_t bytes) { m_fetchHistory->setMemoryCapacity(bytes); }
    void clearETaggedDataCache() { m_fetchHistory->clearETaggedDataCache(); }
    void clearHistory() { m_fetchHistory->clearHistory(); }

    using HostFetchers = std::map<std::string, std::vector<std::shared_ptr<HtkHTTPFetcher>>>;
    // Copies of the bookkeeping, by host.
    HostFetchers delayedHosts();
    HostFetchers runningHosts();

private:
    HtkHTTPFetcherService();

    void startFetcher(const std::shared_ptr<HtkHTTPFetcher>& fetcher);
    void stopFetcher(const std::shared_ptr<HtkHTTPFetcher>& fetcher);

    os::RecursiveLock m_lock;
    HostFetchers m_delayedHosts;
    HostFetchers m_runningHosts;
    unsigned m_maxRunningFetchersPerHost = DefaultMaxRunningFetchersPerHost;
    std::shared_ptr<HtkHTTPFetchHistory> m_fetchHistory;
    os::RunLoop::Modes m_runLoopModes;
    std::string m_userAgent;
    double m_timeout = 0;
    std::optional<os::UrlCredential> m_credential;
    std::optional<os::UrlCredential> m_proxyCredential;
    int m_cookieStorageMethod = kHtkHTTPFetcherCookieStorageMethodFetchHistory;
    bool m_shouldFetchInBackground = false;
    std::shared_ptr<HtkFetcherAuthorizationProtocol> m_authorizer;
};
