#pragma once

#include "clients/social/microblog/JtRptgeckNfphcn.h"
#include "clients/social/microblog/SA_OAuthMicroblogEngineDelegate.h"

#include "clients/social/OAConsumer.h"
#include "clients/social/OAMutableURLRequest.h"
#include "clients/social/OAServiceTicket.h"
#include "clients/social/OAToken.h"

#include <memory>
#include <optional>
#include <string>

// The microblog engine with OAuth 1.0a in place of Basic authorisation: the
// three-legged sign-in (request token, the authorisation page where the
// user gets a PIN, access token), and REST requests signed with the
// consumer and the access token (HMAC-SHA1 in the Authorization header;
// the query of a GET and the form body of a POST are signed with it).
//
// The token steps are synchronous: the calling thread waits for the answer
// (at most OAMutableURLRequest::DefaultTimeoutInterval without progress),
// and the outcome is known when the call returns. The access-token answer
// is handed to the delegate as the cache string, from which a later
// isAuthorized() or getAccessToken() restores the login.
//
// The OAuth host is configuration: service setting "microblogOAuthHost"
// (VESPERINE_MICROBLOG_OAUTH_HOST); the endpoints are
// "https://<host>/oauth/request_token", ".../oauth/access_token" and
// ".../oauth/authorize". The authorisation page, which the user's web view
// shows, can be given whole instead: "microblogAuthorizeURL"
// (VESPERINE_MICROBLOG_AUTHORIZE_URL), as the social network's and the
// video site's sign-in pages are.
class SA_OAuthMicroblogEngine : public JtRptgeckNfphcn {
public:
    static constexpr os::ServiceSetting OAuthHostSetting{"microblogOAuthHost", "VESPERINE_MICROBLOG_OAUTH_HOST"};
    static constexpr os::ServiceSetting AuthorizeURLSetting{
        "microblogAuthorizeURL", "VESPERINE_MICROBLOG_AUTHORIZE_URL"};

    static std::unique_ptr<SA_OAuthMicroblogEngine> OAuthMicroblogEngineWithDelegate(
        SA_OAuthMicroblogEngineDelegate* delegate);
    // The delegate is not owned, as JtRptgeckNfphcn's.
    explicit SA_OAuthMicroblogEngine(SA_OAuthMicroblogEngineDelegate* delegate);

    const std::optional<std::string>& consumerKey() const { return m_consumerKey; }
    void setConsumerKey(std::optional<std::string> key) { m_consumerKey = std::move(key); }
    const std::optional<std::string>& consumerSecret() const { return m_consumerSecret; }
    void setConsumerSecret(std::optional<std::string> secret) { m_consumerSecret = std::move(secret); }
    const std::optional<os::Url>& requestTokenURL() const { return m_requestTokenURL; }
    void setRequestTokenURL(std::optional<os::Url> URL) { m_requestTokenURL = std::move(URL); }
    const std::optional<os::Url>& accessTokenURL() const { return m_accessTokenURL; }
    void setAccessTokenURL(std::optional<os::Url> URL) { m_accessTokenURL = std::move(URL); }
    const std::optional<os::Url>& authorizeURL() const { return m_authorizeURL; }
    void setAuthorizeURL(std::optional<os::Url> URL) { m_authorizeURL = std::move(URL); }

    // The PIN the user got from the authorisation page; setting it sets it
    // on the request token and the access token too.
    const std::optional<std::string>& pin() const { return m_pin; }
    void setPin(std::optional<std::string> pin);

    // The consumer, made on first use from key and secret. Requires: both
    // set and not empty (otherwise the assertion handler is told, and null
    // is returned when it lets the program go on).
    std::shared_ptr<const OAConsumer> consumer();
    std::shared_ptr<const OAConsumer> getConsumer();
    // Whether the consumer has been made.
    bool OAuthSetup() const { return m_consumer != nullptr; }

    // Whether a login is at hand: an access token with a key and a secret,
    // else one restored from the delegate's cache string. An empty key or
    // secret counts as none. Without one, the access token becomes a token
    // with neither.
    bool isAuthorized();
    // The access token after the same steps; never null.
    std::shared_ptr<const OAToken> getAccessToken();
    const std::shared_ptr<OAToken>& requestToken() const { return m_requestToken; }

    // The token steps; the delegate hears failures through
    // microblogOAuthConnectionFailedWithData, and the access-token step
    // hands it the cache string.
    void requestRequestToken();
    void requestAccessToken();

    // The page the user signs in on: GET authorizeURL with the request
    // token's key as "oauth_token" (empty without a request token); null
    // when the request token has a secret but no key, or there is no URL.
    std::shared_ptr<OAMutableURLRequest> authorizeURLRequest();

    // Forgets the login: the delegate's cache string becomes "", the tokens,
    // the consumer and the PIN go. The user name stays.
    void clearAccessToken();

    // The value of the pair "screen_name" of a form text, as it stands;
    // nullopt when there is none.
    static std::optional<std::string> extractUsernameFromHTTPBody(const std::optional<std::string>& body);

    // ---- Token-step callbacks ----

    void setRequestToken(const OAServiceTicket& ticket, const os::Bytes& data);
    void setAccessToken(const OAServiceTicket& ticket, const os::Bytes& data);
    void outhTicketFailed(const OAServiceTicket& ticket, const std::optional<os::Error>& error);

    // Signed connections never answer a challenge with credentials.
    os::ChallengeAnswer connectionDidReceiveAuthenticationChallenge(
        VkMicroblogHTTPURLConnection& connection, const os::AuthenticationChallenge& challenge) override;

protected:
    Identifier _sendRequestWithMethod(const std::optional<std::string>& method, const std::string& path,
        const MicroblogParameters& parameters, const std::optional<std::string>& body, int32_t requestType,
        int32_t responseType) override;

private:
    // Sends one token step, signed, as a POST; its answer goes to
    // `onSuccess`, a failed connection to outhTicketFailed.
    void requestURL(const std::optional<os::Url>& URL, std::shared_ptr<OAToken> token,
        void (SA_OAuthMicroblogEngine::*onSuccess)(const OAServiceTicket&, const os::Bytes&));
    // The body of a successful answer as text; nullopt for a refused one
    // (told to the delegate) or one that is no UTF-8.
    std::optional<std::string> answerText(const OAServiceTicket& ticket, const os::Bytes& data);
    // Restores the login from the cache string when the access token has
    // none; whether one is at hand.
    bool restoreAccessToken();
    std::shared_ptr<const OAConsumer> makeConsumer(const char* function);

    SA_OAuthMicroblogEngineDelegate* m_oauthDelegate;
    std::optional<std::string> m_consumerSecret;
    std::optional<std::string> m_consumerKey;
    std::optional<os::Url> m_requestTokenURL;
    std::optional<os::Url> m_accessTokenURL;
    std::optional<os::Url> m_authorizeURL;
    std::optional<std::string> m_pin;
    std::shared_ptr<const OAConsumer> m_consumer;
    std::shared_ptr<OAToken> m_requestToken;
    std::shared_ptr<OAToken> m_accessToken;
};
