/*
 * Recomputes the signature of a received request and compares it with the one the client sent. The
 * Authorization header is parsed into check.fields first, because the token lookup, the signed
 * pairs and the final comparison all read from there. The pairs are then encoded, sorted and
 * joined, and the HMAC of the resulting base string is compared as Base64 text. Each failure
 * returns through refused(), which keeps the fields parsed so far beside the reason.
 */
#include "tests/support/oauth_signature_check.h"

#include "tests/support/form_text.h"

#include "os/core/percent_escape.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace test_support {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::string percentEncode(std::string_view text)
{
    return os::addPercentEscapes(text, os::EscapeSet::Unreserved);
}

// Percent escapes decoded; with `plusIsSpace` (form text) "+" is a space.
std::string percentDecode(std::string_view text, bool plusIsSpace)
{
    std::string plain(text);
    // Before the escapes are decoded, or an escaped plus would turn into a space too: "a%2Bb+c"
    // must give "a+b c".
    if (plusIsSpace)
        std::replace(plain.begin(), plain.end(), '+', ' ');
    return os::removePercentEscapes(plain);
}

void addFormPairs(std::string_view text, Pairs& pairs)
{
    auto decoded = formPairs(text);
    pairs.insert(pairs.end(), decoded.begin(), decoded.end());
}

// The fields of `OAuth name="value", ...`; false when it is not that form.
bool parseAuthorization(std::string_view header, std::map<std::string, std::string>& fields)
{
    constexpr std::string_view scheme = "OAuth ";
    if (!header.starts_with(scheme))
        return false;
    header.remove_prefix(scheme.size());
    while (!header.empty()) {
        while (!header.empty() && (header.front() == ' ' || header.front() == ','))
            header.remove_prefix(1);
        size_t equals = header.find("=\"");
        // Without another field, only separators may remain: a trailing comma is accepted, other
        // leftover text is not.
        if (equals == std::string_view::npos)
            return header.empty();
        size_t close = header.find('"', equals + 2);
        if (close == std::string_view::npos)
            return false;
        // A repeated name keeps its last value.
        fields[std::string(header.substr(0, equals))] =
            percentDecode(header.substr(equals + 2, close - equals - 2), false);
        header.remove_prefix(close + 1);
    }
    return true;
}

std::string hmacSha1Base64(std::string_view key, std::string_view text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
        text.size(), digest, &length);
    // Base64 writes 4 characters for every 3 bytes begun, and EVP_EncodeBlock adds a NUL. SHA-1's
    // 20 bytes give 28 characters.
    unsigned char encoded[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    int written = EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<char*>(encoded), written);
}

OAuthCheck refused(OAuthCheck check, std::string reason)
{
    check.valid = false;
    check.reason = std::move(reason);
    return check;
}

}

OAuthCheck checkOAuthSignature(const RecordedRequest& request, std::string_view scheme, std::string_view consumerSecret,
    const std::function<std::optional<std::string>(const std::string&)>& tokenSecret)
{
    OAuthCheck check;
    std::optional<std::string> authorization = request.header("Authorization");
    if (!authorization || !parseAuthorization(*authorization, check.fields))
        return refused(check, "no OAuth Authorization header");
    // A missing field reads as "" through operator[], so it is refused here as well.
    if (check.fields["oauth_signature_method"] != "HMAC-SHA1")
        return refused(check, "not HMAC-SHA1");
    std::string secret;
    // Looked up with find, because operator[] would add an empty oauth_token that then counts
    // among the signed pairs.
    if (auto token = check.fields.find("oauth_token"); token != check.fields.end()) {
        std::optional<std::string> known = tokenSecret(token->second);
        if (!known)
            return refused(check, "unknown token " + token->second);
        secret = *known;
    }

    Pairs pairs;
    for (const auto& [name, value] : check.fields) {
        if (name != "realm" && name != "oauth_signature")
            pairs.emplace_back(name, value);
    }
    addFormPairs(request.query(), pairs);
    std::optional<std::string> type = request.header("Content-Type");
    if (type && type->starts_with("application/x-www-form-urlencoded"))
        addFormPairs(request.body, pairs);
    // Encoding comes before sorting because the order is that of the encoded bytes: "é" sorts
    // after "z", but "%C3%A9" before it.
    for (auto& [name, value] : pairs) {
        name = percentEncode(name);
        value = percentEncode(value);
    }
    std::sort(pairs.begin(), pairs.end());
    std::string normalized;
    for (const auto& [name, value] : pairs)
        normalized += (normalized.empty() ? "" : "&") + name + "=" + value;

    std::string baseURL = std::string(scheme) + "://" + request.header("Host").value_or("") + request.path();
    // The pairs are encoded a second time as a whole, so a space in a value, already "%20",
    // appears here as "%2520".
    std::string base = request.method + "&" + percentEncode(baseURL) + "&" + percentEncode(normalized);
    // The "&" stays even when the token secret is empty.
    std::string key = percentEncode(consumerSecret) + "&" + percentEncode(secret);
    if (hmacSha1Base64(key, base) != check.fields["oauth_signature"])
        return refused(check, "signature mismatch for " + base);
    check.valid = true;
    return check;
}

}
