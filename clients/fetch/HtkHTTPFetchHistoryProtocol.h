#pragma once

#include "clients/fetch/HtkCookieStorageProtocol.h"
#include "os/core/Value.h"
#include "os/net/HttpUrlResponse.h"
#include "os/net/UrlRequest.h"

#include <memory>

// The memory a fetcher (HtkHTTPFetcher) consults around each fetch: ETags
// put on GETs, bodies replayed for 304 answers, a cookie jar. Shared by the
// fetchers of several threads.
class HtkHTTPFetchHistoryProtocol {
public:
    virtual ~HtkHTTPFetchHistoryProtocol() = default;

    // Before a fetch: adds "If-None-Match" to a GET whose URL has a
    // remembered ETag.
    virtual void updateRequest(os::UrlRequest& request, bool isHTTPGet) = 0;
    // After a fetch into memory.
    virtual void updateFetchHistoryWithRequest(
        const os::UrlRequest& request, const os::HttpUrlResponse& response, const os::Bytes& downloadedData) = 0;
    // After a fetch into a file.
    virtual void removeCachedDataForRequest(const os::UrlRequest& request) = 0;
    // The body remembered for the request's URL; null when none.
    virtual std::shared_ptr<const os::Bytes> cachedDataForRequest(const os::UrlRequest& request) = 0;
    virtual bool shouldCacheETaggedData() const = 0;
    virtual std::shared_ptr<HtkCookieStorageProtocol> cookieStorage() const = 0;
};
