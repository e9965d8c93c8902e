#pragma once

#include "os/net/UrlRequest.h"

#include <memory>

class HtkHTTPFetcher;

// What a fetcher (HtkHTTPFetcher) asks the service that made it
// (HtkHTTPFetcherService). Called from the threads of the fetchers.
class HtkHTTPFetcherServiceProtocol {
public:
    virtual ~HtkHTTPFetcherServiceProtocol() = default;

    // False when the service queued the fetcher: it begins it later, on the
    // thread that asked.
    virtual bool fetcherShouldBeginFetching(const std::shared_ptr<HtkHTTPFetcher>& fetcher) = 0;
    // Called at every stop of a fetcher, also between a failure and its retry.
    virtual void fetcherDidStop(const std::shared_ptr<HtkHTTPFetcher>& fetcher) = 0;
    virtual bool isDelayingFetcher(const std::shared_ptr<HtkHTTPFetcher>& fetcher) = 0;
    // A new fetcher with the service's settings, not begun.
    virtual std::shared_ptr<HtkHTTPFetcher> fetcherWithRequest(const os::UrlRequest& request) = 0;
};
