#pragma once

#include <optional>
#include <string>
#include <string_view>

// An OAuth 1.0 token: key and secret, and the verifier (PIN) of the
// sign-in. A field that a server answer did not hold is absent (nullopt);
// callers check.
class OAToken {
public:
    // Empty key and secret, no PIN.
    OAToken();
    OAToken(std::optional<std::string> key, std::optional<std::string> secret);

    // The fields of a token answer "oauth_token=...&oauth_token_secret=...":
    // "oauth_token" sets the key, "oauth_token_secret" the secret,
    // "oauth_verifier" the PIN; values are taken as they stand (no percent
    // decoding), other names are ignored, a pair without "=" has an empty
    // value.
    static OAToken fromHTTPResponseBody(std::string_view body);

    // The token stored in the standard user defaults under
    // "OAUTH_<prefix>_<provider>_KEY" and "..._SECRET"; nullopt when either
    // is missing.
    static std::optional<OAToken> fromUserDefaults(std::string_view providerName, std::string_view prefix);
    // Stores key and secret under those names and writes the defaults out.
    // Returns 0.
    int storeInUserDefaults(std::string_view providerName, std::string_view prefix) const;

    const std::optional<std::string>& pin() const { return m_pin; }
    void setPin(std::optional<std::string> pin) { m_pin = std::move(pin); }
    const std::optional<std::string>& key() const { return m_key; }
    void setKey(std::optional<std::string> key) { m_key = std::move(key); }
    const std::optional<std::string>& secret() const { return m_secret; }
    void setSecret(std::optional<std::string> secret) { m_secret = std::move(secret); }

private:
    std::optional<std::string> m_pin;
    std::optional<std::string> m_key;
    std::optional<std::string> m_secret;
};
