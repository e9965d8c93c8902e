/*
 * Fills OAuth tokens from a form-style server answer or from the user defaults, and stores them
 * there. Loading and storing build their names through one helper, so a token comes back only for
 * the same prefix and provider. The PIN is not stored, so a loaded token has none.
 */
#include "clients/social/OAToken.h"

#include "clients/social/oauth_encoding.h"

#include "os/data/UserDefaults.h"

namespace {

std::string defaultsKey(std::string_view prefix, std::string_view providerName, std::string_view field)
{
    return "OAUTH_" + std::string(prefix) + "_" + std::string(providerName) + "_" + std::string(field);
}

}

OAToken::OAToken()
    : m_key(std::string())
    , m_secret(std::string())
{
}

OAToken::OAToken(std::optional<std::string> key, std::optional<std::string> secret)
    : m_key(std::move(key))
    , m_secret(std::move(secret))
{
}

OAToken OAToken::fromHTTPResponseBody(std::string_view body)
{
    // Both fields start absent rather than empty, so callers can tell a missing field from one
    // sent without a value.
    OAToken token(std::nullopt, std::nullopt);
    // When a name occurs twice, the later value replaces the earlier one.
    for (auto& [name, value] : oauth::splitFormPairs(body)) {
        if (name == "oauth_token")
            token.m_key = std::move(value);
        else if (name == "oauth_token_secret")
            token.m_secret = std::move(value);
        else if (name == "oauth_verifier")
            token.m_pin = std::move(value);
    }
    return token;
}

std::optional<OAToken> OAToken::fromUserDefaults(std::string_view providerName, std::string_view prefix)
{
    auto& defaults = os::UserDefaults::standard();
    std::optional<os::Value> key = defaults.object(defaultsKey(prefix, providerName, "KEY"));
    std::optional<os::Value> secret = defaults.object(defaultsKey(prefix, providerName, "SECRET"));
    // A stored value that is not a string counts as missing, and half a token is not returned.
    if (!key || !secret || !key->isString() || !secret->isString())
        return std::nullopt;
    return OAToken(key->asString(), secret->asString());
}

int OAToken::storeInUserDefaults(std::string_view providerName, std::string_view prefix) const
{
    auto& defaults = os::UserDefaults::standard();
    // An absent field removes what was stored under its name.
    auto store = [&](std::string_view field, const std::optional<std::string>& value) {
        defaults.set(defaultsKey(prefix, providerName, field), value ? os::Value(*value) : os::Value());
    };
    store("KEY", m_key);
    store("SECRET", m_secret);
    defaults.synchronize();
    return 0;
}
