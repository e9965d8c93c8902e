#pragma once

#include "os/core/Url.h"
#include "os/core/Value.h"

#include <optional>
#include <string>

// Readers of a refused sign-in's user information (the error made by
// SynServiceAccount::errorForAuthFetcherStatus): the login answer's fields.
// Each answers null when the field is absent or not text.
class SynServiceAccountAdditions {
public:
    SynServiceAccountAdditions() = delete;

    // "Error" ("BadAuthentication", "CaptchaRequired", ...).
    static std::optional<std::string> authenticationError(const os::Value& userInfo);
    // "Info".
    static std::optional<std::string> authenticationInfo(const os::Value& userInfo);
    // "CaptchaToken": goes back with the answer (setCaptchaToken).
    static std::optional<std::string> captchaToken(const os::Value& userInfo);
    // The captcha image's full URL ("CaptchaFullUrl"); null when empty.
    static std::optional<os::Url> captchaURL(const os::Value& userInfo);
};
