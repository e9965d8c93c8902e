#pragma once

#include "clients/fetch/HtkFetcherAuthorizationProtocol.h"
#include "clients/fetch/HtkHTTPFetcher.h"
#include "clients/fetch/oauth2/HtkOAuth2AuthorizationArgs.h"
#include "clients/fetch/oauth2/HtkOAuth2TokenParameters.h"
#include "os/core/Date.h"
#include "os/core/Error.h"
#include "os/core/RecursiveLock.h"
#include "os/core/Url.h"
#include "os/core/Value.h"
#include "os/net/UrlRequest.h"

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The OAuth 2 error domain (shared with the sign-in flow) and its codes.
inline constexpr std::string_view kHtkOAuth2ErrorDomain = "org.vesperine.HtkOAuth2";
// A request is to be authorized and there is no access token (also: the
// authorization answer carried no code).
inline constexpr int64_t kHtkOAuth2ErrorAuthorizationFailed = -1001;
// The request's URL is not https and not every request may be authorized.
inline constexpr int64_t kHtkOAuth2ErrorUnauthorizableRequest = -1004;
// The sign-in window was closed before the end.
inline constexpr int64_t kHtkOAuth2ErrorWindowClosed = -1000;
// User-information keys of those errors.
inline constexpr std::string_view kHtkOAuth2ErrorRequestKey = "request";
inline constexpr std::string_view kHtkOAuth2ErrorJSONKey = "json";
inline constexpr std::string_view kHtkOAuth2ErrorMessageKey = "error";

// Notifications on the default centre; the object is the authentication
// (the sign-in for the user-information fetch's).
inline constexpr std::string_view kHtkOAuth2FetchStarted = "kHtkOAuth2FetchStarted";
inline constexpr std::string_view kHtkOAuth2FetchStopped = "kHtkOAuth2FetchStopped";
inline constexpr std::string_view kHtkOAuth2RefreshTokenChanged = "kHtkOAuth2RefreshTokenChanged";
inline constexpr std::string_view kHtkOAuth2AccessTokenRefreshed = "kHtkOAuth2AccessTokenRefreshed";
// User information of the fetch notifications: "fetcher" (the fetcher's
// description) and "FetchType" ("token", "refresh", "assertion", "userInfo").
inline constexpr std::string_view kHtkOAuth2FetcherKey = "fetcher";
inline constexpr std::string_view kHtkOAuth2FetchTypeKey = "FetchType";

// The OAuth 2 token holder of one account at one provider, and the request
// authorizer of the HTTP stack: it puts "Authorization: Bearer <access
// token>" on https requests, refreshing the access token through the token
// endpoint first when there is none or it expires within 60 seconds. One
// refresh runs at a time; requests that arrive meanwhile wait in a queue and
// are answered in arrival order, each on the thread that asked (at once when
// that is the current thread, else through its run loop without waiting).
//
//   auto auth = HtkOAuth2Authentication::authenticationWithServiceProvider(
//       "Provider", tokenURL, redirectURI, clientID, clientSecret);
//   auth->setKeysForPersistenceResponseString(stored);
//   fetcher->setAuthorizer(auth);   // the first fetch refreshes the token
//
// It also exchanges an authorization code or an assertion for tokens (the
// sign-in starts that), reads token answers in JSON or form encoding, and
// writes its lasting part as a form-encoded persistence string.
//
// Thread safety: every member may be called from any thread. The token
// parameters and the expiration date are under a lock of their own; the
// queue of waiting requests and the refresh decision are under a re-entrant
// lock. Nothing is called out (callbacks, notifications, fetchers) while the
// parameter lock is held. Make it with authenticationWithServiceProvider or
// std::make_shared (it hands itself to the fetchers it starts).
class HtkOAuth2Authentication final : public HtkFetcherAuthorizationProtocol,
                                      public std::enable_shared_from_this<HtkOAuth2Authentication> {
public:
    using CompletionHandler = HtkOAuth2AuthorizationArgs::CompletionHandler;
    // Told when a token fetch ends: (this, the fetcher or null, the error or null).
    using TokenFetchCallback = std::function<void(
        HtkOAuth2Authentication& auth, const std::shared_ptr<HtkHTTPFetcher>& fetcher, const os::Error* error)>;

    // Names of the token parameters (the provider's own) and of what the
    // sign-in learns about the user.
    static constexpr std::string_view AccessTokenKey = HtkOAuth2TokenParameters::AccessTokenKey;
    static constexpr std::string_view RefreshTokenKey = HtkOAuth2TokenParameters::RefreshTokenKey;
    static constexpr std::string_view CodeKey = HtkOAuth2TokenParameters::CodeKey;
    static constexpr std::string_view AssertionKey = "assertion";
    static constexpr std::string_view ErrorKey = HtkOAuth2TokenParameters::ErrorKey;
    static constexpr std::string_view TokenTypeKey = "token_type";
    static constexpr std::string_view ScopeKey = "scope";
    static constexpr std::string_view ExpiresInKey = HtkOAuth2TokenParameters::ExpiresInKey;
    static constexpr std::string_view ServiceProviderKey = "serviceProvider";
    static constexpr std::string_view EmailKey = "email";
    static constexpr std::string_view EmailVerifiedKey = "isVerified";

    // The expiry margin: a token expiring sooner than this is refreshed first.
    static constexpr double RefreshMargin = 60.0;
    // The longest wait between retries of a token fetch.
    static constexpr double TokenFetchMaxRetryInterval = 15.0;

    HtkOAuth2Authentication() = default;
    static std::shared_ptr<HtkOAuth2Authentication> authenticationWithServiceProvider(
        std::optional<std::string> serviceProvider, std::optional<os::Url> tokenURL, std::string redirectURI,
        std::string clientID, std::string clientSecret);

    // --- Client identity ---
    std::string clientID() const;
    void setClientID(std::string value);
    std::string clientSecret() const;
    void setClientSecret(std::string value);
    std::string redirectURI() const;
    void setRedirectURI(std::string value);
    std::optional<os::Url> tokenURL() const;
    void setTokenURL(std::optional<os::Url> url);
    // Extra name/value pairs merged into every token request body (last, so
    // they replace fields of the same name).
    std::map<std::string, std::string> additionalTokenRequestParameters() const;
    void setAdditionalTokenRequestParameters(std::map<std::string, std::string> parameters);

    // --- Token parameters: one key of parameters() each; nullopt removes ---
    // The access token; empty when there is none or when it holds a control
    // character (such a token would break the "Authorization" header line,
    // so it counts as no token).
    std::string accessToken() const;
    void setAccessToken(std::optional<std::string> value);
    std::string refreshToken() const;
    void setRefreshToken(std::optional<std::string> value);
    std::string code() const;
    void setCode(std::optional<std::string> value);
    std::string assertion() const;
    void setAssertion(std::optional<std::string> value);
    std::string errorString() const;
    void setErrorString(std::optional<std::string> value);
    std::string tokenType() const;
    void setTokenType(std::optional<std::string> value);
    std::string scope() const;
    void setScope(std::optional<std::string> value);
    std::string serviceProvider() const;
    void setServiceProvider(std::optional<std::string> value);
    std::string userEmail() const override;
    void setUserEmail(std::optional<std::string> value);
    std::string userEmailIsVerified() const;
    void setUserEmailIsVerified(std::optional<std::string> value);
    // The token's lifetime in seconds; the setter also recomputes the
    // expiration date.
    std::optional<int64_t> expiresIn() const;
    void setExpiresIn(std::optional<int64_t> seconds);
    // A copy of all token parameters, under the provider's names.
    os::Dictionary parameters() const;

    std::optional<os::Date> expirationDate() const;
    void setExpirationDate(std::optional<os::Date> date);

    // A refresh token, or without one an access token, is held.
    bool canAuthorize() const;

    // --- Settings ---
    // Also authorize requests whose scheme is not "https".
    bool shouldAuthorizeAllRequests() const { return m_shouldAuthorizeAllRequests; }
    void setShouldAuthorizeAllRequests(bool value) { m_shouldAuthorizeAllRequests = value; }
    std::optional<HtkHTTPFetcherServiceProtocol*> fetcherService() const override;
    void setFetcherService(HtkHTTPFetcherServiceProtocol* service) override;
    std::shared_ptr<void> userData() const;
    void setUserData(std::shared_ptr<void> data);
    // An empty value removes the key.
    void setProperty(const std::string& key, std::any value);
    std::any propertyForKey(const std::string& key) const;

    // --- Authorizing (HtkFetcherAuthorizationProtocol) ---
    // Authorizes `request` (refreshing first when needed) and then calls
    // `finished` with (this, the request, the error or null) on the calling
    // thread.
    void authorizeRequest(const std::shared_ptr<os::UrlRequest>& request, FinishedCallback finished) override;
    void authorizeRequestWithCompletionHandler(
        const std::shared_ptr<os::UrlRequest>& request, CompletionHandler handler);
    // Authorizes at once with the token held, never refreshing; true on
    // success. A null request succeeds when an access token is held.
    bool authorizeRequest(const std::shared_ptr<os::UrlRequest>& request);
    bool isAuthorizingRequest(const os::UrlRequest& request) const override;
    // The request's "Authorization" header carries the access token held now.
    bool isAuthorizedRequest(const os::UrlRequest& request) const override;
    // Empties the queue (no waiting caller is called) and stops the refresh.
    void stopAuthorization() override;
    void stopAuthorizationForRequest(const os::UrlRequest& request) override;
    // With a refresh token: forgets the access token, its expiry and the
    // error so that the next authorization refreshes, and answers true.
    std::optional<bool> primeForRefresh() override;

    // --- Tokens ---
    // Whether the next authorization must refresh first.
    bool shouldRefreshAccessToken() const;
    // Starts the token request that what is held calls for (a refresh, a
    // code exchange or an assertion) and answers its fetcher; null when
    // there is nothing to exchange (no callback) or the fetch could not
    // start (the callback has then been called with the status domain's -1).
    std::shared_ptr<HtkHTTPFetcher> beginTokenFetchWithDelegate(TokenFetchCallback callback);
    // Runs the current run loop until the refresh ended or `seconds` passed.
    void waitForCompletionWithTimeout(double seconds);
    // The fetcher of the refresh under way, or null.
    std::shared_ptr<HtkHTTPFetcher> refreshFetcher() const;

    // Takes a token answer: a dictionary, form-encoded text, JSON bytes (an
    // object; anything else is ignored), or a persistence string.
    void setKeysForResponseDictionary(const os::Dictionary& answer);
    void setKeysForResponseString(std::string_view text);
    void setKeysForResponseJSONData(std::span<const uint8_t> data);
    void setKeysForPersistenceResponseString(std::string_view text) { setKeysForResponseString(text); }
    // "refresh_token" (or, without one, "access_token"), "serviceProvider",
    // "email", "isVerified" and "scope", form-encoded in name order.
    std::string persistenceResponseString() const;
    // Forgets the code, both tokens, the assertion, the expiry, the error and
    // the user's e-mail address (client identity, scope, token type and
    // provider stay).
    void reset();

    // "htk-oauth2 <bundle identifier>/<version>".
    std::string userAgent() const;
    // Posts kHtkOAuth2FetchStarted (running) or kHtkOAuth2FetchStopped with
    // this object as sender.
    void notifyFetchIsRunning(
        bool running, const std::shared_ptr<HtkHTTPFetcher>& fetcher, std::optional<std::string_view> type) const;
    // "HtkOAuth2Authentication 0x...: {accessToken="_snip_", ...}": tokens,
    // codes and assertions are never written out.
    std::string description() const;

    // --- Helpers (also of the sign-in) ---
    // Percent-escaped UTF-8 with only letters, digits and - _ . ~ kept.
    static std::string encodedOAuthValueForString(std::string_view text);
    static std::string unencodedOAuthParameterForString(std::string_view text);
    // "name=value&..." in case-blind name order, both sides encoded.
    static std::string encodedQueryParametersForDictionary(const std::map<std::string, std::string>& fields);
    // Splits at "&", each piece at its first "=" (a piece without one is a
    // name with the empty value); a later name replaces an earlier one.
    static os::Dictionary dictionaryWithResponseString(std::string_view text);
    // As above after decoding UTF-8; nullopt when the bytes are not UTF-8.
    static std::optional<os::Dictionary> dictionaryWithResponseData(std::span<const uint8_t> data);
    // The parsed JSON object (or array); nullopt for anything else.
    static std::optional<os::Value> dictionaryWithJSONData(std::span<const uint8_t> data);
    static std::string scopeWithStrings(const std::vector<std::string>& scopes);

private:
    enum class TokenGrant { Refresh, Code, Assertion };

    bool authorizeRequestArgs(const std::shared_ptr<HtkOAuth2AuthorizationArgs>& args);
    bool authorizeRequestImmediateArgs(const std::shared_ptr<HtkOAuth2AuthorizationArgs>& args);
    void finishedRefresh(const os::Error* error);
    void tokenFetcherFinished(const std::shared_ptr<HtkHTTPFetcher>& fetcher, const HtkHTTPFetcher::Data& data,
        const os::Error* error, const TokenFetchCallback& callback);
    std::optional<std::pair<TokenGrant, std::map<std::string, std::string>>> tokenRequestFields() const;
    std::shared_ptr<HtkHTTPFetcher> makeFetcher(const os::UrlRequest& request) const;

    // Guards the client identity, the fetcher service and the caller's data
    // (the token parameters lock themselves).
    mutable std::mutex m_parametersMutex;
    std::string m_clientID;
    std::string m_clientSecret;
    std::string m_redirectURI;
    HtkOAuth2TokenParameters m_tokenParameters;
    std::optional<os::Url> m_tokenURL;
    std::map<std::string, std::string> m_additionalTokenRequestParameters;
    std::shared_ptr<void> m_userData;
    std::map<std::string, std::any> m_properties;
    HtkHTTPFetcherServiceProtocol* m_fetcherService = nullptr;

    // The queue's lock: the refresh decision and start, the queue, the
    // refresh fetcher.
    mutable os::RecursiveLock m_queueLock;
    std::shared_ptr<HtkHTTPFetcher> m_refreshFetcher;
    std::vector<std::shared_ptr<HtkOAuth2AuthorizationArgs>> m_authorizationQueue;

    std::atomic<bool> m_shouldAuthorizeAllRequests = false;
};
