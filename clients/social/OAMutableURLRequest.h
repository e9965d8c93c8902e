#pragma once

#include "clients/social/OAConsumer.h"
#include "clients/social/OARequestParameter.h"
#include "clients/social/OASignatureProviding.h"
#include "clients/social/OAToken.h"
#include "clients/social/oauth_signing.h"

#include "os/net/UrlRequest.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// A URL request that signs itself with OAuth 1.0: prepare() puts the
// signature of its method, URL and parameters into the Authorization header.
// Timestamp and nonce are fixed when it is made, so preparing again gives
// the same signature for the same request.
class OAMutableURLRequest : public os::UrlRequest {
public:
    static constexpr double DefaultTimeoutInterval = 10;
    // The longest answer the OAuth fetchers take for a request without a
    // limit of its own: answers are tokens or short XML or JSON.
    static constexpr uint64_t MaximumAnswerLength = 4 * 1024 * 1024;
    // The deadline of an asynchronous fetch without one of its own (a
    // synchronous one has its time-out).
    static constexpr double AsynchronousDeadline = 30;

    // The request as a fetcher sends it: with MaximumAnswerLength (and,
    // for an asynchronous fetch, AsynchronousDeadline) unless it has its own.
    os::UrlRequest boundedForFetching(bool asynchronous) const;

    // No token: an empty one; no realm: ""; no provider: HMAC-SHA1. The
    // timestamp is now in whole seconds since 1970, the nonce a new UUID.
    OAMutableURLRequest(os::Url url, std::shared_ptr<const OAConsumer> consumer, std::shared_ptr<const OAToken> token,
        std::optional<std::string> realm, std::shared_ptr<const OASignatureProviding> signatureProvider);
    // The same with the given nonce and timestamp.
    OAMutableURLRequest(os::Url url, std::shared_ptr<const OAConsumer> consumer, std::shared_ptr<const OAToken> token,
        std::optional<std::string> realm, std::shared_ptr<const OASignatureProviding> signatureProvider,
        std::string nonce, std::string timestamp);

    // Signs the request and sets "Authorization". Call it once method, URL
    // and parameters are final.
    void prepare();

    // The parameters of the query ("GET", "DELETE") or of the form body
    // (other methods), names and values put through URLEncodedString; none
    // when there is no such text.
    std::vector<OARequestParameter> parameters() const;
    // Makes them the query ("GET", "DELETE": the URL up to its "?" followed
    // by "?" and the pairs) or a form body with Content-Length and
    // Content-Type "application/x-www-form-urlencoded".
    void setParameters(const std::vector<OARequestParameter>& parameters);

    // What prepare() signs.
    std::string signatureBaseString() const;

    const std::shared_ptr<const OAConsumer>& consumer() const { return m_consumer; }
    const std::shared_ptr<const OAToken>& token() const { return m_token; }
    const std::string& realm() const { return m_realm; }
    // The signature of the last prepare(); empty before.
    const std::string& signature() const { return m_signature; }
    const std::string& nonce() const { return m_nonce; }
    const std::string& timestamp() const { return m_timestamp; }

    static std::string URLEncodedString(std::string_view text);
    static std::string URLStringWithoutQueryFromURL(const os::Url& url);

private:
    bool parametersInQuery() const;
    oauth::SigningInput signingInput() const;

    std::shared_ptr<const OAConsumer> m_consumer;
    std::shared_ptr<const OAToken> m_token;
    std::string m_realm;
    std::string m_signature;
    std::shared_ptr<const OASignatureProviding> m_signatureProvider;
    std::string m_nonce;
    std::string m_timestamp;
};
