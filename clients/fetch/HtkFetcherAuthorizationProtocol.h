#pragma once

#include "os/core/Error.h"
#include "os/net/UrlRequest.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class HtkHTTPFetcherServiceProtocol;

// An object that signs a fetcher's requests (the OAuth 2 authentication).
// The fetcher (HtkHTTPFetcher) asks it before a fetch whose request is not
// yet authorized, and after a 401 asks it to prepare a fresh token.
class HtkFetcherAuthorizationProtocol {
public:
    // Told when an authorization ends: the authorizer, the request it worked
    // on (changed in place) and the error, null on success.
    using FinishedCallback = std::function<void(HtkFetcherAuthorizationProtocol& authorizer,
        const std::shared_ptr<os::UrlRequest>& request, const os::Error* error)>;

    virtual ~HtkFetcherAuthorizationProtocol() = default;

    // Authorizes `request` in place, at once or later, and then calls
    // `finished`, on any thread; never after stopAuthorization().
    virtual void authorizeRequest(const std::shared_ptr<os::UrlRequest>& request, FinishedCallback finished) = 0;
    // True while an authorization of this request (by identity) is under way.
    virtual bool isAuthorizingRequest(const os::UrlRequest& request) const = 0;
    // True when the request already carries a valid authorization.
    virtual bool isAuthorizedRequest(const os::UrlRequest& request) const = 0;
    // Abandons every pending authorization; no callback follows.
    virtual void stopAuthorization() = 0;
    // Abandons the pending authorization of this request (by identity)
    // only; no callback follows for it. A fetcher that stops calls this, so
    // that the fetches of others waiting on the same authorizer go on.
    virtual void stopAuthorizationForRequest(const os::UrlRequest& request) = 0;
    virtual std::string userEmail() const = 0;

    // Optional. Forgets the access token so that the next authorization
    // fetches a new one; true when a refresh will be possible. Nullopt: the
    // authorizer cannot refresh.
    virtual std::optional<bool> primeForRefresh() { return std::nullopt; }
    // Optional: the fetcher service the authorizer belongs to (not owned; the
    // service clears it when it goes). Nullopt: the authorizer keeps none.
    virtual std::optional<HtkHTTPFetcherServiceProtocol*> fetcherService() const { return std::nullopt; }
    virtual void setFetcherService(HtkHTTPFetcherServiceProtocol*) { }
};
