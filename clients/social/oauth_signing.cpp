/*
 * Turns a SigningInput and the request's parameters into the texts of an OAuth 1.0 signature. A
 * caller has signatureBaseString and signingKey build the message and the key, lets the provider
 * sign them, and passes the result to authorizationHeader. The base string and the header must
 * come from the same input, since both carry its timestamp and nonce. The consumer and token may
 * be null, but the provider is dereferenced unchecked in both.
 */
#include "clients/social/oauth_signing.h"

#include "clients/social/oauth_encoding.h"

#include <algorithm>

namespace oauth {

namespace {

// The static string gives the returned reference something that outlives the call when the
// optional is unset.
const std::string& orEmpty(const std::optional<std::string>& text)
{
    static const std::string empty;
    return text ? *text : empty;
}

std::string consumerKey(const SigningInput& input)
{
    return input.consumer ? input.consumer->key() : std::string();
}

std::string tokenKey(const SigningInput& input)
{
    return input.token ? orEmpty(input.token->key()) : std::string();
}

std::string tokenPin(const SigningInput& input)
{
    return input.token ? orEmpty(input.token->pin()) : std::string();
}

}

std::vector<OARequestParameter> parametersFromFormText(std::string_view text)
{
    std::vector<OARequestParameter> parameters;
    for (auto& [name, value] : splitFormPairs(text))
        parameters.emplace_back(URLEncodedString(name), URLEncodedString(value));
    return parameters;
}

std::string formTextFromParameters(const std::vector<OARequestParameter>& parameters)
{
    std::string text;
    for (const OARequestParameter& parameter : parameters) {
        if (!text.empty())
            text += '&';
        // This escaping leaves "&" in a value alone ("c&d" stays "c&d"), so a value holding one
        // has to be encoded beforehand, as parametersFromFormText does.
        text += parameter.URLEncodedNameValuePair();
    }
    return text;
}

std::string signatureBaseString(std::string_view method, std::string_view url,
    const std::vector<OARequestParameter>& parameters, const SigningInput& input)
{
    std::vector<std::string> pairs;
    auto add = [&pairs](std::string name, std::string value) {
        // Protocol values take the same path as request parameters, so that both kinds are escaped
        // alike before they are sorted together.
        pairs.push_back(OARequestParameter(std::move(name), std::move(value)).URLEncodedNameValuePair());
    };
    add("oauth_consumer_key", consumerKey(input));
    add("oauth_signature_method", input.provider->name());
    add("oauth_timestamp", input.timestamp);
    add("oauth_nonce", input.nonce);
    add("oauth_version", "1.0");
    if (std::string key = tokenKey(input); !key.empty())
        add("oauth_token", std::move(key));
    if (std::string pin = tokenPin(input); !pin.empty())
        add("oauth_verifier", std::move(pin));
    for (const OARequestParameter& parameter : parameters)
        pairs.push_back(parameter.URLEncodedNameValuePair());
    // Sorting works on the finished "name=value" texts and has to come before the join, because
    // the order is part of what is signed: "file=..." goes before "oauth_nonce=...", and
    // "size=..." after it.
    std::sort(pairs.begin(), pairs.end());

    std::string joined;
    for (const std::string& pair : pairs) {
        if (!joined.empty())
            joined += '&';
        joined += pair;
    }
    // For the query "q=a b" the parameter holds "a%20b" and its pair reads "q=a%2520b";
    // URLEncodedString decodes that to "q=a%20b" and encodes it to "q%3Da%2520b".
    return std::string(method) + "&" + URLEncodedString(URLStringWithoutQuery(url)) + "&" + URLEncodedString(joined);
}

std::string signingKey(const SigningInput& input)
{
    std::string consumerSecret = input.consumer ? input.consumer->secret() : std::string();
    std::string tokenSecret = input.token ? orEmpty(input.token->secret()) : std::string();
    // The "&" stays even when a secret is empty, so a request without a token signs with
    // "secret&".
    return URLEncodedString(consumerSecret) + "&" + URLEncodedString(tokenSecret);
}

std::string authorizationHeader(const SigningInput& input, std::string_view signature)
{
    std::string header = "OAuth ";
    bool first = true;
    // The views may point into temporaries of the calling expression; that works because append
    // copies the text before the call returns.
    auto field = [&](std::string_view name, std::string_view value) {
        if (!first)
            header += ", ";
        first = false;
        header.append(name).append("=\"").append(value).append("\"");
    };
    field("realm", URLEncodedString(input.realm));
    field("oauth_consumer_key", URLEncodedString(consumerKey(input)));
    if (std::string key = tokenKey(input); !key.empty())
        field("oauth_token", URLEncodedString(key));
    field("oauth_signature_method", URLEncodedString(input.provider->name()));
    // Encoded without decoding first: a PLAINTEXT signature is the key with
    // its escapes, which must reach the server unchanged. (An HMAC-SHA1
    // signature is Base64 and holds no escapes either way.)
    field("oauth_signature", stringURLEncodedString(signature));
    field("oauth_timestamp", input.timestamp);
    field("oauth_nonce", input.nonce);
    field("oauth_version", "1.0");
    if (std::string pin = tokenPin(input); !pin.empty())
        field("oauth_verifier", URLEncodedString(pin));
    return header;
}

}
