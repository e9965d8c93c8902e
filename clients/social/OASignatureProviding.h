#pragma once

#include <string>
#include <string_view>

// A signature method of OAuth 1.0.
class OASignatureProviding {
public:
    virtual ~OASignatureProviding() = default;
    // The oauth_signature_method value ("HMAC-SHA1", "PLAINTEXT").
    virtual std::string name() const = 0;
    // The signature of `text` under `secret` (the encoded consumer secret,
    // "&" and the encoded token secret).
    virtual std::string signClearText(std::string_view text, std::string_view secret) const = 0;
};

// HMAC-SHA1 with the secret's bytes as key; the digest in Base64 (28
// characters).
class OAHMAC_SHA1SignatureProvider : public OASignatureProviding {
public:
    std::string name() const override { return "HMAC-SHA1"; }
    std::string signClearText(std::string_view text, std::string_view secret) const override;
};

// The secret itself.
class OAPlaintextSignatureProvider : public OASignatureProviding {
public:
    std::string name() const override { return "PLAINTEXT"; }
    std::string signClearText(std::string_view, std::string_view secret) const override { return std::string(secret); }
};
