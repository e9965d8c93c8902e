/*
 * Runs a sign-in from the provider's page to the finished callback. startSigningIn hands the
 * page's request to the web request selector; the answer is recognised in a page title or a
 * redirect, and its code is exchanged for tokens. User information may be fetched after that, and
 * finishSignInWithError reports the result once. Meanwhile a reachability watch posts
 * notifications when the network is lost and found. The object must be owned by a shared_ptr,
 * since most steps take a reference to themselves while callbacks run.
 */
#include "clients/fetch/oauth2/HtkOAuth2SignIn.h"

#include "os/core/NotificationCenter.h"
#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/net/url_error.h"

namespace {

constexpr std::string_view kNativeClientRedirectURI = "urn:ietf:wg:oauth:2.0:oob";

os::Error oauthError(int64_t code, os::Value info = {})
{
    return os::Error(std::string(kHtkOAuth2ErrorDomain), code, std::move(info));
}

// "scheme://host[:port]path" of a URL, without query and fragment.
std::string urlWithoutQuery(const os::Url& url)
{
    std::string text = url.scheme() + "://" + url.host();
    if (url.port())
        text += ":" + std::to_string(*url.port());
    return text + url.path();
}

std::shared_ptr<HtkHTTPFetcher> fetcherFor(const HtkOAuth2Authentication& auth, const os::UrlRequest& request)
{
    if (auto service = auth.fetcherService().value_or(nullptr))
        return service->fetcherWithRequest(request);
    return HtkHTTPFetcher::fetcherWithRequest(request);
}

}

// --- Provider constants -----------------------------------------------------------

std::string HtkOAuth2SignIn::nativeClientRedirectURI()
{
    return std::string(kNativeClientRedirectURI);
}

std::shared_ptr<HtkOAuth2Authentication> HtkOAuth2SignIn::standardProviderAuthenticationForScope(
    std::string scope, std::string clientID, std::string clientSecret)
{
    // With the native client redirect URI the answer is looked for in the page's title
    // (titleChanged); requestRedirectedToRequest ignores this URI.
    auto auth = HtkOAuth2Authentication::authenticationWithServiceProvider(std::string(HtkOAuth2Provider::Name),
        providerTokenURL(), nativeClientRedirectURI(), std::move(clientID), std::move(clientSecret));
    auth->setScope(std::move(scope));
    return auth;
}

void HtkOAuth2SignIn::revokeTokenForProviderAuthentication(const std::shared_ptr<HtkOAuth2Authentication>& auth)
{
    auto url = providerRevocationURL();
    // Revoking needs a usable authentication made for this provider and an endpoint. When one of
    // these is missing, just the local reset below takes place.
    if (auth->canAuthorize() && auth->serviceProvider() == HtkOAuth2Provider::Name && url) {
        // Without a refresh token the access token is what there is to revoke.
        std::string token = auth->refreshToken();
        if (token.empty())
            token = auth->accessToken();
        os::UrlRequest request(*url);
        request.setValue("application/x-www-form-urlencoded", "Content-Type");
        request.setValue(auth->userAgent(), "User-Agent");
        auto fetcher = fetcherFor(*auth, request);
        std::string body = "token=" + HtkOAuth2Authentication::encodedOAuthValueForString(token);
        fetcher->setPostData(os::Bytes(body.begin(), body.end()));
        fetcher->setComment("revoke token");
        // The fetcher keeps itself until its answer, which nobody reads.
        fetcher->beginFetchWithCompletionHandler([fetcher](const HtkHTTPFetcher::Data&, const os::Error*) {});
    }
    // The request body already holds its copy of the token, so the local tokens can go without
    // waiting for the answer.
    auth->reset();
}

std::optional<os::UrlRequest> HtkOAuth2SignIn::mutableURLRequestWithURL(
    const os::Url& url, std::string_view paramString)
{
    // Parameters are added to a query that is already there: "a=1" on the URL and "b=2" here give
    // "?a=1&b=2". The fragment is dropped, and without any query no "?" is written.
    std::string query = url.query().value_or("");
    if (!paramString.empty())
        query += (query.empty() ? "" : "&") + std::string(paramString);
    std::string text = urlWithoutQuery(url) + (query.empty() ? "" : "?" + query);
    auto parsed = os::Url::parse(text);
    if (!parsed)
        return std::nullopt;
    return os::UrlRequest(*parsed);
}

// --- Life -------------------------------------------------------------------------------

std::shared_ptr<HtkOAuth2SignIn> HtkOAuth2SignIn::create(std::shared_ptr<HtkOAuth2Authentication> auth,
    std::optional<os::Url> authorizationURL, std::shared_ptr<void> delegate, WebRequestSelector webRequestSelector,
    FinishedSelector finishedSelector)
{
    std::shared_ptr<HtkOAuth2SignIn> signIn(new HtkOAuth2SignIn());
    signIn->m_auth = std::move(auth);
    signIn->m_authorizationURL = std::move(authorizationURL);
    signIn->m_delegate = std::move(delegate);
    signIn->m_webRequestSelector = std::move(webRequestSelector);
    signIn->m_finishedSelector = std::move(finishedSelector);
    // The host of the authorization page decides the initial choice; a sign-in without an
    // authorization URL keeps the member's default.
    if (signIn->m_authorizationURL)
        signIn->m_shouldFetchProviderUserEmail = HtkOAuth2Provider::isHost(signIn->m_authorizationURL->host());
    return signIn;
}

HtkOAuth2SignIn::~HtkOAuth2SignIn()
{
    // shared_from_this cannot be used during destruction; this call does without it and leaves no
    // timer or watch behind.
    stopReachabilityCheck();
}

bool HtkOAuth2SignIn::startSigningIn()
{
    std::string scope = m_auth->scope();
    auto addScope = [&](bool wanted, const std::string& extra) {
        // An extra scope is only added to a scope that exists, and not when the text already
        // contains it. Since the result is stored in the authentication, starting again does not
        // add it twice.
        if (wanted && !scope.empty() && !extra.empty() && scope.find(extra) == std::string::npos)
            scope = HtkOAuth2Authentication::scopeWithStrings({scope, extra});
    };
    addScope(m_shouldFetchProviderUserEmail, HtkOAuth2Provider::emailScope());
    addScope(m_shouldFetchProviderUserProfile, HtkOAuth2Provider::profileScope());
    if (!scope.empty())
        m_auth->setScope(scope);
    startWebRequest();
    return true;
}

void HtkOAuth2SignIn::startWebRequest()
{
    std::map<std::string, std::string> parameters;
    std::string clientID = m_auth->clientID();
    std::string redirectURI = m_auth->redirectURI();
    // Without a client ID or a redirect URI the page's URL is used as it stands, and the
    // additional parameters are left out too.
    if (!clientID.empty() && !redirectURI.empty()) {
        parameters = {{"response_type", "code"}, {"client_id", clientID}, {"redirect_uri", redirectURI}};
        if (std::string scope = m_auth->scope(); !scope.empty())
            parameters["scope"] = scope;
        // Assigned last, so these replace the standard parameters of the same name.
        for (const auto& [name, value] : m_additionalAuthorizationParameters)
            parameters[name] = value;
    }
    std::optional<os::UrlRequest> request;
    if (m_authorizationURL) {
        request = mutableURLRequestWithURL(
            *m_authorizationURL, HtkOAuth2Authentication::encodedQueryParametersForDictionary(parameters));
    }
    if (!request) {
        os::log("OAuth 2 sign-in: no authorization page to show");
        return;
    }
    // The selector is foreign code that may release the last outside reference, and the
    // reachability check after it still needs the object.
    auto self = shared_from_this();
    if (m_webRequestSelector)
        m_webRequestSelector(*this, request);
    startReachabilityCheck();
}

// Ends the sign-in silently: the finished selector is dropped without a call, so the caller gets
// no error for its own cancel.
void HtkOAuth2SignIn::cancelSigningIn()
{
    auto self = shared_from_this();
    // The member is emptied before the stop, so nothing that runs during it finds the fetcher
    // still pending.
    if (auto fetcher = std::exchange(m_pendingFetcher, nullptr))
        fetcher->stopFetching();
    m_auth->stopAuthorization();
    // Closing calls the web request selector, so it comes while the delegate is still held.
    closeTheWindow();
    m_delegate = nullptr;
    m_finishedSelector = nullptr;
}

// --- Recognising the answer ------------------------------------------------------------------

bool HtkOAuth2SignIn::titleChanged(std::string_view title)
{
    // The answer is the last word of the title: "Success code=abc" gives "code=abc". A title
    // without a blank is no answer.
    size_t blank = title.rfind(' ');
    if (blank == std::string_view::npos)
        return false;
    os::Dictionary answer = HtkOAuth2Authentication::dictionaryWithResponseString(title.substr(blank + 1));
    auto nonEmpty = [&](std::string_view key) {
        const os::Value* value = answer.get(key);
        return value && value->isString() && !value->asString().empty();
    };
    // An ordinary title whose last word parses to something else stops here; a code or an error
    // that is not empty is required.
    if (!nonEmpty(HtkOAuth2Authentication::CodeKey) && !nonEmpty(HtkOAuth2Authentication::ErrorKey))
        return false;
    // Still true, as this is an answer, but it was dealt with before: a code must not be exchanged
    // twice.
    if (m_hasHandledCallback)
        return true;
    m_auth->setKeysForResponseDictionary(answer);
    handleCallbackReached();
    return true;
}

bool HtkOAuth2SignIn::requestRedirectedToRequest(const os::UrlRequest& request)
{
    std::string redirect = m_auth->redirectURI();
    if (redirect.empty() || redirect == kNativeClientRedirectURI)
        return false;
    auto redirectURL = os::Url::parse(redirect);
    if (!redirectURL)
        return false;
    const os::Url& url = request.url();
    // With a host and a path just these two are compared, so the query that carries the answer
    // does not prevent a match. Other URLs are compared whole.
    bool matches = !url.host().empty() && !url.path().empty()
        ? url.host() == redirectURL->host() && url.path() == redirectURL->path()
        : url == *redirectURL;
    if (!matches)
        return false;
    if (m_hasHandledCallback)
        return true;
    // The code or the error arrives in the query; handleCallbackReached reads it back from the
    // authentication.
    m_auth->setKeysForResponseString(url.query().value_or(""));
    handleCallbackReached();
    return true;
}

void HtkOAuth2SignIn::handleCallbackReached()
{
    auto self = shared_from_this();
    // Set before the window closes, so that a title or redirect reported from inside the selector
    // is not handled a second time.
    m_hasHandledCallback = true;
    closeTheWindow();

    std::optional<os::Error> error;
    if (!m_auth->code().empty()) {
        // Weak, because the sign-in holds the fetcher and the fetcher holds this callback; a
        // strong reference would close the circle.
        std::weak_ptr<HtkOAuth2SignIn> weak = self;
        m_pendingFetcher = m_auth->beginTokenFetchWithDelegate(
            [weak](HtkOAuth2Authentication&, const std::shared_ptr<HtkHTTPFetcher>& fetcher, const os::Error* e) {
                // A fetch that could not start is handled below.
                if (auto signIn = weak.lock(); signIn && fetcher)
                    signIn->exchangeFinished(e);
            });
        // The callback above skips the null fetcher of a failed start, so that failure is reported
        // from here, once.
        if (!m_pendingFetcher)
            error = os::Error(std::string(kHtkHTTPFetcherStatusDomain), -1);
        // Posted because the page gave a code, without waiting for the exchange's answer;
        // observers cannot take it as proof of tokens.
        os::NotificationCenter::defaultCenter().post(std::string(kHtkOAuth2UserSignedIn), this);
    } else {
        // The provider's own error text is attached when there is one; otherwise the information
        // stays empty.
        os::Value info;
        if (std::string text = m_auth->errorString(); !text.empty())
            info = os::Dictionary{{std::string(kHtkOAuth2ErrorMessageKey), text}};
        error = oauthError(kHtkOAuth2ErrorAuthorizationFailed, std::move(info));
    }
    if (error)
        finishSignInWithError(&*error);
}

// --- After the exchange -----------------------------------------------------------------------

void HtkOAuth2SignIn::exchangeFinished(const os::Error* error)
{
    m_pendingFetcher = nullptr;
    bool wantsUserInfo = m_shouldFetchProviderUserEmail || m_shouldFetchProviderUserProfile;
    // User information is fetched only after a successful exchange and only for this provider's
    // authentications. Otherwise the exchange's result, good or bad, ends the sign-in.
    if (!error && wantsUserInfo && m_auth->serviceProvider() == HtkOAuth2Provider::Name) {
        fetchUserInfo();
        return;
    }
    finishSignInWithError(error);
}

void HtkOAuth2SignIn::fetchUserInfo()
{
    auto url = providerUserInfoURL();
    if (!url) {
        os::log("OAuth 2 sign-in: no user-information endpoint; signed in without the e-mail address");
        finishSignInWithError(nullptr);
        return;
    }
    auto request = std::make_shared<os::UrlRequest>(*url);
    request->setValue(m_auth->userAgent(), "User-Agent");
    request->setValue("no-cache", "Cache-Control");
    // Authorized before the fetcher is made from it. The fetcher's own authorizer is then cleared,
    // so the request is not authorized a second time.
    m_auth->authorizeRequest(request);
    auto fetcher = fetcherFor(*m_auth, *request);
    fetcher->setAuthorizer(nullptr);
    fetcher->setRetryEnabled(true);
    fetcher->setMaxRetryInterval(HtkOAuth2Authentication::TokenFetchMaxRetryInterval);
    fetcher->setComment("user info");
    // Stored before the begin, since userInfoFinished reads it for its notification and may be
    // called as soon as the fetch begins.
    m_pendingFetcher = fetcher;
    std::weak_ptr<HtkOAuth2SignIn> weak = shared_from_this();
    bool started =
        fetcher->beginFetchWithCompletionHandler([weak](const HtkHTTPFetcher::Data& data, const os::Error* error) {
            if (auto signIn = weak.lock())
                signIn->userInfoFinished(data, error);
        });
    if (started)
        m_auth->notifyFetchIsRunning(true, fetcher, "userInfo");
}

void HtkOAuth2SignIn::userInfoFinished(const HtkHTTPFetcher::Data& data, const os::Error* error)
{
    // The finished selector called at the end may release the last outside reference.
    auto self = shared_from_this();
    // Comes before the member is cleared, because the notification describes the fetcher.
    m_auth->notifyFetchIsRunning(false, m_pendingFetcher, std::nullopt);
    m_pendingFetcher = nullptr;
    if (!error && data && !data->empty()) {
        auto json = HtkOAuth2Authentication::dictionaryWithJSONData(*data);
        if (json && json->isDictionary()) {
            const os::Dictionary& profile = json->asDictionary();
            m_userProfile = profile;
            if (const os::Value* email = profile.get("email"); email && email->isString())
                m_auth->setUserEmail(email->asString());
            // A value of whatever type is turned into "1" or "0"; when the entry is absent the
            // stored value is not touched.
            if (const os::Value* verified = profile.get("verified_email"))
                m_auth->setUserEmailIsVerified(verified->toBool() ? "1" : "0");
        }
    }
    // The tokens were given: a missing e-mail address does not undo the
    // sign-in (nothing reads it but a log), so the sign-in succeeds.
    if (error)
        os::log("OAuth 2 sign-in: user information not fetched: %s", error->description().c_str());
    finishSignInWithError(nullptr);
}

void HtkOAuth2SignIn::finishSignInWithError(const os::Error* error)
{
    auto self = shared_from_this();
    // Taking the selector out makes the report happen once: a windowWasClosed after the end finds
    // null and calls nothing. The delegate moves to a local, so it lives through the call and is
    // released afterwards.
    auto finished = std::exchange(m_finishedSelector, nullptr);
    auto delegate = std::exchange(m_delegate, nullptr);
    if (finished)
        finished(*this, m_auth, error);
}

// --- Window ------------------------------------------------------------------------------------

void HtkOAuth2SignIn::windowWasClosed()
{
    // The window is already gone, so just the watch is stopped; closeTheWindow would ask the
    // selector to close it again.
    stopReachabilityCheck();
    auto error = oauthError(kHtkOAuth2ErrorWindowClosed);
    finishSignInWithError(&error);
}

bool HtkOAuth2SignIn::loadFailedWithError(const os::Error& error)
{
    const os::Value* failing = error.userInfo.get(os::FailingUrlKey);
    auto failingURL = failing && failing->isString() ? os::Url::parse(failing->asString()) : std::nullopt;
    if (!failingURL || !m_authorizationURL)
        return false;
    // Only a failure of the authorization page itself ends the sign-in. An image that fails on the
    // same host has another path and returns false, which leaves the sign-in running.
    if (failingURL->host() != m_authorizationURL->host() || failingURL->path() != m_authorizationURL->path())
        return false;
    auto self = shared_from_this();
    closeTheWindow();
    finishSignInWithError(&error);
    return true;
}

void HtkOAuth2SignIn::closeTheWindow()
{
    stopReachabilityCheck();
    // An empty request tells the selector to close the window. The local copy keeps the function
    // alive should the call replace the member.
    if (auto selector = m_webRequestSelector)
        selector(*this, std::nullopt);
}

// --- Network watch -----------------------------------------------------------------------------

void HtkOAuth2SignIn::startReachabilityCheck()
{
    // An interval of zero or less turns the watch off, and a watch that is already running is not
    // started twice.
    if (m_networkLossTimeoutInterval <= 0 || m_reachability || !m_authorizationURL)
        return;
    auto target = os::NetworkReachability::withName(m_authorizationURL->host());
    std::weak_ptr<HtkOAuth2SignIn> weak = shared_from_this();
    bool watching = target->setCallback([weak](os::NetworkReachability&, uint32_t flags) {
        if (auto signIn = weak.lock())
            signIn->reachabilityChanged(flags);
    });
    watching = watching && target->scheduleWithRunLoop(os::RunLoop::current(), std::string(os::RunLoop::DefaultMode));
    if (!watching) {
        // A target that could not be scheduled is not kept, so its callback is removed here.
        target->setCallback(nullptr);
        return;
    }
    // Kept only once scheduled: a target in this member is one that stopReachabilityCheck has to
    // unschedule.
    m_reachability = std::move(target);
}

void HtkOAuth2SignIn::stopReachabilityCheck()
{
    // Both members are emptied before use, so repeated stops, from closing the window and then
    // from the destructor, do nothing more.
    if (auto timer = std::exchange(m_networkLossTimer, nullptr))
        timer->invalidate();
    if (auto target = std::exchange(m_reachability, nullptr)) {
        target->unscheduleFromRunLoop();
        target->setCallback(nullptr);
    }
}

void HtkOAuth2SignIn::reachabilityChanged(uint32_t flags)
{
    // The network counts as there only when it is reachable and needs no connection first; with
    // both bits set the comparison below fails and it is treated as lost.
    uint32_t bits = flags & (os::ReachabilityReachable | os::ReachabilityConnectionRequired);
    if (bits == os::ReachabilityReachable) {
        if (auto timer = std::exchange(m_networkLossTimer, nullptr))
            timer->invalidate();
        // The find is announced only after a loss was. A gap shorter than the timeout just cancels
        // the timer and posts neither.
        if (m_hasNotifiedNetworkLoss) {
            m_hasNotifiedNetworkLoss = false;
            os::NotificationCenter::defaultCenter().post(std::string(kHtkOAuthNetworkFound), this);
        }
        return;
    }
    // Further reports during one loss neither restart the timer nor announce the loss again.
    if (m_networkLossTimer || m_networkLossTimeoutInterval <= 0 || m_hasNotifiedNetworkLoss)
        return;
    std::weak_ptr<HtkOAuth2SignIn> weak = shared_from_this();
    m_networkLossTimer = os::Timer::scheduled(m_networkLossTimeoutInterval, false, [weak](os::Timer&) {
        if (auto signIn = weak.lock())
            signIn->networkLossTimerFired();
    });
}

void HtkOAuth2SignIn::networkLossTimerFired()
{
    // The timer has fired and is let go, so a later loss can start a new one. Until the network is
    // found, the flag below prevents that.
    m_networkLossTimer = nullptr;
    m_hasNotifiedNetworkLoss = true;
    os::NotificationCenter::defaultCenter().post(std::string(kHtkOAuthNetworkLost), this);
}
