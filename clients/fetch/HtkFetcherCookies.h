#pragma once

#include "clients/fetch/HtkCookieStorageProtocol.h"
#include "os/net/HttpUrlResponse.h"
#include "os/net/UrlRequest.h"

#include <memory>
#include <optional>
#include <string>

class HtkCookieStorage;
class HtkHTTPFetchHistoryProtocol;

// Cookie storage methods (cookieStorageMethod of a fetcher).
inline constexpr int kHtkHTTPFetcherCookieStorageMethodStatic = 0;
inline constexpr int kHtkHTTPFetcherCookieStorageMethodFetchHistory = 1;
inline constexpr int kHtkHTTPFetcherCookieStorageMethodSystemDefault = 2;
inline constexpr int kHtkHTTPFetcherCookieStorageMethodNone = 3;

// A fetcher's cookies: the storage method, the store it picks, and the
// Cookie field of the requests (the stored cookies added to what the
// caller wrote, the cookies of responses and redirects taken into the
// store). Methods 2 (the connection's own handling) and 3 use no store.
class HtkFetcherCookies {
public:
    // The process-wide store of method 0.
    static std::shared_ptr<HtkCookieStorage> staticCookieStorage();

    int method() const { return m_method; }
    // Picks the store of `method`: the static one, the history's (none
    // without a history), or none.
    void setMethod(int method, const HtkHTTPFetchHistoryProtocol* history);
    // Whether the request handles cookies itself (method 2).
    bool requestHandlesCookies() const { return m_method == kHtkHTTPFetcherCookieStorageMethodSystemDefault; }
    const std::shared_ptr<HtkCookieStorageProtocol>& storage() const { return m_storage; }
    void setStorage(std::shared_ptr<HtkCookieStorageProtocol> storage) { m_storage = std::move(storage); }

    // Sets the request's Cookie field to the caller's value followed by the
    // stored cookies for its URL; cookies added before (an earlier attempt,
    // the request before a redirect) are replaced, not repeated.
    void addCookiesToRequest(os::UrlRequest& request);
    // Stores the cookies `response` sets.
    void handleCookiesForResponse(const os::HttpUrlResponse& response);
    // Forgets the field written last (a redirect to another server drops it).
    void forgetCookieHeader() { m_header = {}; }

private:
    bool usesStore() const;

    // The Cookie field as the caller set it, and as the fetcher last wrote it.
    struct CookieHeader {
        std::optional<std::string> callerValue;
        std::optional<std::string> written;
    };

    int m_method = kHtkHTTPFetcherCookieStorageMethodStatic;
    std::shared_ptr<HtkCookieStorageProtocol> m_storage;
    CookieHeader m_header;
};
