/*
 * Keeps cookies in a vector guarded by one mutex and answers which of them go with a URL. Changes
 * go through setCookie, deleteCookie or removeAllCookies, which edit the entries under the lock
 * and post a notification after releasing it, and only if something changed. Reads drop expired
 * entries first and return copies, so callers hold nothing that points into the storage.
 */
#include "os/net/HttpCookieStorage.h"

#include "os/core/Clock.h"
#include "os/core/NotificationCenter.h"

#include <algorithm>

namespace os {

namespace {

// This is the identity of a stored cookie; its value, expiry and flags play no part.
// ".example.com" and "example.com" differ, so a domain cookie and a host-only one can coexist.
bool sameCookie(const HttpCookie& a, const HttpCookie& b)
{
    return a.name == b.name && a.path == b.path && equalsIgnoringAsciiCase(a.domain, b.domain);
}

}

HttpCookieStorage& HttpCookieStorage::shared()
{
    // Never destroyed: connections finishing on other threads at exit may still store cookies.
    static auto* storage = new HttpCookieStorage;
    return *storage;
}

// The caller must hold m_mutex. It is const so that the reading methods can call it, which is why
// m_entries is mutable. No notification is posted for entries dropped here.
void HttpCookieStorage::removeExpired() const
{
    Date current = now();
    std::erase_if(m_entries, [&](auto& entry) { return entry.cookie.isExpired(current); });
}

// Call without holding m_mutex: it is not recursive, so an observer that reads the storage during
// the post would deadlock.
void HttpCookieStorage::postChanged()
{
    NotificationCenter::defaultCenter().post(std::string(CookiesChangedNotification), this);
}

void HttpCookieStorage::setCookie(const HttpCookie& cookie)
{
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find_if(
            m_entries.begin(), m_entries.end(), [&](auto& entry) { return sameCookie(entry.cookie, cookie); });
        if (cookie.isExpired(now())) {
            if (it == m_entries.end())
                return;
            m_entries.erase(it);
        } else if (it == m_entries.end()) {
            m_entries.push_back({cookie, m_nextSequence++});
        } else if (it->cookie == cookie) {
            // Storing an identical cookie is no change, so no notification goes out.
            return;
        } else {
            // A replaced cookie keeps its place (its creation time, in RFC 6265's terms).
            it->cookie = cookie;
        }
    }
    postChanged();
}

// Locks and posts per cookie, so other threads can see the list partly stored.
void HttpCookieStorage::setCookies(const std::vector<HttpCookie>& cookies)
{
    for (auto& cookie : cookies)
        setCookie(cookie);
}

std::vector<HttpCookie> HttpCookieStorage::cookiesForUrl(const Url& url) const
{
    std::vector<const Entry*> matching;
    std::lock_guard lock(m_mutex);
    // Must run before the pointers below are gathered, since erasing entries would leave them
    // dangling. The lock then keeps them valid until the copies are made.
    removeExpired();
    for (auto& entry : m_entries) {
        if (entry.cookie.matches(url))
            matching.push_back(&entry);
    }
    std::stable_sort(matching.begin(), matching.end(), [](auto* a, auto* b) {
        if (a->cookie.path.size() != b->cookie.path.size())
            return a->cookie.path.size() > b->cookie.path.size();
        // Sequence numbers are unique within a storage, so cookies with equally long paths come
        // out in the order first stored.
        return a->sequence < b->sequence;
    });
    std::vector<HttpCookie> result;
    for (auto* entry : matching)
        result.push_back(entry->cookie);
    return result;
}

std::vector<HttpCookie> HttpCookieStorage::cookies() const
{
    std::lock_guard lock(m_mutex);
    removeExpired();
    std::vector<HttpCookie> result;
    for (auto& entry : m_entries)
        result.push_back(entry.cookie);
    return result;
}

void HttpCookieStorage::deleteCookie(const HttpCookie& cookie)
{
    {
        std::lock_guard lock(m_mutex);
        if (std::erase_if(m_entries, [&](auto& entry) { return sameCookie(entry.cookie, cookie); }) == 0)
            return;
    }
    postChanged();
}

void HttpCookieStorage::removeAllCookies()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_entries.empty())
            return;
        m_entries.clear();
    }
    postChanged();
}

}
