#pragma once

#include "tests/support/LoopbackServer.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace test_support {

// An OAuth 2 provider of the installed-application kind on loopback, for
// the sign-in and the clients that use its tokens. Two servers:
//
// - accounts (TLS): the token endpoint POST /o/oauth2/token, which checks
//   the client's id and secret and the grant: "authorization_code" with the
//   code the authorization page gave out (once), or "refresh_token" with the
//   refresh token it gave out; it answers JSON
//   {"access_token":"a<N>","expires_in":3600,"refresh_token":"r"} (no
//   refresh token in a refresh's answer) and counts the refreshes. Scripted
//   failures: `400 {"error":"invalid_grant"}` for refreshes, or any reply.
//   Also POST /o/oauth2/revoke (records the token) and GET
//   /oauth2/v1/userinfo, which wants the current access token as Bearer and
//   answers {"email":...,"verified_email":true}.
// - pages (plain HTTP, as the web view trusts only the system's
//   authorities): GET /o/oauth2/auth, a page whose title is "Success
//   code=<code>" when the query names the client, else "Denied
//   error=invalid_client" (or a consent page without answer, when set).
//
//   test_support::LoopbackOAuth2Provider provider("C", "S");
//   auth->setTokenURL(os::Url::parse(provider.tokenURL()));
//   ... provider.refreshCount() ...
class LoopbackOAuth2Provider {
public:
    LoopbackOAuth2Provider(std::string clientID, std::string clientSecret);
    LoopbackOAuth2Provider(const LoopbackOAuth2Provider&) = delete;
    LoopbackOAuth2Provider& operator=(const LoopbackOAuth2Provider&) = delete;

    LoopbackServer& accounts() { return m_accounts; }
    LoopbackServer& pages() { return m_pages; }

    std::string tokenURL() const { return m_accounts.url("/o/oauth2/token"); }
    std::string revocationURL() const { return m_accounts.url("/o/oauth2/revoke"); }
    std::string userInfoURL() const { return m_accounts.url("/oauth2/v1/userinfo"); }
    std::string authorizationURL() const { return m_pages.url("/o/oauth2/auth"); }
    // The base URLs the sign-in's settings take ("https://127.0.0.1:<port>").
    std::string accountsBase() const;
    std::string pagesBase() const;

    // The code the authorization page gives out ("4/abc" unless set).
    void setCode(std::string code);
    std::string code() const;
    // The refresh token the code exchange gives out ("r" unless set).
    void setRefreshToken(std::string token);
    // The access token issued last ("a1", "a2", ...), empty before the first.
    std::string currentAccessToken() const;
    // Makes a token the provider accepts (as if issued earlier).
    void acceptAccessToken(std::string token);
    // The lifetime given with access tokens; nullopt leaves "expires_in" out.
    void setExpiresIn(std::optional<int> seconds);

    // While false the authorization page is a consent page titled "Sign in"
    // that carries no answer (for looking at the screen).
    void setAuthorizationPageAnswers(bool answers) { m_pageAnswers = answers; }

    // Refreshes answer `400 {"error":"invalid_grant"}` while set.
    void setRefreshRefused(bool refused) { m_refreshRefused = refused; }
    // The user-information endpoint answers 500 while set.
    void setUserInfoFails(bool fails) { m_userInfoFails = fails; }

    int refreshCount() const { return m_refreshes; }
    int exchangeCount() const { return m_exchanges; }
    // The token requests, in order (method, headers and body as sent).
    std::vector<RecordedRequest> tokenRequests() const;

private:
    Reply tokenReply(const RecordedRequest& request);
    Reply issueTokens(bool withRefreshToken);
    Reply userInfoReply(const RecordedRequest& request);
    Reply authorizationPage(const RecordedRequest& request);

    std::string m_clientID;
    std::string m_clientSecret;
    LoopbackServer m_accounts;
    LoopbackServer m_pages;

    mutable std::mutex m_mutex;
    std::string m_code = "4/abc";
    bool m_codeUsed = false;
    std::string m_refreshToken = "r";
    std::string m_accessToken;
    std::vector<std::string> m_acceptedTokens;
    std::optional<int> m_expiresIn = 3600;
    int m_issued = 0;
    std::atomic<bool> m_pageAnswers = true;
    std::atomic<bool> m_refreshRefused = false;
    std::atomic<bool> m_userInfoFails = false;
    std::atomic<int> m_refreshes = 0;
    std::atomic<int> m_exchanges = 0;
};

}
