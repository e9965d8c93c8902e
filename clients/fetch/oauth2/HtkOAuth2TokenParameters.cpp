/*
 * Keeps a token's parameters in one dictionary and the expiration date beside it, both guarded by
 * m_mutex. Token answers enter through merge, which overwrites the held keys and then derives the
 * date from the lifetime. primeForRefresh strips the old access token again, provided there is a
 * refresh token to get a new one with.
 */
#include "clients/fetch/oauth2/HtkOAuth2TokenParameters.h"

std::string HtkOAuth2TokenParameters::string(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    const os::Value* value = m_parameters.get(key);
    // A value of another type, such as a numeric lifetime, also comes out as an empty string.
    return value && value->isString() ? value->asString() : std::string();
}

void HtkOAuth2TokenParameters::setString(std::string_view key, std::optional<std::string> value)
{
    std::lock_guard lock(m_mutex);
    if (!value) {
        m_parameters.remove(key);
        return;
    }
    m_parameters.set(std::string(key), std::move(*value));
}

std::optional<int64_t> HtkOAuth2TokenParameters::expiresIn() const
{
    std::lock_guard lock(m_mutex);
    const os::Value* value = m_parameters.get(ExpiresInKey);
    if (!value || value->isNull())
        return std::nullopt;
    return value->toInteger();
}

void HtkOAuth2TokenParameters::setExpiresIn(std::optional<int64_t> seconds)
{
    std::lock_guard lock(m_mutex);
    if (seconds)
        m_parameters.set(std::string(ExpiresInKey), *seconds);
    else
        m_parameters.remove(ExpiresInKey);
    updateExpirationDateLocked();
}

// The caller must hold m_mutex: it is not recursive, so this helper must not lock it again.
void HtkOAuth2TokenParameters::updateExpirationDateLocked()
{
    // A form answer carries the lifetime as text: read its number too.
    const os::Value* value = m_parameters.get(ExpiresInKey);
    // A missing lifetime counts as 0 and leaves no date; 3600 gives a date one hour from now.
    int64_t seconds = value ? value->toInteger() : 0;
    if (seconds == 0) {
        m_expirationDate.reset();
        return;
    }
    m_expirationDate = os::Date::now().addingSeconds(static_cast<double>(seconds));
}

os::Dictionary HtkOAuth2TokenParameters::dictionary() const
{
    std::lock_guard lock(m_mutex);
    // The copy is made under the lock, so the caller can read it without one.
    return m_parameters;
}

std::optional<os::Date> HtkOAuth2TokenParameters::expirationDate() const
{
    std::lock_guard lock(m_mutex);
    return m_expirationDate;
}

void HtkOAuth2TokenParameters::setExpirationDate(std::optional<os::Date> date)
{
    std::lock_guard lock(m_mutex);
    m_expirationDate = date;
}

bool HtkOAuth2TokenParameters::primeForRefresh()
{
    std::lock_guard lock(m_mutex);
    // Checked before anything is removed, so a false answer leaves the parameters as they were.
    const os::Value* refresh = m_parameters.get(RefreshTokenKey);
    if (!refresh || !refresh->isString() || refresh->asString().empty())
        return false;
    m_parameters.remove(AccessTokenKey);
    m_parameters.remove(ExpiresInKey);
    m_parameters.remove(ErrorKey);
    m_expirationDate.reset();
    return true;
}

bool HtkOAuth2TokenParameters::merge(const os::Dictionary& answer)
{
    std::lock_guard lock(m_mutex);
    // A new token must not inherit the old one's lifetime: with 3600 held and an answer of only an
    // access token, no date remains.
    if (answer.contains(CodeKey) || answer.contains(AccessTokenKey)) {
        m_parameters.remove(ExpiresInKey);
        m_expirationDate.reset();
    }
    bool refreshTokenChanged = false;
    // Compared before the loop below overwrites the held token. An answer without a refresh token
    // keeps the held one and gives false.
    if (const os::Value* refresh = answer.get(RefreshTokenKey)) {
        const os::Value* held = m_parameters.get(RefreshTokenKey);
        refreshTokenChanged = !held || !(*held == *refresh);
    }
    for (const auto& [key, value] : answer)
        m_parameters.set(key, value);
    updateExpirationDateLocked();
    return refreshTokenChanged;
}

void HtkOAuth2TokenParameters::removeKeys(std::initializer_list<std::string_view> keys)
{
    std::lock_guard lock(m_mutex);
    for (std::string_view key : keys)
        m_parameters.remove(key);
    m_expirationDate.reset();
}
