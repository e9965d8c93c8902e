// HtkOAuth2Authentication: token requests (refresh, code exchange,
// assertion), token answers, the persistence string and notifications.

#include "clients/fetch/oauth2/HtkOAuth2Authentication.h"

#include "os/core/NotificationCenter.h"
#include "os/data/Bundle.h"

namespace {

// The path of the JWT bearer grant type; its host is the provider's.
constexpr std::string_view kJWTBearerGrantTypePath = "/grant_type/jwt/1.0/bearer";
constexpr std::string_view kJWTBearerGrantTypeBase = "https://oauth.net";

// Fetcher property keys of a token fetch.
constexpr std::string_view kDelegatePropertyKey = "delegate";
constexpr std::string_view kSelectorPropertyKey = "sel";

// A missing entry and one that is not text both give an empty string, so userAgent needs just one
// test for either.
std::string bundleInfoText(const os::Bundle& bundle, std::string_view key)
{
    auto value = bundle.infoDictionaryValue(key);
    return value && value->isString() ? value->asString() : std::string();
}

bool isJSONContentType(const HtkHTTPFetcher& fetcher)
{
    // An answer without headers counts as not JSON. The type is matched as a prefix, so a value
    // such as "application/json; charset=utf-8" passes too.
    const os::HttpHeaderFields* headers = fetcher.responseHeaders();
    if (!headers)
        return false;
    return headers->value("Content-Type").value_or("").starts_with("application/json");
}

// The error of a failed token fetch with the provider's JSON error body, when
// there is one, under "json" (the old user information wins on a clash).
os::Error errorWithJSONBody(const os::Error& error, const os::Value& json)
{
    os::Dictionary info{{std::string(kHtkOAuth2ErrorJSONKey), json}};
    if (error.userInfo.isDictionary()) {
        for (const auto& [key, value] : error.userInfo.asDictionary())
            info.set(key, value);
    }
    // Domain, code and underlying error are carried over, so a caller that tests them sees the
    // same failure as before; just the user information grows.
    return os::Error(error.domain, error.code, std::move(info), error.underlying);
}

}

// Chooses one grant from what is held, in the order refresh token, code, assertion, and gives
// nullopt when none is there. With both a refresh token and a code, the request is a
// "refresh_token" one and the code is not sent.
std::optional<std::pair<HtkOAuth2Authentication::TokenGrant, std::map<std::string, std::string>>>
HtkOAuth2Authentication::tokenRequestFields() const
{
    std::map<std::string, std::string> fields;
    TokenGrant grant;
    if (std::string refresh = refreshToken(); !refresh.empty()) {
        grant = TokenGrant::Refresh;
        fields = {{"grant_type", "refresh_token"}, {"refresh_token", refresh}};
    } else if (std::string code = this->code(); !code.empty()) {
        grant = TokenGrant::Code;
        fields = {{"grant_type", "authorization_code"}, {"code", code}};
        // The redirect URI and the scope go out with the code grant alone; an empty one is left
        // out rather than sent as an empty field.
        if (std::string redirect = redirectURI(); !redirect.empty())
            fields["redirect_uri"] = redirect;
        if (std::string scope = this->scope(); !scope.empty())
            fields["scope"] = scope;
    } else if (std::string assertion = this->assertion(); !assertion.empty()) {
        grant = TokenGrant::Assertion;
        fields = {{"assertion", assertion},
            {"grant_type", std::string(kJWTBearerGrantTypeBase) + std::string(kJWTBearerGrantTypePath)}};
    } else {
        return std::nullopt;
    }
    // The client's identity is added whichever grant was chosen.
    if (std::string id = clientID(); !id.empty())
        fields["client_id"] = id;
    if (std::string secret = clientSecret(); !secret.empty())
        fields["client_secret"] = secret;
    // These come last and assign by name, so an additional parameter replaces a field set above:
    // an additional "scope" wins over the authentication's own.
    for (const auto& [name, value] : additionalTokenRequestParameters())
        fields[name] = value;
    return std::make_pair(grant, std::move(fields));
}

std::shared_ptr<HtkHTTPFetcher> HtkOAuth2Authentication::makeFetcher(const os::UrlRequest& request) const
{
    if (auto service = fetcherService().value_or(nullptr)) {
        auto fetcher = service->fetcherWithRequest(request);
        // This request is what obtains the token, so it must not wait for, or carry, an
        // authorization of its own.
        fetcher->setAuthorizer(nullptr);
        return fetcher;
    }
    return HtkHTTPFetcher::fetcherWithRequest(request);
}

// Returns the running fetcher, or null in three cases. With nothing to ask with, the callback is
// not called. Without a token URL, or when the fetch does not start, the callback has already run
// with a null fetcher and code -1 by the time null is returned. A caller that handles the null
// result itself must therefore ignore a callback with a null fetcher, as the sign-in does.
std::shared_ptr<HtkHTTPFetcher> HtkOAuth2Authentication::beginTokenFetchWithDelegate(TokenFetchCallback callback)
{
    auto request = tokenRequestFields();
    if (!request)
        return nullptr;
    auto [grant, fields] = std::move(*request);
    const char* type = grant == TokenGrant::Refresh ? "refresh" : grant == TokenGrant::Code ? "token" : "assertion";

    auto url = tokenURL();
    if (!url) {
        os::Error error(std::string(kHtkHTTPFetcherStatusDomain), -1);
        if (callback)
            callback(*this, nullptr, &error);
        return nullptr;
    }
    os::UrlRequest urlRequest(*url);
    urlRequest.setValue("application/x-www-form-urlencoded", "Content-Type");
    urlRequest.setValue(userAgent(), "User-Agent");
    auto fetcher = makeFetcher(urlRequest);
    std::string body = encodedQueryParametersForDictionary(fields);
    fetcher->setPostData(os::Bytes(body.begin(), body.end()));
    std::string host = url->host();
    if (grant == TokenGrant::Refresh)
        fetcher->setComment("refresh token for " + host);
    else
        fetcher->setComment("fetch tokens for " + host);
    fetcher->setRetryEnabled(true);
    fetcher->setMaxRetryInterval(TokenFetchMaxRetryInterval);
    // The callback travels with the fetcher as a property. It is read back when the answer comes,
    // and tokenFetcherFinished clears it.
    fetcher->setProperty(std::string(kDelegatePropertyKey), callback);
    fetcher->setProperty(std::string(kSelectorPropertyKey), std::string("tokenFetcher:finishedWithData:error:"));

    // A fetch that cannot begin calls its callbacks inside the begin: that
    // answer is replaced by the status domain's -1 below.
    auto beginning = std::make_shared<bool>(true);
    bool started = fetcher->beginFetchWithDelegate(shared_from_this(),
        [self = shared_from_this(), beginning](
            HtkHTTPFetcher& fetcher, const HtkHTTPFetcher::Data& data, const os::Error* error) {
            // The flag is shared because the lambda outlives this call. An answer without an error
            // passes even during the begin, and once the begin has returned errors pass as well.
            if (*beginning && error)
                return;
            // The property must hold exactly a TokenFetchCallback: std::any_cast throws on another
            // type and on an empty property.
            auto callback =
                std::any_cast<TokenFetchCallback>(fetcher.propertyForKey(std::string(kDelegatePropertyKey)));
            self->tokenFetcherFinished(fetcher.shared_from_this(), data, error, callback);
        });
    *beginning = false;
    if (!started) {
        os::Error error(std::string(kHtkHTTPFetcherStatusDomain), -1);
        if (callback)
            callback(*this, nullptr, &error);
        return nullptr;
    }
    // Sent just for a fetch that began; tokenFetcherFinished sends the matching stop.
    notifyFetchIsRunning(true, fetcher, type);
    return fetcher;
}

// Works in a fixed order: the stop notification, then the new tokens, then the callback. The
// callback can thus read the new tokens from the authentication it is given.
void HtkOAuth2Authentication::tokenFetcherFinished(const std::shared_ptr<HtkHTTPFetcher>& fetcher,
    const HtkHTTPFetcher::Data& data, const os::Error* error, const TokenFetchCallback& callback)
{
    notifyFetchIsRunning(false, fetcher, std::nullopt);
    bool isJSON = isJSONContentType(*fetcher);
    bool hasBody = data && !data->empty();
    std::optional<os::Error> failure = error ? std::optional<os::Error>(*error) : std::nullopt;
    // On success the content type picks the parser: JSON, or else the form-encoded "name=value"
    // text. An empty body changes no token and is still reported without an error.
    if (!error && hasBody) {
        if (isJSON)
            setKeysForResponseJSONData(*data);
        else
            setKeysForResponseString(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    } else if (error && hasBody && isJSON) {
        // A failed fetch leaves the tokens as they were. Its body is used just to enrich the
        // error, and only if it is a JSON dictionary with something in it; otherwise the plain
        // error is passed on.
        auto json = dictionaryWithJSONData(*data);
        if (json && json->isDictionary() && !json->asDictionary().isEmpty())
            failure = errorWithJSONBody(*error, *json);
    }
    if (callback)
        callback(*this, fetcher, failure ? &*failure : nullptr);
    // Dropping the stored callback frees what it captured; one that held the fetcher would
    // otherwise keep both alive through each other.
    fetcher->setProperty(std::string(kDelegatePropertyKey), std::any());
}

// --- Token answers --------------------------------------------------------------------

void HtkOAuth2Authentication::setKeysForResponseDictionary(const os::Dictionary& answer)
{
    // Page answers and token answers both arrive here. The notification depends on the result of
    // the merge, so not every answer posts one.
    if (m_tokenParameters.merge(answer))
        os::NotificationCenter::defaultCenter().post(std::string(kHtkOAuth2RefreshTokenChanged), this);
}

void HtkOAuth2Authentication::setKeysForResponseString(std::string_view text)
{
    // Text that gives no dictionary leaves the parameters unchanged.
    auto answer = dictionaryWithResponseData(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    if (answer)
        setKeysForResponseDictionary(*answer);
}

void HtkOAuth2Authentication::setKeysForResponseJSONData(std::span<const uint8_t> data)
{
    auto json = dictionaryWithJSONData(data);
    // Valid JSON of another kind, such as an array, is ignored.
    if (json && json->isDictionary())
        setKeysForResponseDictionary(json->asDictionary());
}

std::string HtkOAuth2Authentication::persistenceResponseString() const
{
    std::map<std::string, std::string> fields;
    auto add = [&](std::string_view name, std::string value) {
        // Empty values are left out, so the string names just what is known.
        if (!value.empty())
            fields[std::string(name)] = std::move(value);
    };
    std::string refresh = refreshToken();
    add(RefreshTokenKey, refresh);
    // The access token is written only when there is no refresh token, since a refresh token can
    // obtain a new one. Holding refresh "r" and access "a", the string carries "r" alone.
    if (refresh.empty())
        add(AccessTokenKey, accessToken());
    add(ServiceProviderKey, serviceProvider());
    add(EmailKey, userEmail());
    add(EmailVerifiedKey, userEmailIsVerified());
    add(ScopeKey, scope());
    return encodedQueryParametersForDictionary(fields);
}

void HtkOAuth2Authentication::reset()
{
    // The keys of the scope and the service provider are not in this list, so they outlast a
    // reset.
    m_tokenParameters.removeKeys(
        {CodeKey, AccessTokenKey, RefreshTokenKey, AssertionKey, ExpiresInKey, ErrorKey, EmailKey, EmailVerifiedKey});
}

// --- Identity and notifications ------------------------------------------------------------

std::string HtkOAuth2Authentication::userAgent() const
{
    auto bundle = os::Bundle::main();
    std::string identifier = bundleInfoText(bundle, "CFBundleIdentifier");
    // Without an identifier the version is not looked up at all.
    if (identifier.empty())
        return "htk-oauth2";
    std::string version = bundleInfoText(bundle, "CFBundleShortVersionString");
    if (version.empty())
        version = bundleInfoText(bundle, "CFBundleVersion");
    // Identifier "org.sample.app" and version "2.1" give "htk-oauth2 org.sample.app/2.1"; without
    // either version entry the slash goes too.
    return "htk-oauth2 " + identifier + (version.empty() ? "" : "/" + version);
}

// The fetcher is passed on as its description text, not as an object. The type is optional: the
// token fetch names it at the start and leaves it out at the stop, so an observer that needs it
// then must remember it.
void HtkOAuth2Authentication::notifyFetchIsRunning(
    bool running, const std::shared_ptr<HtkHTTPFetcher>& fetcher, std::optional<std::string_view> type) const
{
    os::Dictionary info;
    if (fetcher)
        info.set(std::string(kHtkOAuth2FetcherKey), fetcher->description());
    if (type)
        info.set(std::string(kHtkOAuth2FetchTypeKey), std::string(*type));
    os::NotificationCenter::defaultCenter().post(
        std::string(running ? kHtkOAuth2FetchStarted : kHtkOAuth2FetchStopped), this, std::move(info));
}
