#pragma once

#include "os/core/Url.h"
#include "os/net/HttpCookie.h"

#include <vector>

// A cookie jar a fetcher (HtkHTTPFetcher) reads and fills for cookie
// methods 0 and 1. Called from the threads of the fetchers that share it.
class HtkCookieStorageProtocol {
public:
    virtual ~HtkCookieStorageProtocol() = default;

    // Stores cookies that arrived with a response.
    virtual void setCookies(const std::vector<os::HttpCookie>& cookies) = 0;
    // The cookies that go with a request for `url`; empty when none.
    virtual std::vector<os::HttpCookie> cookiesForURL(const os::Url& url) = 0;
};
