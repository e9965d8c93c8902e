// An OAuth provider for the microblog tests, on HTTPS loopback.
#pragma once

#include "clients/social/microblog/SA_OAuthMicroblogEngine.h"
#include "clients/social/microblog/microblog_test_delegate.h"

#include "os/data/TemporaryHome.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/environment.h"
#include "tests/support/oauth_signature_check.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace microblog_test {

using test_support::LoopbackServer;
using test_support::RecordedRequest;
using test_support::Reply;

inline constexpr const char* ConsumerKey = "vesperine-key";
// The space and the "&" make percent-encoding matter: OAuth joins the two secrets with "&" to form
// the signing key, so an unencoded secret would give a different signature.
inline constexpr const char* ConsumerSecret = "vesperine secret&more";
// The token secret is form-encoded: "ats%2B1" has to be decoded to "ats+1", the value secretOf
// returns for at-1, or later signatures will not verify.
inline constexpr const char* AccessAnswer = "oauth_token=at-1&oauth_token_secret=ats%2B1&user_id=9&screen_name=ann";

// An HTTPS OAuth provider and API on loopback that checks every signature
// from the raw request and answers 401 to any that does not verify.
struct TokenServer {
    // Members are built in this order and destroyed in reverse. The host needs the server's port,
    // the environment variables need the host, and the engine comes last so that they and its
    // delegate are in place before it exists and until it is gone.
    os::TemporaryHome home;
    test_support::TrustedAuthorityScope trust;
    LoopbackServer server{LoopbackServer::Transport::Https};
    std::string host = "127.0.0.1:" + std::to_string(server.port());
    test_support::EnvironmentScope oauthHost{"VESPERINE_MICROBLOG_OAUTH_HOST", host};
    test_support::EnvironmentScope apiHost{"VESPERINE_MICROBLOG_API_HOST", host};
    std::vector<std::string> refusals;
    EngineEvents events;
    SA_OAuthMicroblogEngine engine{&events};

    TokenServer()
    {
        engine.setConsumerKey(ConsumerKey);
        engine.setConsumerSecret(ConsumerSecret);
        serve("POST", "/oauth/request_token", [](const RecordedRequest&) {
            return Reply::text(200, "oauth_token=rt-1&oauth_token_secret=rts-1&oauth_callback_confirmed=true");
        });
        serve("POST", "/oauth/access_token", [](const RecordedRequest& request) {
            // serve() has already verified the signature; the check is repeated to get at the
            // parsed fields, because a handler receives only the request.
            auto check = test_support::checkOAuthSignature(request, "https", ConsumerSecret, secretOf);
            if (check.fields["oauth_token"] != "rt-1" || check.fields["oauth_verifier"] != "1234567")
                return Reply::text(401, "Invalid oauth_verifier");
            return Reply::text(200, AccessAnswer);
        });
        serve("GET", "/statuses/replies.xml", [](const RecordedRequest&) {
            return Reply::text(200, "<statuses><status><id>4</id></status></statuses>");
        });
        serve("POST", "/statuses/update.xml",
            [](const RecordedRequest&) { return Reply::text(200, "<status><id>5</id></status>"); });
    }

    // Gives the secret that belongs to a token: rt-1 is the request token and at-1 the access
    // token handed out above. Other tokens have none.
    static std::optional<std::string> secretOf(const std::string& token)
    {
        if (token == "rt-1")
            return "rts-1";
        if (token == "at-1")
            return "ats+1";
        return std::nullopt;
    }

    // Answers with `handler` once the request's signature verifies.
    void serve(std::string method, std::string path, std::function<Reply(const RecordedRequest&)> handler)
    {
        // The handler is copied into the callback because it is called long after serve() returns.
        // The callback also keeps this, so the object must stay where it was built.
        server.on(std::move(method), std::move(path), [this, handler](const RecordedRequest& request) {
            auto check = test_support::checkOAuthSignature(request, "https", ConsumerSecret, secretOf);
            if (!check.valid) {
                // Keeps the reason, so that a test can tell a refused signature from the 401 for a
                // wrong verifier.
                refusals.push_back(check.reason);
                return Reply::text(401, "Failed to validate oauth signature and token");
            }
            return handler(request);
        });
    }
};

} // namespace microblog_test
