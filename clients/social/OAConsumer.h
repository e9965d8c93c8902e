/*
 * Holds a key and secret that stay replaceable; a request keeps a pointer to this object, so a
 * changed value counts from its next signing.
 */
#pragma once

#include <string>

// The application's OAuth 1.0 credentials.
class OAConsumer {
public:
    OAConsumer(std::string key, std::string secret)
        : m_key(std::move(key))
        , m_secret(std::move(secret))
    {
    }

    const std::string& key() const { return m_key; }
    void setKey(std::string key) { m_key = std::move(key); }
    const std::string& secret() const { return m_secret; }
    void setSecret(std::string secret) { m_secret = std::move(secret); }

private:
    std::string m_key;
    std::string m_secret;
};
