#pragma once

#include "clients/social/microblog/VkMicroblogEngineDelegate.h"

#include <optional>
#include <string>

// The owner of an SA_OAuthMicroblogEngine: besides the answers of its
// requests it keeps the login between sessions (the cache string: the
// access-token answer as the server sent it) and hears about token steps
// that failed. Every member is optional.
class SA_OAuthMicroblogEngineDelegate : public VkMicroblogEngineDelegate {
public:
    // Keep `data` for `username` ("" means forget the login).
    virtual void storeCachedMicroblogOAuthData(
        const std::string& /*data*/, const std::optional<std::string>& /*username*/)
    {
    }
    // The cache string stored last; nullopt or "" when none.
    virtual std::optional<std::string> cachedMicroblogOAuthDataForUsername(
        const std::optional<std::string>& /*username*/)
    {
        return std::nullopt;
    }
    // A token step failed: the connection's error, or an error of the
    // domain "HTTP" with the status as code when the server refused it.
    virtual void microblogOAuthConnectionFailedWithData(const std::optional<os::Error>& /*error*/) { }
};
