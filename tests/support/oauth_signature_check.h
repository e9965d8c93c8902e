// A server's check of OAuth 1.0 HMAC-SHA1 signatures, for loopback servers
// that stand in for OAuth providers.
#pragma once

#include "tests/support/LoopbackServer.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

struct OAuthCheck {
    bool valid = false;
    std::string reason;                        // why not, when not valid
    std::map<std::string, std::string> fields; // the Authorization header's fields, decoded
};

// Rebuilds the signature base string of `request` from what came over the
// wire, as RFC 5849 has a server do it: the method, "<scheme>://<Host
// header><path>", and the Authorization fields (without realm and
// signature), the query pairs and, for a form body
// ("application/x-www-form-urlencoded"), the body pairs, each decoded,
// encoded again and sorted. The key is the consumer secret and the secret
// that `tokenSecret` gives for the request's oauth_token ("" without one;
// an unknown token fails). The signature is computed with OpenSSL's
// HMAC-SHA1, independently of the client's own signing code.
OAuthCheck checkOAuthSignature(const RecordedRequest& request, std::string_view scheme, std::string_view consumerSecret,
    const std::function<std::optional<std::string>(const std::string&)>& tokenSecret);

}
