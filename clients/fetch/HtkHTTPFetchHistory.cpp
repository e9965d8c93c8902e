/*
 * Keeps ETags, optional bodies and cookies between fetches. updateRequest() puts a remembered ETag
 * on a GET, and updateFetchHistoryWithRequest() stores or drops the entry according to the answer.
 * After a 304, cachedDataForRequest() supplies the stored body. The two flags are atomic and
 * decide whether entries are made and whether they hold bodies.
 */
#include "clients/fetch/HtkHTTPFetchHistory.h"

#include "os/core/Clock.h"

HtkHTTPFetchHistory::HtkHTTPFetchHistory()
    : HtkHTTPFetchHistory(HtkURLCache::DefaultMemoryCapacity, false)
{
}

HtkHTTPFetchHistory::HtkHTTPFetchHistory(uint64_t memoryCapacity, bool shouldCacheETaggedData)
    : m_etaggedDataCache(memoryCapacity)
    , m_shouldRememberETags(shouldCacheETaggedData)
    , m_shouldCacheETaggedData(shouldCacheETaggedData)
    , m_cookieStorage(std::make_shared<HtkCookieStorage>())
{
}

void HtkHTTPFetchHistory::setShouldRememberETags(bool remember)
{
    // The exchange yields the old value in the same step, so the cache is emptied only on a change
    // from on to off.
    bool wasRemembering = m_shouldRememberETags.exchange(remember);
    if (wasRemembering && !remember)
        clearETaggedDataCache();
}

void HtkHTTPFetchHistory::setShouldCacheETaggedData(bool cache)
{
    bool wasCaching = m_shouldCacheETaggedData.exchange(cache);
    // Bodies are stored only in ETag entries, so keeping them requires ETag memory.
    if (cache)
        m_shouldRememberETags = true;
    // This drops the ETags along with the bodies but leaves ETag memory on, so later entries are
    // made without bodies.
    if (wasCaching && !cache)
        clearETaggedDataCache();
}

void HtkHTTPFetchHistory::updateRequest(os::UrlRequest& request, bool isHTTPGet)
{
    // os/net keeps no URL cache, so there is no cache policy to bypass: this
    // history is the only memory of earlier answers.
    if (!m_shouldRememberETags || !isHTTPGet)
        return;
    // A 304 would then confirm the caller's copy, not the one held here, so the held entry must
    // not be replayed.
    if (request.valueForHttpHeaderField("If-None-Match")) {
        removeCachedDataForRequest(request);
        return;
    }
    if (auto etag = cachedETagForRequest(request))
        request.setValue(*etag, "If-None-Match");
}

void HtkHTTPFetchHistory::updateFetchHistoryWithRequest(
    const os::UrlRequest& request, const os::HttpUrlResponse& response, const os::Bytes& data)
{
    if (!m_shouldRememberETags || response.allHeaderFields().empty())
        return;
    int status = response.statusCode();
    // The entry whose ETag was just confirmed has to survive, as its body may be read next.
    if (status == 304)
        return;
    // A 200 with an ETag is stored; a 200 without one, or a 404, falls through and removes the
    // older entry.
    if (status < 300 && response.valueForHttpHeaderField("Etag")) {
        auto body = m_shouldCacheETaggedData ? std::make_shared<const os::Bytes>(data) : nullptr;
        m_etaggedDataCache.storeCachedResponse(std::make_shared<HtkCachedURLResponse>(response, body), request);
        return;
    }
    removeCachedDataForRequest(request);
}

void HtkHTTPFetchHistory::removeCachedDataForRequest(const os::UrlRequest& request)
{
    m_etaggedDataCache.removeCachedResponseForRequest(request);
}

std::shared_ptr<const os::Bytes> HtkHTTPFetchHistory::cachedDataForRequest(const os::UrlRequest& request)
{
    auto cached = m_etaggedDataCache.cachedResponseForRequest(request);
    if (!cached)
        return nullptr;
    cached->setReservationDate(std::nullopt);
    return cached->data();
}

std::optional<std::string> HtkHTTPFetchHistory::cachedETagForRequest(const os::UrlRequest& request)
{
    auto cached = m_etaggedDataCache.cachedResponseForRequest(request);
    if (!cached)
        return std::nullopt;
    auto etag = cached->response().valueForHttpHeaderField("Etag");
    // This is more than a lookup: the date marks the entry as in use until cachedDataForRequest()
    // clears it.
    if (etag)
        cached->setReservationDate(os::now());
    return etag;
}

void HtkHTTPFetchHistory::clearHistory()
{
    clearETaggedDataCache();
    removeAllCookies();
}
