#pragma once

#include "clients/fetch/HtkCookieStorageProtocol.h"
#include "os/core/RecursiveLock.h"

#include <optional>
#include <vector>

// An in-memory cookie jar with the matching rules of RFC 6265 for domains:
// a cookie whose domain has no leading dot goes to that host only, one with
// a leading dot to the domain and its subdomains. A cookie's path matches
// every URL path that begins with it ("/a" goes to "/a", "/a/x" and "/ab"),
// and a secure cookie goes only to "https" URLs. Expiry follows the process
// clock. Thread-safe.
class HtkCookieStorage : public HtkCookieStorageProtocol {
public:
    // For each cookie in order: one without name, domain or path is refused
    // (a programming error, "Cookie incomplete: ..."); a stored cookie of the
    // same name, domain and path is replaced; a cookie whose expiry date has
    // come only removes its stored namesake.
    void setCookies(const std::vector<os::HttpCookie>& cookies) override;
    // The unexpired matching cookies in the order they were stored.
    std::vector<os::HttpCookie> cookiesForURL(const os::Url& url) override;

    // The stored cookie of the same name, domain and path.
    std::optional<os::HttpCookie> cookieMatchingCookie(const os::HttpCookie& cookie);
    void deleteCookie(const os::HttpCookie& cookie);
    void removeAllCookies();
    void removeExpiredCookies();
    // Every stored cookie, in storage order.
    std::vector<os::HttpCookie> cookies();

    // Whether `cookie` goes with a request for `url` (expiry not looked at).
    static bool cookieMatchesURL(const os::HttpCookie& cookie, const os::Url& url);

private:
    std::optional<size_t> indexOfCookie(const os::HttpCookie& cookie) const;

    os::RecursiveLock m_lock;
    std::vector<os::HttpCookie> m_cookies;
};
