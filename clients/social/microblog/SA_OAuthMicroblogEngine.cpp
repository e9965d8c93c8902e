/*
 * Signs the user in with OAuth and signs the REST requests that follow. A sign-in runs in a fixed
 * order: requestRequestToken(), setPin() with what the user got from the page, then
 * requestAccessToken(). Both token steps go through requestURL(), whose answer comes back to a
 * member callback that checks it with answerText() and builds the token. The consumer is made once
 * and shared by the token steps and the REST requests, and failures of the steps meet in
 * outhTicketFailed().
 */
#include "clients/social/microblog/SA_OAuthMicroblogEngine.h"

#include "clients/social/OADataFetcher.h"

#include "os/core/assertion.h"
#include "os/core/utf16.h"

namespace {

// Without a configured host there is no URL, and the step that needs it sends nothing. The
// constructor reads the settings, so a later change does not reach an existing engine, whose
// setters can still replace the URLs.
std::optional<os::Url> endpoint(std::string_view path)
{
    std::string host = os::serviceSettingString(SA_OAuthMicroblogEngine::OAuthHostSetting);
    if (host.empty())
        return std::nullopt;
    return os::Url::parse("https://" + host + "/" + std::string(path));
}

// A page given whole wins over the host. If it does not parse, the host is not tried instead.
std::optional<os::Url> authorizePage()
{
    std::string page = os::serviceSettingString(SA_OAuthMicroblogEngine::AuthorizeURLSetting);
    return page.empty() ? endpoint("oauth/authorize") : os::Url::parse(page);
}

bool isNonEmpty(const std::optional<std::string>& text)
{
    return text && !text->empty();
}

bool hasKeyAndSecret(const std::shared_ptr<OAToken>& token)
{
    return token && isNonEmpty(token->key()) && isNonEmpty(token->secret());
}

}

std::unique_ptr<SA_OAuthMicroblogEngine> SA_OAuthMicroblogEngine::OAuthMicroblogEngineWithDelegate(
    SA_OAuthMicroblogEngineDelegate* delegate)
{
    return std::make_unique<SA_OAuthMicroblogEngine>(delegate);
}

// The delegate is kept twice: the base class gets it for its own calls, and m_oauthDelegate
// reaches the OAuth ones.
SA_OAuthMicroblogEngine::SA_OAuthMicroblogEngine(SA_OAuthMicroblogEngineDelegate* delegate)
    : JtRptgeckNfphcn(delegate)
    , m_oauthDelegate(delegate)
    , m_requestTokenURL(endpoint("oauth/request_token"))
    , m_accessTokenURL(endpoint("oauth/access_token"))
    , m_authorizeURL(authorizePage())
{
}

void SA_OAuthMicroblogEngine::setPin(std::optional<std::string> pin)
{
    // The tokens are given m_pin, since `pin` has been moved from. Passing nullopt takes the PIN
    // off them as well.
    m_pin = std::move(pin);
    if (m_accessToken)
        m_accessToken->setPin(m_pin);
    if (m_requestToken)
        m_requestToken->setPin(m_pin);
}

// ---- Consumer ----

std::shared_ptr<const OAConsumer> SA_OAuthMicroblogEngine::makeConsumer(const char* function)
{
    // Once made, the consumer stays: a new key or secret has no effect until clearAccessToken()
    // drops it.
    if (m_consumer)
        return m_consumer;
    if (!isNonEmpty(m_consumerKey) || !isNonEmpty(m_consumerSecret)) {
        std::string registration = "http://" + os::serviceSettingString(OAuthHostSetting) + "/oauth_clients/new";
        std::string message = "You must first set your Consumer Key and Consumer Secret properties. Visit " +
            registration + " to obtain these.";
        // The handler may return, so callers can get null.
        os::assertionFailed(message.c_str(), function, __FILE__, __LINE__);
        return nullptr;
    }
    m_consumer = std::make_shared<const OAConsumer>(*m_consumerKey, *m_consumerSecret);
    return m_consumer;
}

std::shared_ptr<const OAConsumer> SA_OAuthMicroblogEngine::consumer()
{
    // The name passed on lets the assertion report the method that was called and not the shared
    // helper.
    return makeConsumer("consumer");
}

std::shared_ptr<const OAConsumer> SA_OAuthMicroblogEngine::getConsumer()
{
    return makeConsumer("getConsumer");
}

// ---- The login ----

bool SA_OAuthMicroblogEngine::restoreAccessToken()
{
    // A usable token ends the search here, so the delegate is not asked for its cache on later
    // calls.
    if (hasKeyAndSecret(m_accessToken))
        return true;
    std::optional<std::string> cached;
    if (m_oauthDelegate)
        cached = m_oauthDelegate->cachedMicroblogOAuthDataForUsername(username());
    if (isNonEmpty(cached)) {
        m_accessToken = std::make_shared<OAToken>(OAToken::fromHTTPResponseBody(*cached));
        // The name is taken before the token is checked, so a cache string without a secret still
        // sets it.
        setUsername(extractUsernameFromHTTPBody(cached), std::nullopt);
        if (hasKeyAndSecret(m_accessToken))
            return true;
    }
    // The stored string stays as it is until the next store.
    m_accessToken = std::make_shared<OAToken>(std::nullopt, std::nullopt);
    return false;
}

bool SA_OAuthMicroblogEngine::isAuthorized()
{
    return restoreAccessToken();
}

std::shared_ptr<const OAToken> SA_OAuthMicroblogEngine::getAccessToken()
{
    restoreAccessToken();
    return m_accessToken;
}

void SA_OAuthMicroblogEngine::clearAccessToken()
{
    if (m_oauthDelegate)
        m_oauthDelegate->storeCachedMicroblogOAuthData("", username());
    m_accessToken = nullptr;
    // Without a consumer OAuthSetup() is false again, which makes the next sign-in screen fetch a
    // fresh request token.
    m_consumer = nullptr;
    m_requestToken = nullptr;
    // Both tokens are gone by now, so this clears m_pin alone; a token still held elsewhere keeps
    // its PIN.
    setPin(std::nullopt);
}

std::optional<std::string> SA_OAuthMicroblogEngine::extractUsernameFromHTTPBody(const std::optional<std::string>& body)
{
    if (!body)
        return std::nullopt;
    std::string_view rest = *body;
    // Takes one piece between '&' signs per turn; the first match wins. In
    // "user_id=7&screen_name=me" the first piece ends at 9 and ten characters are dropped; the
    // next has its '=' at 11 and gives "me". A piece with a second '=' is passed over, and
    // "screen_name=" gives an empty text, not nullopt.
    while (true) {
        size_t end = rest.find('&');
        std::string_view piece = rest.substr(0, end);
        size_t equals = piece.find('=');
        bool onePair = equals != std::string_view::npos && piece.find('=', equals + 1) == std::string_view::npos;
        if (onePair && piece.substr(0, equals) == "screen_name")
            return std::string(piece.substr(equals + 1));
        if (end == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(end + 1);
    }
}

// ---- Token steps ----

void SA_OAuthMicroblogEngine::requestURL(const std::optional<os::Url>& URL, std::shared_ptr<OAToken> token,
    void (SA_OAuthMicroblogEngine::*onSuccess)(const OAServiceTicket&, const os::Bytes&))
{
    // No callback runs in this case, so the tokens stay as they were.
    if (!URL)
        return;
    auto request = std::make_shared<OAMutableURLRequest>(*URL, consumer(), token, std::nullopt, nullptr);
    // The signed header then carries the PIN as "oauth_verifier".
    if (isNonEmpty(m_pin) && token)
        token->setPin(m_pin);
    request->setHttpMethod("POST");
    // The fetcher is a temporary and the callbacks hold a bare `this`. Both are enough because the
    // fetch is over when the call returns; a fetch that ran on would need them to live longer.
    OADataFetcher().fetchDataWithRequest(
        std::move(request),
        [this, onSuccess](const OAServiceTicket& ticket, const os::Bytes& data) { (this->*onSuccess)(ticket, data); },
        [this](
            const OAServiceTicket& ticket, const std::optional<os::Error>& error) { outhTicketFailed(ticket, error); });
}

void SA_OAuthMicroblogEngine::requestRequestToken()
{
    // There is no token yet, so this step is signed with the consumer alone and carries no PIN.
    requestURL(m_requestTokenURL, nullptr, &SA_OAuthMicroblogEngine::setRequestToken);
}

void SA_OAuthMicroblogEngine::requestAccessToken()
{
    // Needs the request token of the earlier step, with the PIN already set, since the PIN travels
    // on that token.
    requestURL(m_accessTokenURL, m_requestToken, &SA_OAuthMicroblogEngine::setAccessToken);
}

std::optional<std::string> SA_OAuthMicroblogEngine::answerText(const OAServiceTicket& ticket, const os::Bytes& data)
{
    if (!ticket.didSucceed()) {
        // A refusal ("Invalid oauth_verifier", an expired token) is a failed
        // step the owner must hear of, not silence.
        int status = ticket.response() ? ticket.response()->statusCode() : 0;
        outhTicketFailed(ticket, os::Error(std::string(HTTPErrorDomain), status));
        return std::nullopt;
    }
    std::string text(data.begin(), data.end());
    if (!os::isValidUTF8(text))
        return std::nullopt;
    return text;
}

void SA_OAuthMicroblogEngine::setRequestToken(const OAServiceTicket& ticket, const os::Bytes& data)
{
    // On a refusal the earlier request token stays in place.
    std::optional<std::string> body = answerText(ticket, data);
    if (!body)
        return;
    m_requestToken = std::make_shared<OAToken>(OAToken::fromHTTPResponseBody(*body));
    // Covers a PIN that was set before this token existed.
    if (isNonEmpty(m_pin))
        m_requestToken->setPin(m_pin);
}

void SA_OAuthMicroblogEngine::setAccessToken(const OAServiceTicket& ticket, const os::Bytes& data)
{
    std::optional<std::string> body = answerText(ticket, data);
    if (!body)
        return;
    // Done before storing and parsing, so that both the cache string and the token carry the PIN.
    // With PIN 1234567, "oauth_token=k&oauth_token_secret=s" gets "&oauth_verifier=1234567" at its
    // end.
    if (isNonEmpty(m_pin) && body->find("oauth_verifier") == std::string::npos)
        *body += "&oauth_verifier=" + *m_pin;
    std::optional<std::string> user = extractUsernameFromHTTPBody(body);
    // Without a name the token is still taken but nothing is cached, so the login lasts no longer
    // than this engine's token.
    if (isNonEmpty(user)) {
        setUsername(user, std::nullopt);
        if (m_oauthDelegate)
            m_oauthDelegate->storeCachedMicroblogOAuthData(*body, user);
    }
    // Set after the delegate was told: a delegate that asks the engine during the store call still
    // meets the previous token.
    m_accessToken = std::make_shared<OAToken>(OAToken::fromHTTPResponseBody(*body));
}

void SA_OAuthMicroblogEngine::outhTicketFailed(const OAServiceTicket&, const std::optional<os::Error>& error)
{
    // Reached both by connections that failed and by refusals from answerText(), whose error holds
    // the HTTP status, or 0 without a response.
    if (m_oauthDelegate)
        m_oauthDelegate->microblogOAuthConnectionFailedWithData(error);
}

std::shared_ptr<OAMutableURLRequest> SA_OAuthMicroblogEngine::authorizeURLRequest()
{
    // A token with neither key nor secret passes this test and leads to an empty "oauth_token";
    // only a secret without a key stops here.
    if (m_requestToken && !isNonEmpty(m_requestToken->key()) && m_requestToken->secret())
        return nullptr;
    if (!m_authorizeURL)
        return nullptr;
    auto request =
        std::make_shared<OAMutableURLRequest>(*m_authorizeURL, nullptr, m_requestToken, std::nullopt, nullptr);
    std::string key = m_requestToken ? m_requestToken->key().value_or("") : "";
    request->setParameters({{"oauth_token", key}});
    return request;
}

// ---- Signed requests ----

os::ChallengeAnswer SA_OAuthMicroblogEngine::connectionDidReceiveAuthenticationChallenge(
    VkMicroblogHTTPURLConnection&, const os::AuthenticationChallenge&)
{
    return os::ChallengeAnswer::continueWithoutCredential();
}

JtRptgeckNfphcn::Identifier SA_OAuthMicroblogEngine::_sendRequestWithMethod(const std::optional<std::string>& method,
    const std::string& path, const MicroblogParameters& parameters, const std::optional<std::string>& body,
    int32_t requestType, int32_t responseType)
{
    // The comparison is exact, and a missing method counts as not POST, so its parameters go into
    // the query.
    bool isPost = method == "POST";
    // A GET sends (and signs) its parameters in the query; a POST sends them
    // in its form body, which the signature covers.
    std::optional<os::Url> URL = APIURL(isPost ? path : _queryStringWithBase(path, parameters, true));
    if (!URL)
        return std::nullopt;
    // Uses the token as it is, without restoring one from the cache; isAuthorized() or
    // getAccessToken() has to come first for that.
    OAMutableURLRequest request(std::move(*URL), consumer(), m_accessToken, std::nullopt, nullptr);
    if (method)
        request.setHttpMethod(*method);
    setClientHeaders(request);
    if (isPost) {
        // A body given by the caller wins, and `parameters` are then not sent; they become the
        // form only when there is no body.
        std::optional<std::string> form = body;
        if (!form && !parameters.empty())
            form = _queryStringWithBase(std::nullopt, parameters, false);
        std::string text = postBody(form);
        if (!text.empty()) {
            // Servers take body pairs into the signature only for this type.
            request.setValue("application/x-www-form-urlencoded", "Content-Type");
            request.setHttpBody(os::Bytes(text.begin(), text.end()));
        }
    }
    // Signing comes last, because the signature covers the method, the URL and the form body set
    // above. A change after this line would no longer match it.
    request.prepare();
    return startConnection(std::move(request), requestType, responseType);
}
