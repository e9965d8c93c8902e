#pragma once

#include "os/core/Date.h"
#include "os/core/Url.h"
#include "os/net/HttpHeaderFields.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// One cookie (RFC 6265). `domain` is the host the cookie was set by when it
// is host-only, or "." followed by the Domain attribute (lower case) when it
// also goes to that domain's subdomains.
struct HttpCookie {
    std::string name;
    std::string value;
    std::string domain;
    std::string path = "/";
    // Nullopt for a cookie that lasts as long as the session.
    std::optional<Date> expiresDate;
    bool secure = false;
    bool httpOnly = false;

    bool isHostOnly() const { return domain.empty() || domain.front() != '.'; }
    bool isSessionOnly() const { return !expiresDate; }
    bool isExpired(Date now) const { return expiresDate && *expiresDate <= now; }

    // Whether the cookie goes with a request for `url` (domain, path and
    // secure rules; expiry is not looked at).
    bool matches(const Url& url) const;

    bool operator==(const HttpCookie&) const = default;

    // The cookies of every Set-Cookie field of `headers`, as received for
    // `url`. Malformed cookies, and cookies whose Domain does not cover the
    // URL's host, are left out. Max-Age counts from `now` and wins over
    // Expires.
    static std::vector<HttpCookie> cookiesWithResponseHeaderFields(
        const HttpHeaderFields& headers, const Url& url, Date now);
    // One Set-Cookie value; nullopt when it gives no cookie.
    static std::optional<HttpCookie> parseSetCookie(std::string_view setCookie, const Url& url, Date now);

    // The value of a Cookie request field for `cookies`, in their order:
    // "name=value; name2=value2". Empty when there are none.
    static std::string cookieHeaderValue(const std::vector<HttpCookie>& cookies);
};

// Reads a date in the forms cookies carry ("Wed, 09 Jun 2021 10:18:14 GMT",
// "Wednesday, 09-Jun-21 10:18:14 GMT", "Wed Jun  9 10:18:14 2021") by the
// lenient rules of RFC 6265 section 5.1.1; nullopt when it is no such date.
std::optional<Date> parseCookieDate(std::string_view text);

}
