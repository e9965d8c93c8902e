// HtkOAuth2Authentication: the token parameters, authorizing requests with
// the refresh queue, and the encoding helpers. Token requests and answers
// are in HtkOAuth2Authentication_tokens.cpp.

#include "clients/fetch/oauth2/HtkOAuth2Authentication.h"

#include "clients/social/PvJsonParser.h"
#include "os/core/NotificationCenter.h"
#include "os/core/Thread.h"
#include "os/core/percent_escape.h"
#include "os/core/string_format.h"
#include "os/core/utf16.h"

#include <algorithm>
#include <cctype>

namespace {

bool hasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of a multibyte UTF-8 character are negative and would
        // pass as below 0x20 without this cast.
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

bool isCaseBlindHttps(const os::Url& url)
{
    std::string scheme = url.scheme();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "https";
}

os::Error authorizationError(int64_t code, const std::shared_ptr<os::UrlRequest>& request)
{
    // The URL is added as text for the error's receiver; without a request the info keeps its
    // default value.
    os::Value info;
    if (request)
        info = os::Dictionary{{std::string(kHtkOAuth2ErrorRequestKey), request->url().string()}};
    return os::Error(std::string(kHtkOAuth2ErrorDomain), code, std::move(info));
}

}

std::shared_ptr<HtkOAuth2Authentication> HtkOAuth2Authentication::authenticationWithServiceProvider(
    std::optional<std::string> serviceProvider, std::optional<os::Url> tokenURL, std::string redirectURI,
    std::string clientID, std::string clientSecret)
{
    // The object has to be owned by a shared_ptr, because authorizeRequestImmediateArgs calls
    // shared_from_this.
    auto auth = std::make_shared<HtkOAuth2Authentication>();
    auth->setServiceProvider(std::move(serviceProvider));
    auth->setTokenURL(std::move(tokenURL));
    auth->setRedirectURI(std::move(redirectURI));
    auth->setClientID(std::move(clientID));
    auth->setClientSecret(std::move(clientSecret));
    return auth;
}

// --- Client identity and settings -----------------------------------------------

std::string HtkOAuth2Authentication::clientID() const
{
    // m_parametersMutex guards the client settings, the service, the user data and the properties.
    // The getters return copies, so no caller holds a reference into a field that another thread
    // may be replacing.
    std::lock_guard lock(m_parametersMutex);
    return m_clientID;
}

void HtkOAuth2Authentication::setClientID(std::string value)
{
    std::lock_guard lock(m_parametersMutex);
    m_clientID = std::move(value);
}

std::string HtkOAuth2Authentication::clientSecret() const
{
    std::lock_guard lock(m_parametersMutex);
    return m_clientSecret;
}

void HtkOAuth2Authentication::setClientSecret(std::string value)
{
    std::lock_guard lock(m_parametersMutex);
    m_clientSecret = std::move(value);
}

std::string HtkOAuth2Authentication::redirectURI() const
{
    std::lock_guard lock(m_parametersMutex);
    return m_redirectURI;
}

void HtkOAuth2Authentication::setRedirectURI(std::string value)
{
    std::lock_guard lock(m_parametersMutex);
    m_redirectURI = std::move(value);
}

std::optional<os::Url> HtkOAuth2Authentication::tokenURL() const
{
    std::lock_guard lock(m_parametersMutex);
    return m_tokenURL;
}

void HtkOAuth2Authentication::setTokenURL(std::optional<os::Url> url)
{
    std::lock_guard lock(m_parametersMutex);
    m_tokenURL = std::move(url);
}

std::map<std::string, std::string> HtkOAuth2Authentication::additionalTokenRequestParameters() const
{
    std::lock_guard lock(m_parametersMutex);
    return m_additionalTokenRequestParameters;
}

void HtkOAuth2Authentication::setAdditionalTokenRequestParameters(std::map<std::string, std::string> parameters)
{
    std::lock_guard lock(m_parametersMutex);
    m_additionalTokenRequestParameters = std::move(parameters);
}

std::optional<HtkHTTPFetcherServiceProtocol*> HtkOAuth2Authentication::fetcherService() const
{
    std::lock_guard lock(m_parametersMutex);
    return m_fetcherService;
}

void HtkOAuth2Authentication::setFetcherService(HtkHTTPFetcherServiceProtocol* service)
{
    std::lock_guard lock(m_parametersMutex);
    // Only the raw pointer is kept, so the service has to outlive its use here.
    m_fetcherService = service;
}

std::shared_ptr<void> HtkOAuth2Authentication::userData() const
{
    std::lock_guard lock(m_parametersMutex);
    return m_userData;
}

void HtkOAuth2Authentication::setUserData(std::shared_ptr<void> data)
{
    std::lock_guard lock(m_parametersMutex);
    m_userData = std::move(data);
}

void HtkOAuth2Authentication::setProperty(const std::string& key, std::any value)
{
    std::lock_guard lock(m_parametersMutex);
    // An empty value removes the key, so an empty result from propertyForKey means that nothing is
    // set.
    if (!value.has_value()) {
        m_properties.erase(key);
        return;
    }
    m_properties[key] = std::move(value);
}

std::any HtkOAuth2Authentication::propertyForKey(const std::string& key) const
{
    std::lock_guard lock(m_parametersMutex);
    auto found = m_properties.find(key);
    return found == m_properties.end() ? std::any() : found->second;
}

// --- Token parameters --------------------------------------------------------------

std::string HtkOAuth2Authentication::accessToken() const
{
    std::string token = m_tokenParameters.string(AccessTokenKey);
    // A line break in the token would end the Authorization header early, so a token with control
    // characters reads as none. canAuthorize, shouldRefreshAccessToken and isAuthorizedRequest see
    // it as missing too, and with a refresh token at hand the next queued authorization fetches a
    // new one.
    return hasControlCharacter(token) ? std::string() : token;
}

void HtkOAuth2Authentication::setAccessToken(std::optional<std::string> value)
{
    // The token values live in m_tokenParameters and are reached without m_parametersMutex, unlike
    // the settings above.
    m_tokenParameters.setString(AccessTokenKey, std::move(value));
}

std::string HtkOAuth2Authentication::refreshToken() const
{
    return m_tokenParameters.string(RefreshTokenKey);
}

void HtkOAuth2Authentication::setRefreshToken(std::optional<std::string> value)
{
    m_tokenParameters.setString(RefreshTokenKey, std::move(value));
}

std::string HtkOAuth2Authentication::code() const
{
    return m_tokenParameters.string(CodeKey);
}

void HtkOAuth2Authentication::setCode(std::optional<std::string> value)
{
    m_tokenParameters.setString(CodeKey, std::move(value));
}

std::string HtkOAuth2Authentication::assertion() const
{
    return m_tokenParameters.string(AssertionKey);
}

void HtkOAuth2Authentication::setAssertion(std::optional<std::string> value)
{
    m_tokenParameters.setString(AssertionKey, std::move(value));
}

std::string HtkOAuth2Authentication::errorString() const
{
    return m_tokenParameters.string(ErrorKey);
}

void HtkOAuth2Authentication::setErrorString(std::optional<std::string> value)
{
    m_tokenParameters.setString(ErrorKey, std::move(value));
}

std::string HtkOAuth2Authentication::tokenType() const
{
    return m_tokenParameters.string(TokenTypeKey);
}

void HtkOAuth2Authentication::setTokenType(std::optional<std::string> value)
{
    m_tokenParameters.setString(TokenTypeKey, std::move(value));
}

std::string HtkOAuth2Authentication::scope() const
{
    return m_tokenParameters.string(ScopeKey);
}

void HtkOAuth2Authentication::setScope(std::optional<std::string> value)
{
    m_tokenParameters.setString(ScopeKey, std::move(value));
}

std::string HtkOAuth2Authentication::serviceProvider() const
{
    return m_tokenParameters.string(ServiceProviderKey);
}

void HtkOAuth2Authentication::setServiceProvider(std::optional<std::string> value)
{
    m_tokenParameters.setString(ServiceProviderKey, std::move(value));
}

std::string HtkOAuth2Authentication::userEmail() const
{
    return m_tokenParameters.string(EmailKey);
}

void HtkOAuth2Authentication::setUserEmail(std::optional<std::string> value)
{
    m_tokenParameters.setString(EmailKey, std::move(value));
}

std::string HtkOAuth2Authentication::userEmailIsVerified() const
{
    return m_tokenParameters.string(EmailVerifiedKey);
}

void HtkOAuth2Authentication::setUserEmailIsVerified(std::optional<std::string> value)
{
    m_tokenParameters.setString(EmailVerifiedKey, std::move(value));
}

std::optional<int64_t> HtkOAuth2Authentication::expiresIn() const
{
    return m_tokenParameters.expiresIn();
}

void HtkOAuth2Authentication::setExpiresIn(std::optional<int64_t> seconds)
{
    m_tokenParameters.setExpiresIn(seconds);
}

os::Dictionary HtkOAuth2Authentication::parameters() const
{
    return m_tokenParameters.dictionary();
}

std::optional<os::Date> HtkOAuth2Authentication::expirationDate() const
{
    return m_tokenParameters.expirationDate();
}

void HtkOAuth2Authentication::setExpirationDate(std::optional<os::Date> date)
{
    m_tokenParameters.setExpirationDate(date);
}

bool HtkOAuth2Authentication::canAuthorize() const
{
    // A refresh token is enough, since an access token can be fetched with it. The expiration date
    // is not looked at, so an expired access token alone also gives true.
    std::string token = refreshToken();
    if (token.empty())
        token = accessToken();
    return !token.empty();
}

// --- Authorizing ------------------------------------------------------------------

void HtkOAuth2Authentication::authorizeRequest(
    const std::shared_ptr<os::UrlRequest>& request, FinishedCallback finished)
{
    // The calling thread is recorded here, so that the callback comes back to it even when a
    // refresh ends on another one.
    authorizeRequestArgs(
        HtkOAuth2AuthorizationArgs::argsWithRequest(request, std::move(finished), nullptr, os::Thread::current()));
}

void HtkOAuth2Authentication::authorizeRequestWithCompletionHandler(
    const std::shared_ptr<os::UrlRequest>& request, CompletionHandler handler)
{
    authorizeRequestArgs(
        HtkOAuth2AuthorizationArgs::argsWithRequest(request, nullptr, std::move(handler), os::Thread::current()));
}

// This overload neither waits nor starts a refresh: it uses the access token held now, expired or
// not, and the return value is the only report of failure.
bool HtkOAuth2Authentication::authorizeRequest(const std::shared_ptr<os::UrlRequest>& request)
{
    return authorizeRequestImmediateArgs(
        HtkOAuth2AuthorizationArgs::argsWithRequest(request, nullptr, nullptr, os::Thread::current()));
}

bool HtkOAuth2Authentication::authorizeRequestArgs(const std::shared_ptr<HtkOAuth2AuthorizationArgs>& args)
{
    // One lock covers the check, the start of the refresh and the queueing. Two threads therefore
    // cannot both start a refresh, and finishedRefresh on another thread cannot empty the queue
    // just before this request joins it.
    std::lock_guard lock(m_queueLock);
    if (shouldRefreshAccessToken() && !m_refreshFetcher) {
        m_refreshFetcher =
            beginTokenFetchWithDelegate([](HtkOAuth2Authentication& auth, const std::shared_ptr<HtkHTTPFetcher>&,
                                            const os::Error* error) { auth.finishedRefresh(error); });
    }
    // While a refresh runs, later requests join the queue without a look at the token, and are
    // served in order of arrival.
    if (m_refreshFetcher) {
        m_authorizationQueue.push_back(args);
        // True means only that the request waits; its outcome comes through the callback.
        return true;
    }
    // Reached when the token is fresh enough, when there is nothing to refresh it with, or when
    // the start above gave no fetcher. The token held now then decides.
    return authorizeRequestImmediateArgs(args);
}

bool HtkOAuth2Authentication::authorizeRequestImmediateArgs(const std::shared_ptr<HtkOAuth2AuthorizationArgs>& args)
{
    const auto& request = args->request;
    std::optional<os::Error> failure;
    std::string token = accessToken();
    // The scheme is tested before the token, so a plain http request gets no token unless
    // shouldAuthorizeAllRequests allows it. Without a request there is no URL to test, and the
    // outcome depends on the token alone.
    if (request && !shouldAuthorizeAllRequests() && !isCaseBlindHttps(request->url())) {
        failure = authorizationError(kHtkOAuth2ErrorUnauthorizableRequest, request);
    } else if (!token.empty()) {
        if (request)
            request->setValue("Bearer " + token, "Authorization");
        // Success clears an error set earlier, as both the callback and the return value go by
        // this field.
        args->error.reset();
    } else {
        failure = authorizationError(kHtkOAuth2ErrorAuthorizationFailed, request);
    }
    // An error already present wins, so a waiting caller learns why the refresh failed and not
    // just that no token was there.
    if (failure && !args->error)
        args->error = std::move(failure);

    if (args->hasCallback()) {
        // The closure owns this object and the arguments, so both, and the error pointer taken
        // from the arguments, are still valid when it runs later on another thread.
        auto self = shared_from_this();
        auto call = [self, args] {
            const os::Error* error = args->error ? &*args->error : nullptr;
            if (args->callback)
                args->callback(*self, args->request, error);
            if (args->completionHandler)
                args->completionHandler(error);
        };
        // On the recorded thread, or with none recorded, the callback runs before this method
        // returns; otherwise it is handed to that thread.
        if (!args->thread || args->thread == os::Thread::current())
            call();
        else
            os::performOnThread(args->thread, std::move(call), false);
    }
    return !args->error;
}

void HtkOAuth2Authentication::finishedRefresh(const os::Error* error)
{
    // The queue is moved out and the fetcher cleared under the lock, but the callbacks run after
    // it is released. A callback that authorizes another request then finds no finished fetcher to
    // queue behind, and can start a new refresh.
    std::vector<std::shared_ptr<HtkOAuth2AuthorizationArgs>> waiting;
    {
        std::lock_guard lock(m_queueLock);
        m_refreshFetcher = nullptr;
        waiting = std::exchange(m_authorizationQueue, {});
    }
    bool hasAccessToken = !accessToken().empty();
    // Posted before the waiting requests are served, so observers hear of the new token before
    // those requests' callbacks run.
    if (hasAccessToken && !error)
        os::NotificationCenter::defaultCenter().post(std::string(kHtkOAuth2AccessTokenRefreshed), this);
    for (const auto& args : waiting) {
        // The refresh's error counts only when no access token is left. If the refresh fails while
        // an old token is still held, the waiting requests go out with that token.
        if (!hasAccessToken && !args->error && error)
            args->error = *error;
        authorizeRequestImmediateArgs(args);
    }
}

bool HtkOAuth2Authentication::isAuthorizingRequest(const os::UrlRequest& request) const
{
    std::lock_guard lock(m_queueLock);
    // Requests are matched by address, so a different object with the same URL does not count.
    // Only requests waiting for a refresh are in the queue.
    return std::any_of(m_authorizationQueue.begin(), m_authorizationQueue.end(),
        [&](const auto& args) { return args->request.get() == &request; });
}

bool HtkOAuth2Authentication::isAuthorizedRequest(const os::UrlRequest& request) const
{
    // The header must carry the token held now: after a 401 primed a refresh,
    // a retry's old header does not count, so the retry is authorized anew.
    std::string token = accessToken();
    // Without the test for an empty token, a bare "Bearer " header would count as authorized.
    return !token.empty() && request.valueForHttpHeaderField("Authorization") == "Bearer " + token;
}

void HtkOAuth2Authentication::stopAuthorization()
{
    std::shared_ptr<HtkHTTPFetcher> fetcher;
    {
        std::lock_guard lock(m_queueLock);
        // The waiting requests are dropped without a call to their callbacks.
        m_authorizationQueue.clear();
        fetcher = std::exchange(m_refreshFetcher, nullptr);
    }
    // Stopped after the lock is released, so the fetcher's own work does not run under
    // m_queueLock.
    if (fetcher)
        fetcher->stopFetching();
}

void HtkOAuth2Authentication::stopAuthorizationForRequest(const os::UrlRequest& request)
{
    std::lock_guard lock(m_queueLock);
    // Only this request leaves the queue, again without its callback. The refresh goes on even if
    // nobody waits any more.
    std::erase_if(m_authorizationQueue, [&](const auto& args) { return args->request.get() == &request; });
}

std::optional<bool> HtkOAuth2Authentication::primeForRefresh()
{
    return m_tokenParameters.primeForRefresh();
}

bool HtkOAuth2Authentication::shouldRefreshAccessToken() const
{
    // With neither a refresh token nor an assertion there is nothing to fetch a token with, so the
    // present one stays in use whatever its date.
    if (refreshToken().empty() && assertion().empty())
        return false;
    if (accessToken().empty())
        return true;
    auto expiry = expirationDate();
    // A token without a known date is treated as due. A date already past gives a negative
    // interval, which is below the margin as well.
    return !expiry || expiry->timeIntervalSince(os::Date::now()) < RefreshMargin;
}

std::shared_ptr<HtkHTTPFetcher> HtkOAuth2Authentication::refreshFetcher() const
{
    std::lock_guard lock(m_queueLock);
    return m_refreshFetcher;
}

void HtkOAuth2Authentication::waitForCompletionWithTimeout(double seconds)
{
    // refreshFetcher returns a shared copy and releases the lock before the wait, so
    // finishedRefresh can take the lock meanwhile and clear the member without destroying the
    // fetcher being waited on.
    if (auto fetcher = refreshFetcher())
        fetcher->waitForCompletionWithTimeout(seconds);
}

// --- Description --------------------------------------------------------------------

std::string HtkOAuth2Authentication::description() const
{
    std::vector<std::string> pairs;
    // Takes only whether a value is present, so the secret itself cannot reach the description.
    auto secret = [&](std::string_view name, bool present) {
        if (present)
            pairs.push_back(std::string(name) + "=\"_snip_\"");
    };
    auto parameters = this->parameters();
    // Asks the stored parameters and not accessToken(), so a token held back for its control
    // characters is still listed as present.
    secret("accessToken", parameters.contains(AccessTokenKey));
    secret("refreshToken", parameters.contains(RefreshTokenKey));
    secret("code", parameters.contains(CodeKey));
    secret("assertion", parameters.contains(AssertionKey));
    if (auto expiry = expirationDate())
        pairs.push_back("expirationDate=\"" + expiry->description() + "\"");
    // The type is checked because the stored value need not be a string.
    if (auto error = parameters.get(ErrorKey); error && error->isString())
        pairs.push_back("errorString=\"" + error->asString() + "\"");
    std::string joined;
    for (const auto& pair : pairs)
        joined += (joined.empty() ? "" : ", ") + pair;
    return os::formatString("HtkOAuth2Authentication %p: {", static_cast<const void*>(this)) + joined + "}";
}

// --- Helpers -------------------------------------------------------------------------

std::string HtkOAuth2Authentication::encodedOAuthValueForString(std::string_view text)
{
    // Everything outside the unreserved set is escaped, so an ampersand or equals sign inside a
    // name or value cannot be read as a separator.
    return os::addPercentEscapes(text, os::EscapeSet::Unreserved);
}

std::string HtkOAuth2Authentication::unencodedOAuthParameterForString(std::string_view text)
{
    return os::removePercentEscapes(text);
}

std::string HtkOAuth2Authentication::encodedQueryParametersForDictionary(
    const std::map<std::string, std::string>& fields)
{
    std::vector<std::pair<std::string, std::string>> sorted(fields.begin(), fields.end());
    // The map orders by bytes, with capitals first: "Zeta" before "alpha". This sort ignores case
    // and puts "alpha" first; being stable, it leaves names that differ only in case in the map's
    // order. The unsigned parameters matter because tolower is undefined for negative values other
    // than EOF.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
            [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
    });
    std::string result;
    for (const auto& [name, value] : sorted) {
        if (!result.empty())
            result += '&';
        result += encodedOAuthValueForString(name) + "=" + encodedOAuthValueForString(value);
    }
    return result;
}

os::Dictionary HtkOAuth2Authentication::dictionaryWithResponseString(std::string_view text)
{
    os::Dictionary result;
    size_t start = 0;
    // The last piece sets start to one past the size, which ends the loop. After a trailing
    // ampersand, start equals the size, and one empty piece is skipped.
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        // Only the first equals sign splits: "a&b=x=y" gives "a" an empty value and "b" the value
        // "x=y".
        size_t equals = piece.find('=');
        std::string_view name = piece.substr(0, equals);
        std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        // Escapes are removed after the split, so a "%26" in a value becomes an ampersand there
        // and does not start a new field.
        result.set(unencodedOAuthParameterForString(name), unencodedOAuthParameterForString(value));
    }
    return result;
}

std::optional<os::Dictionary> HtkOAuth2Authentication::dictionaryWithResponseData(std::span<const uint8_t> data)
{
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    // Bytes that are not valid UTF-8 give nullopt, which differs from the empty dictionary that
    // empty data gives.
    if (!os::isValidUTF8(text))
        return std::nullopt;
    return dictionaryWithResponseString(text);
}

std::optional<os::Value> HtkOAuth2Authentication::dictionaryWithJSONData(std::span<const uint8_t> data)
{
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!os::isValidUTF8(text))
        return std::nullopt;
    PvJsonParser parser;
    // The parsed value is returned as it is, without a test that it is a dictionary, so callers
    // have to check its type.
    return parser.objectWithString(text);
}

std::string HtkOAuth2Authentication::scopeWithStrings(const std::vector<std::string>& scopes)
{
    std::string result;
    // One space goes between scopes and none at the ends: "a" and "b" give "a b", and an empty
    // list gives an empty string.
    for (size_t i = 0; i < scopes.size(); ++i)
        result += (i == 0 ? "" : " ") + scopes[i];
    return result;
}
