#pragma once

#include "clients/fetch/HtkCookieStorage.h"
#include "clients/fetch/HtkHTTPFetchHistoryProtocol.h"
#include "clients/fetch/HtkURLCache.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

// What fetchers remember between fetches: per request URL the ETag of the
// last successful answer (sent as "If-None-Match" on the next GET) and,
// when asked, its body (given back when the server answers 304), plus a
// cookie jar. One history is shared by the fetchers of a fetcher service,
// on any threads; the flags are set by the thread that owns it.
class HtkHTTPFetchHistory : public HtkHTTPFetchHistoryProtocol {
public:
    // Capacity 1 MiB, ETags not remembered, bodies not kept.
    HtkHTTPFetchHistory();
    // Both flags take `shouldCacheETaggedData`.
    HtkHTTPFetchHistory(uint64_t memoryCapacity, bool shouldCacheETaggedData);

    bool shouldRememberETags() const { return m_shouldRememberETags; }
    // Off empties the cache.
    void setShouldRememberETags(bool remember);
    bool shouldCacheETaggedData() const override { return m_shouldCacheETaggedData; }
    // On also turns ETag memory on; off empties the cache.
    void setShouldCacheETaggedData(bool cache);
    uint64_t memoryCapacity() { return m_etaggedDataCache.memoryCapacity(); }
    void setMemoryCapacity(uint64_t bytes) { m_etaggedDataCache.setMemoryCapacity(bytes); }
    std::shared_ptr<HtkCookieStorageProtocol> cookieStorage() const override { return m_cookieStorage; }
    const std::shared_ptr<HtkCookieStorage>& cookieJar() const { return m_cookieStorage; }
    HtkURLCache& etaggedDataCache() { return m_etaggedDataCache; }

    // Before a fetch: a GET whose URL has a remembered ETag gets
    // "If-None-Match" with it (which reserves the entry); a GET that brings
    // its own "If-None-Match" makes the history forget the URL.
    void updateRequest(os::UrlRequest& request, bool isHTTPGet) override;
    // After a fetch into memory: an answer below 300 with an ETag is
    // remembered (with its body when bodies are kept); a 304 changes
    // nothing; any other answer makes the history forget the URL.
    void updateFetchHistoryWithRequest(
        const os::UrlRequest& request, const os::HttpUrlResponse& response, const os::Bytes& data) override;
    void removeCachedDataForRequest(const os::UrlRequest& request) override;
    // The remembered body (null when none), ending the entry's reservation.
    std::shared_ptr<const os::Bytes> cachedDataForRequest(const os::UrlRequest& request) override;
    std::optional<std::string> cachedETagForRequest(const os::UrlRequest& request);

    void clearETaggedDataCache() { m_etaggedDataCache.removeAllCachedResponses(); }
    void removeAllCookies() { m_cookieStorage->removeAllCookies(); }
    void clearHistory();

private:
    HtkURLCache m_etaggedDataCache;
    std::atomic<bool> m_shouldRememberETags = false;
    std::atomic<bool> m_shouldCacheETaggedData = false;
    std::shared_ptr<HtkCookieStorage> m_cookieStorage;
};
