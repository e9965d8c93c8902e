/*
 * Keeps the engine's cookie jar and the shared storage alike by comparing each with one remembered
 * snapshot, engineCookies. A change in the jar makes the engine read it out whole, and the
 * differences from the snapshot go to the storage. A change in the storage runs the comparison the
 * other way and hands the engine single deletions and additions, waiting on each. The
 * takingEngineChanges flag stops the first direction from setting off the second. Both directions
 * work on the main thread.
 */
#include "os/web/web_cookie_bridge.h"

#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/net/HttpCookieStorage.h"
#include "os/web/GLibContextDriver.h"

#include "os/web/web_engine_api.h"

#include <algorithm>
#include <vector>

namespace os {

namespace {

// How long the main thread waits for the engine to take a cookie change.
constexpr double kCookieChangeSeconds = 5;

struct Bridge {
    // Set by bridgeCookies before anything can push; pushStorageToEngine uses it without a null
    // check.
    WebKitCookieManager* manager = nullptr;
    // The engine's jar as last seen (or last given).
    std::vector<HttpCookie> engineCookies;
    // Set while the shared storage takes the engine's changes.
    bool takingEngineChanges = false;
    // Held here so that the observation lasts as long as the bridge, which is never destroyed.
    ObserverToken storageChanges;
};

Bridge& bridge()
{
    // Allocated and never deleted, so no destructor runs at exit while engine callbacks could
    // still refer to it.
    static Bridge* b = new Bridge;
    return *b;
}

bool sameKey(const HttpCookie& a, const HttpCookie& b)
{
    // A cookie's identity without its value: two cookies with the same key are one cookie that
    // changed, not a deletion and an addition.
    return a.name == b.name && a.domain == b.domain && a.path == b.path;
}

HttpCookie cookieFrom(SoupCookie* soup)
{
    HttpCookie cookie;
    cookie.name = soup_cookie_get_name(soup);
    cookie.value = soup_cookie_get_value(soup);
    cookie.domain = soup_cookie_get_domain(soup);
    cookie.path = soup_cookie_get_path(soup);
    // A session cookie has no expiry and gives null here, which leaves expiresDate unset.
    if (GDateTime* expires = soup_cookie_get_expires(soup))
        cookie.expiresDate = Date::fromUnixTime(static_cast<double>(g_date_time_to_unix(expires)));
    cookie.secure = soup_cookie_get_secure(soup);
    cookie.httpOnly = soup_cookie_get_http_only(soup);
    return cookie;
}

SoupCookie* soupCookieFrom(const HttpCookie& cookie)
{
    // A maximum age of -1 makes a session cookie; a stored expiry date replaces that below.
    SoupCookie* soup =
        soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(), cookie.path.c_str(), -1);
    if (cookie.expiresDate) {
        GDateTime* expires = g_date_time_new_from_unix_utc(static_cast<gint64>(cookie.expiresDate->unixTime()));
        soup_cookie_set_expires(soup, expires);
        // The cookie took its own reference to the date, so this one is given back.
        g_date_time_unref(expires);
    }
    soup_cookie_set_secure(soup, cookie.secure);
    soup_cookie_set_http_only(soup, cookie.httpOnly);
    return soup;
}

// The engine's whole jar arrived: the shared storage takes its changes.
void engineCookiesArrived(GObject* source, GAsyncResult* result, gpointer)
{
    GError* error = nullptr;
    GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
    if (error) {
        log("WebView: the engine's cookies cannot be read: %s", error->message);
        g_error_free(error);
        return;
    }
    std::vector<HttpCookie> current;
    for (GList* item = list; item; item = item->next)
        current.push_back(cookieFrom(static_cast<SoupCookie*>(item->data)));
    // The list and its cookies belong to the caller. They can go now because cookieFrom copied
    // their strings.
    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));

    Bridge& b = bridge();
    HttpCookieStorage& storage = HttpCookieStorage::shared();
    // Notifications that the storage sends on this thread during the loops find the flag set, so
    // the engine's own cookies are not pushed back to it.
    b.takingEngineChanges = true;
    // With a and b in the snapshot and b and c in the jar, a is deleted from the storage, c is
    // set, and an unchanged b is not touched.
    for (const HttpCookie& old : b.engineCookies) {
        if (std::none_of(current.begin(), current.end(), [&](auto& cookie) { return sameKey(cookie, old); }))
            storage.deleteCookie(old);
    }
    for (const HttpCookie& cookie : current) {
        bool known = std::any_of(b.engineCookies.begin(), b.engineCookies.end(), [&](auto& c) { return c == cookie; });
        if (!known)
            storage.setCookie(cookie);
    }
    b.takingEngineChanges = false;
    b.engineCookies = std::move(current);
}

void engineCookiesChanged(WebKitCookieManager* manager, gpointer)
{
    // The signal does not say which cookie changed, so the whole jar is read and compared.
    webkit_cookie_manager_get_all_cookies(manager, nullptr, engineCookiesArrived, nullptr);
}

// One change of the engine's jar, waited for.
struct Change {
    bool deleting = false;
    bool done = false;
};

void changeDone(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* change = static_cast<Change*>(data);
    auto* manager = WEBKIT_COOKIE_MANAGER(source);
    GError* error = nullptr;
    // The finish call has to match the operation that was started, which is why Change records it.
    if (change->deleting)
        webkit_cookie_manager_delete_cookie_finish(manager, result, &error);
    else
        webkit_cookie_manager_add_cookie_finish(manager, result, &error);
    if (error) {
        log("WebView: the engine did not take a cookie change: %s", error->message);
        g_error_free(error);
    }
    change->done = true;
}

void waitFor(Change& change)
{
    GLibContextDriver::shared().runGLibUntil([&] { return change.done; }, kCookieChangeSeconds);
}

// Gives the engine what the shared storage holds now.
void pushStorageToEngine()
{
    Bridge& b = bridge();
    if (b.takingEngineChanges)
        return;
    std::vector<HttpCookie> stored = HttpCookieStorage::shared().cookies();
    // Each wait runs the GLib loop, where the engine's own changes replace
    // engineCookies: the deletions go over a copy, never over what a wait
    // may free.
    const std::vector<HttpCookie> engineBefore = b.engineCookies;
    for (const HttpCookie& old : engineBefore) {
        // A cookie that only changed still has its key in the storage, so it is skipped here; the
        // second loop adds it again and the engine replaces the old one.
        if (std::any_of(stored.begin(), stored.end(), [&](auto& cookie) { return sameKey(cookie, old); }))
            continue;
        Change change{true};
        SoupCookie* soup = soupCookieFrom(old);
        webkit_cookie_manager_delete_cookie(b.manager, soup, nullptr, changeDone, &change);
        soup_cookie_free(soup);
        waitFor(change);
    }
    for (const HttpCookie& cookie : stored) {
        // Compares whole cookies, not keys, against the snapshot as it stands now, so what the
        // engine reported during an earlier wait is not sent again.
        if (std::any_of(b.engineCookies.begin(), b.engineCookies.end(), [&](auto& c) { return c == cookie; }))
            continue;
        Change change;
        SoupCookie* soup = soupCookieFrom(cookie);
        webkit_cookie_manager_add_cookie(b.manager, soup, nullptr, changeDone, &change);
        soup_cookie_free(soup);
        waitFor(change);
    }
    b.engineCookies = std::move(stored);
}

} // namespace

void bridgeCookies(WebKitCookieManager* manager)
{
    Bridge& b = bridge();
    b.manager = manager;
    webkit_cookie_manager_set_accept_policy(manager, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    g_signal_connect(manager, "changed", G_CALLBACK(engineCookiesChanged), nullptr);
    b.storageChanges =
        NotificationCenter::defaultCenter().addObserver(std::string(HttpCookieStorage::CookiesChangedNotification),
            &HttpCookieStorage::shared(), [](const Notification&) {
                // A change on the main thread reaches the engine before the
                // caller goes on; those of other threads (URL loads) soon.
                if (RunLoop::main()->isCurrent())
                    pushStorageToEngine();
                else
                    performOnMainThread(pushStorageToEngine, false);
            });
    // Comes last because it needs the manager. The snapshot starts empty, so this push has nothing
    // to delete and offers the stored cookies as additions.
    pushStorageToEngine();
}

} // namespace os
