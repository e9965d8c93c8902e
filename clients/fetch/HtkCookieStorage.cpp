/*
 * Keeps cookies in one vector in storage order, with at most one for each name, domain and path.
 * Storing cookies and looking them up for a URL both drop expired ones first, under the same
 * recursive lock. The URL matching is a static check that touches no stored state.
 */
#include "clients/fetch/HtkCookieStorage.h"

#include "clients/fetch/htk_programming_error.h"
#include "os/core/Clock.h"
#include "os/net/HttpHeaderFields.h"

#include <algorithm>
#include <mutex>

namespace {

bool isComplete(const os::HttpCookie& cookie)
{
    return !cookie.name.empty() && !cookie.domain.empty() && !cookie.path.empty();
}

bool domainMatches(const std::string& host, const std::string& cookieDomain)
{
    std::string domain = os::lowercasedAscii(cookieDomain);
    if (host == "localhost")
        return domain == "localhost" || domain == "localhost.local";
    if (domain.front() != '.')
        return host == domain;
    // For ".b.c" the parent is "b.c". Host "a.b.c" (5 characters) is longer than the domain (4)
    // and ends with it, so it matches; "xb.c" has only 4 and fails.
    std::string_view parent = std::string_view(domain).substr(1);
    return host == parent || (host.size() > domain.size() && host.ends_with(domain));
}

std::string cookieDescription(const os::HttpCookie& cookie)
{
    return "<name:" + cookie.name + " domain:" + cookie.domain + " path:" + cookie.path + ">";
}

}

bool HtkCookieStorage::cookieMatchesURL(const os::HttpCookie& cookie, const os::Url& url)
{
    // The empty check must come first, since domainMatches() reads the domain's first character.
    // It lowercases the cookie's domain itself but expects a lowercase host.
    if (cookie.domain.empty() || !domainMatches(os::lowercasedAscii(url.host()), cookie.domain))
        return false;
    if (cookie.path != "/" && !url.path().starts_with(cookie.path))
        return false;
    return !cookie.secure || url.scheme() == "https";
}

void HtkCookieStorage::removeExpiredCookies()
{
    std::lock_guard lock(m_lock);
    os::Date now = os::now();
    std::erase_if(m_cookies, [&](const os::HttpCookie& cookie) { return cookie.isExpired(now); });
}

void HtkCookieStorage::setCookies(const std::vector<os::HttpCookie>& cookies)
{
    std::lock_guard lock(m_lock);
    // Takes m_lock again on this thread, which works only because the lock is recursive.
    removeExpiredCookies();
    os::Date now = os::now();
    for (const auto& cookie : cookies) {
        if (!isComplete(cookie)) {
            HTK_PROGRAMMING_ERROR(("Cookie incomplete: " + cookieDescription(cookie)).c_str());
            continue;
        }
        // Erasing and then appending moves a replaced cookie to the end of the order, and it keeps
        // the triple unique.
        if (auto index = indexOfCookie(cookie))
            m_cookies.erase(m_cookies.begin() + static_cast<std::ptrdiff_t>(*index));
        if (!cookie.isExpired(now))
            m_cookies.push_back(cookie);
    }
}

std::vector<os::HttpCookie> HtkCookieStorage::cookiesForURL(const os::Url& url)
{
    std::lock_guard lock(m_lock);
    removeExpiredCookies();
    std::vector<os::HttpCookie> matching;
    for (const auto& cookie : m_cookies) {
        if (cookieMatchesURL(cookie, url))
            matching.push_back(cookie);
    }
    return matching;
}

// Compares exactly, so domains that differ in case are different cookies here. Callers hold
// m_lock, and the index is good only until the vector changes.
std::optional<size_t> HtkCookieStorage::indexOfCookie(const os::HttpCookie& cookie) const
{
    for (size_t i = 0; i < m_cookies.size(); ++i) {
        const auto& stored = m_cookies[i];
        if (stored.name == cookie.name && stored.domain == cookie.domain && stored.path == cookie.path)
            return i;
    }
    return std::nullopt;
}

std::optional<os::HttpCookie> HtkCookieStorage::cookieMatchingCookie(const os::HttpCookie& cookie)
{
    if (!isComplete(cookie)) {
        std::string message =
            "Invalid cookie (name:" + cookie.name + " domain:" + cookie.domain + " path:" + cookie.path + ")";
        HTK_PROGRAMMING_ERROR(message.c_str());
        return std::nullopt;
    }
    std::lock_guard lock(m_lock);
    if (auto index = indexOfCookie(cookie))
        return m_cookies[*index];
    return std::nullopt;
}

void HtkCookieStorage::deleteCookie(const os::HttpCookie& cookie)
{
    std::lock_guard lock(m_lock);
    if (auto index = indexOfCookie(cookie))
        m_cookies.erase(m_cookies.begin() + static_cast<std::ptrdiff_t>(*index));
}

void HtkCookieStorage::removeAllCookies()
{
    std::lock_guard lock(m_lock);
    m_cookies.clear();
}

std::vector<os::HttpCookie> HtkCookieStorage::cookies()
{
    std::lock_guard lock(m_lock);
    // The copy is made under the lock. Nothing is purged first, so cookies that expired since the
    // last purge can be in it.
    return m_cookies;
}
