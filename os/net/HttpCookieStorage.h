#pragma once

#include "os/net/HttpCookie.h"

#include <mutex>
#include <string_view>
#include <vector>

namespace os {

// A cookie jar in memory. The shared one is what URL loading uses for
// requests that handle cookies, and what the web views' pages see (os/web
// keeps the engine's jar in step with it). Thread-safe. Expiry follows the
// process clock.
class HttpCookieStorage {
public:
    static HttpCookieStorage& shared();

    // Posted on the default notification centre, with the storage as object,
    // on the thread that changed it, after a call that changed the stored
    // cookies returned its lock.
    static constexpr std::string_view CookiesChangedNotification = "HttpCookieStorageCookiesChangedNotification";

    // Stores `cookie`, replacing one of the same name, domain and path; an
    // expired cookie only removes its stored namesake.
    void setCookie(const HttpCookie& cookie);
    void setCookies(const std::vector<HttpCookie>& cookies);

    // The unexpired cookies that go with a request for `url`: longer paths
    // first, then in the order they were first stored.
    std::vector<HttpCookie> cookiesForUrl(const Url& url) const;
    // Every unexpired cookie in the order it was first stored.
    std::vector<HttpCookie> cookies() const;

    // Removes the stored cookie of the same name, domain and path.
    void deleteCookie(const HttpCookie& cookie);
    void removeAllCookies();

private:
    struct Entry {
        HttpCookie cookie;
        uint64_t sequence;
    };

    void removeExpired() const;
    void postChanged();

    mutable std::mutex m_mutex;
    mutable std::vector<Entry> m_entries;
    uint64_t m_nextSequence = 0;
};

}
