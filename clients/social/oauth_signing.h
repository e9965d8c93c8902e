#pragma once

#include "clients/social/OAConsumer.h"
#include "clients/social/OARequestParameter.h"
#include "clients/social/OASignatureProviding.h"
#include "clients/social/OAToken.h"

#include <string>
#include <string_view>
#include <vector>

// OAuth 1.0 signing of one request, apart from the request object: what is
// signed, with which key, and the Authorization header that carries it.

namespace oauth {

// The parameters of a query or form body "a=1&b=2": split into pairs (see
// splitFormPairs), name and value each put through URLEncodedString.
std::vector<OARequestParameter> parametersFromFormText(std::string_view text);

// "name=value&..." with each name and value URL-text escaped
// (OARequestParameter::URLEncodedNameValuePair).
std::string formTextFromParameters(const std::vector<OARequestParameter>& parameters);

struct SigningInput {
    const OAConsumer* consumer = nullptr; // none: empty key and secret
    const OAToken* token = nullptr;       // none: empty key and secret, no PIN
    std::string realm;
    const OASignatureProviding* provider = nullptr;
    std::string timestamp;
    std::string nonce;
};

// "METHOD&E(url without query)&E(sorted pairs)": the protocol pairs
// (consumer key, signature method, timestamp, nonce, version "1.0", the
// token's key and PIN when not empty) and the request parameters, each as
// L(name)=L(value), sorted as texts and joined with "&". E decodes before it
// encodes, so a parameter stands in it encoded twice and a protocol value
// once.
std::string signatureBaseString(std::string_view method, std::string_view url,
    const std::vector<OARequestParameter>& parameters, const SigningInput& input);

// "E(consumer secret)&E(token secret)".
std::string signingKey(const SigningInput& input);

// `OAuth realm="...", oauth_consumer_key="...", [oauth_token="...", ]
// oauth_signature_method="...", oauth_signature="...",
// oauth_timestamp="...", oauth_nonce="...", oauth_version="1.0"[,
// oauth_verifier="..."]`, in that order; the token and verifier fields only
// when not empty. Values are put through URLEncodedString, except the
// signature, which is escaped as it stands (stringURLEncodedString), and the
// timestamp and nonce (made here), which go unencoded.
std::string authorizationHeader(const SigningInput& input, std::string_view signature);

}
