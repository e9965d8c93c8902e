/*
 * Plays the provider's side of an OAuth 2 sign-in with canned, checkable answers. The constructor
 * ties routes on two loopback servers to the reply methods, and a run goes from the authorization
 * page, which hands out the code, to the token endpoint, which trades it for tokens, to the user
 * information, which wants the newest access token. The code, its used flag and the tokens are
 * shared by the setters and the replies under one mutex, while the failure switches and counters
 * are atomics used without it.
 */
#include "tests/support/LoopbackOAuth2Provider.h"

#include "tests/support/form_text.h"

#include <algorithm>

namespace test_support {

namespace {

// A name that occurs twice keeps its last value, as each pair overwrites the one before.
std::map<std::string, std::string> formFields(std::string_view text)
{
    std::map<std::string, std::string> fields;
    for (auto& [name, value] : formPairs(text))
        fields[name] = value;
    return fields;
}

Reply jsonReply(int status, std::string body)
{
    return Reply::text(status, std::move(body), "application/json; charset=utf-8");
}

// The error goes into the JSON unescaped, so it must be a plain word without quotes or
// backslashes.
Reply oauthError(int status, std::string_view error)
{
    return jsonReply(status, "{\"error\":\"" + std::string(error) + "\"}");
}

}

LoopbackOAuth2Provider::LoopbackOAuth2Provider(std::string clientID, std::string clientSecret)
    : m_clientID(std::move(clientID))
    , m_clientSecret(std::move(clientSecret))
    , m_accounts(LoopbackServer::Transport::Https)
    , m_pages(LoopbackServer::Transport::Http)
{
    // The handlers capture this, so the provider must stay at one address while its servers can
    // call them.
    m_accounts.on("POST", "/o/oauth2/token", [this](const RecordedRequest& r) { return tokenReply(r); });
    // A fixed answer that changes no state: a revoked token goes on working here.
    m_accounts.on("POST", "/o/oauth2/revoke", Reply::ok());
    m_accounts.on("GET", "/oauth2/v1/userinfo", [this](const RecordedRequest& r) { return userInfoReply(r); });
    m_pages.on("GET", "/o/oauth2/auth", [this](const RecordedRequest& r) { return authorizationPage(r); });
}

std::string LoopbackOAuth2Provider::accountsBase() const
{
    return m_accounts.url("");
}

std::string LoopbackOAuth2Provider::pagesBase() const
{
    return m_pages.url("");
}

void LoopbackOAuth2Provider::setCode(std::string code)
{
    std::lock_guard lock(m_mutex);
    m_code = std::move(code);
    // Setting a code makes it redeemable again, even if it is the same text as one already
    // exchanged.
    m_codeUsed = false;
}

std::string LoopbackOAuth2Provider::code() const
{
    std::lock_guard lock(m_mutex);
    return m_code;
}

void LoopbackOAuth2Provider::setRefreshToken(std::string token)
{
    std::lock_guard lock(m_mutex);
    m_refreshToken = std::move(token);
}

std::string LoopbackOAuth2Provider::currentAccessToken() const
{
    std::lock_guard lock(m_mutex);
    return m_accessToken;
}

void LoopbackOAuth2Provider::acceptAccessToken(std::string token)
{
    std::lock_guard lock(m_mutex);
    m_acceptedTokens.push_back(std::move(token));
}

void LoopbackOAuth2Provider::setExpiresIn(std::optional<int> seconds)
{
    std::lock_guard lock(m_mutex);
    m_expiresIn = seconds;
}

std::vector<RecordedRequest> LoopbackOAuth2Provider::tokenRequests() const
{
    // A copy of the server's list, so the filtering below leaves the record itself whole. Refused
    // token requests stay in the result.
    auto all = m_accounts.requests();
    std::erase_if(all, [](const RecordedRequest& r) { return r.path() != "/o/oauth2/token"; });
    return all;
}

Reply LoopbackOAuth2Provider::tokenReply(const RecordedRequest& request)
{
    // The match is exact: a missing header or one with a charset parameter added gets the 400 too.
    if (request.header("Content-Type") != "application/x-www-form-urlencoded")
        return oauthError(400, "invalid_request");
    auto fields = formFields(request.body);
    // Looking up an absent field yields an empty string, so a request without credentials fails as
    // a mismatch. The client is checked before the grant, so a wrong secret gives 401 whatever
    // else is wrong.
    if (fields["client_id"] != m_clientID || fields["client_secret"] != m_clientSecret)
        return oauthError(401, "invalid_client");

    // The reference survives the lookups below, which may insert fields, because a std::map never
    // moves its elements.
    const std::string& grant = fields["grant_type"];
    if (grant == "authorization_code") {
        std::lock_guard lock(m_mutex);
        if (fields["code"] != m_code || m_codeUsed || fields["redirect_uri"].empty())
            return oauthError(400, "invalid_grant");
        // Reached only after every check has passed, so a refused exchange neither uses up the
        // code nor counts as an exchange.
        m_codeUsed = true;
        ++m_exchanges;
        return issueTokens(true);
    }
    if (grant == "refresh_token") {
        // Counted before the checks, so refused refreshes are included, unlike refused exchanges.
        ++m_refreshes;
        std::lock_guard lock(m_mutex);
        if (m_refreshRefused || fields["refresh_token"] != m_refreshToken)
            return oauthError(400, "invalid_grant");
        return issueTokens(false);
    }
    return oauthError(400, "unsupported_grant_type");
}

// Called with the mutex held.
Reply LoopbackOAuth2Provider::issueTokens(bool withRefreshToken)
{
    // The number is raised first: the first token is "a1", the next "a2". Each new one replaces
    // the current token, so the user information then refuses the one before.
    m_accessToken = "a" + std::to_string(++m_issued);
    m_acceptedTokens.push_back(m_accessToken);
    std::string body = "{\"access_token\":\"" + m_accessToken + "\",\"token_type\":\"Bearer\"";
    if (m_expiresIn)
        body += ",\"expires_in\":" + std::to_string(*m_expiresIn);
    if (withRefreshToken)
        body += ",\"refresh_token\":\"" + m_refreshToken + "\"";
    return jsonReply(200, body + "}");
}

Reply LoopbackOAuth2Provider::userInfoReply(const RecordedRequest& request)
{
    if (m_userInfoFails)
        return Reply::text(500, "unavailable");
    std::string token = request.header("Authorization").value_or("");
    std::lock_guard lock(m_mutex);
    // The prefix test comes first because substr(7), which skips the 7 characters of "Bearer ",
    // would throw on a shorter string.
    if (!token.starts_with("Bearer ") || token.substr(7) != m_accessToken)
        return oauthError(401, "invalid_token");
    return jsonReply(200, "{\"email\":\"user@example.com\",\"verified_email\":true}");
}

Reply LoopbackOAuth2Provider::authorizationPage(const RecordedRequest& request)
{
    if (!m_pageAnswers) {
        return Reply::text(200,
            "<html><head><title>Sign in</title></head>"
            "<body style='margin:0;background:#f4f1ea;font-family:sans-serif;color:#333'>"
            "<div style='background:#5b6b7a;color:#fff;padding:14px 16px;font-size:20px'>Video site</div>"
            "<div style='padding:16px'><p style='font-size:16px'>Vesperine would like to upload movies to your "
            "channel.</p><button style='font-size:16px;padding:8px 20px'>Allow</button></div></body></html>",
            "text/html; charset=utf-8");
    }
    auto fields = formFields(request.query());
    // code() takes the mutex, which is not recursive, so this method must not hold it here. For
    // code "4/abc" the title reads "Success code=4/abc", and the same text is repeated in the
    // page's body.
    std::string title = fields["client_id"] == m_clientID ? "Success code=" + code() : "Denied error=invalid_client";
    return Reply::text(200,
        "<html><head><title>" + title +
            "</title></head><body style='background:#f4f1ea;font-family:sans-serif'>"
            "<h2 style='color:#333'>Sign-in done</h2><p>Go back to the application.</p>"
            "<p id='code'>" +
            title + "</p></body></html>",
        "text/html; charset=utf-8");
}

}
