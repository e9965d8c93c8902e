#pragma once

#include "os/core/Date.h"
#include "os/core/Value.h"

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The token parameters of an OAuth 2 authentication under the provider's
// own names ("access_token", "refresh_token", "expires_in", ...), and the
// expiration date that "expires_in" sets. Thread-safe: every call takes the
// lock, and nothing is called out while it is held.
class HtkOAuth2TokenParameters {
public:
    static constexpr std::string_view AccessTokenKey = "access_token";
    static constexpr std::string_view RefreshTokenKey = "refresh_token";
    static constexpr std::string_view CodeKey = "code";
    static constexpr std::string_view ErrorKey = "error";
    static constexpr std::string_view ExpiresInKey = "expires_in";

    // The string under `key`; empty when missing or not a string.
    std::string string(std::string_view key) const;
    // nullopt removes the key.
    void setString(std::string_view key, std::optional<std::string> value);
    // "expires_in" (a form answer's text read as its number); nullopt when missing.
    std::optional<int64_t> expiresIn() const;
    // Sets or removes "expires_in"; the expiration date follows.
    void setExpiresIn(std::optional<int64_t> seconds);
    os::Dictionary dictionary() const;
    std::optional<os::Date> expirationDate() const;
    void setExpirationDate(std::optional<os::Date> date);

    // With a refresh token: the access token, its lifetime and the error
    // are dropped, so that the next authorization fetches a new one.
    bool primeForRefresh();
    // Takes every key of a token answer (an answer with a code or an access
    // token drops the old lifetime first); true when it changed the refresh
    // token.
    bool merge(const os::Dictionary& answer);
    // Removes `keys` and the expiration date.
    void removeKeys(std::initializer_list<std::string_view> keys);

private:
    void updateExpirationDateLocked();

    mutable std::mutex m_mutex;
    os::Dictionary m_parameters;
    std::optional<os::Date> m_expirationDate;
};
