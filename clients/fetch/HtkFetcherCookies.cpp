/*
 * Merges stored cookies into outgoing requests and puts those of responses back into the same
 * store. setMethod() picks the store, and both directions do nothing when usesStore() is false.
 * m_header carries the last written field from one attempt to the next, so adding cookies again
 * starts from the caller's own value.
 */
#include "clients/fetch/HtkFetcherCookies.h"

#include "clients/fetch/HtkCookieStorage.h"
#include "clients/fetch/HtkHTTPFetchHistoryProtocol.h"
#include "os/core/Clock.h"
#include "os/net/HttpCookie.h"

std::shared_ptr<HtkCookieStorage> HtkFetcherCookies::staticCookieStorage()
{
    static auto storage = std::make_shared<HtkCookieStorage>();
    return storage;
}

void HtkFetcherCookies::setMethod(int method, const HtkHTTPFetchHistoryProtocol* history)
{
    m_method = method;
    switch (method) {
    case kHtkHTTPFetcherCookieStorageMethodStatic:
        m_storage = staticCookieStorage();
        break;
    case kHtkHTTPFetcherCookieStorageMethodFetchHistory:
        m_storage = history ? history->cookieStorage() : nullptr;
        break;
    default:
        m_storage = nullptr;
        break;
    }
}

bool HtkFetcherCookies::usesStore() const
{
    // The method is tested as well as the pointer because setStorage() can supply a store under
    // any method.
    return m_storage && m_method != kHtkHTTPFetcherCookieStorageMethodSystemDefault &&
        m_method != kHtkHTTPFetcherCookieStorageMethodNone;
}

void HtkFetcherCookies::addCookiesToRequest(os::UrlRequest& request)
{
    if (!usesStore())
        return;
    auto value = request.valueForHttpHeaderField("Cookie");
    // With caller "a=1" and stored "b=2" the field becomes "a=1; b=2". On a retry it equals the
    // written value, so the merge restarts from "a=1". A field changed since then counts as the
    // caller's.
    auto own = (m_header.written && value == m_header.written) ? m_header.callerValue : value;
    auto cookies = m_storage->cookiesForURL(request.url());
    std::string stored = os::HttpCookie::cookieHeaderValue(cookies);
    std::optional<std::string> combined = own;
    if (!stored.empty())
        combined = own && !own->empty() ? *own + "; " + stored : stored;
    if (combined)
        request.setValue(*combined, "Cookie");
    m_header = {own, combined};
}

void HtkFetcherCookies::handleCookiesForResponse(const os::HttpUrlResponse& response)
{
    if (!usesStore() || response.allHeaderFields().empty())
        return;
    auto cookies =
        os::HttpCookie::cookiesWithResponseHeaderFields(response.allHeaderFields(), response.url(), os::now());
    if (!cookies.empty())
        m_storage->setCookies(cookies);
}
