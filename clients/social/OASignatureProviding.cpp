/*
 * Signs a text with HMAC-SHA1 and returns the digest in Base64.
 */
#include "clients/social/OASignatureProviding.h"

#include "clients/social/base64.h"
#include "clients/social/sha1.h"

std::string OAHMAC_SHA1SignatureProvider::signClearText(std::string_view text, std::string_view secret) const
{
    uint8_t digest[oauth::Sha1DigestLength];
    oauth::compute_hmac_sha1(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
        reinterpret_cast<const uint8_t*>(secret.data()), secret.size(), digest);
    // Base64 turns the 20 digest bytes into 28 characters, so 32 suffice; length passes the
    // capacity in.
    char encoded[32];
    size_t length = sizeof encoded;
    oauth::base64_encode_lines(digest, sizeof digest, encoded, &length);
    return std::string(encoded, length);
}
