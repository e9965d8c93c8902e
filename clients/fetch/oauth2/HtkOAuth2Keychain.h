#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"
#include "os/services/Keychain.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The keychain error domain: the platform's status as code, or -1301 for
// an empty service, account or text.
inline constexpr std::string_view kHtkOAuth2KeychainErrorDomain = "org.vesperine.HtkOAuth2Keychain";
inline constexpr int64_t kHtkOAuth2KeychainErrorBadArguments = -1301;
// The accessibility kept with the tokens when none is given.
inline constexpr std::string_view kHtkOAuth2DefaultAccessibility = "AfterFirstUnlockThisDeviceOnly";

// The small store of the sign-in's tokens: one generic-password item of the
// application's keychain (os/services) per service name, with the generic
// attribute "OAuth". One process-wide default instance; any thread.
class HtkOAuth2Keychain {
public:
    static constexpr std::string_view GenericAttribute = "OAuth";

    static std::shared_ptr<HtkOAuth2Keychain> defaultKeychain();
    static void setDefaultKeychain(std::shared_ptr<HtkOAuth2Keychain> keychain);

    // The item's attributes (service, account, generic "OAuth").
    static os::GenericPasswordQuery keychainQueryForService(std::string_view service, std::string_view account);

    // The stored text; nullopt with the error when there is none or it cannot
    // be read (an item without data: nullopt, no error).
    std::optional<std::string> passwordForService(
        std::string_view service, std::string_view account, os::Error* error = nullptr);
    bool removePasswordForService(std::string_view service, std::string_view account, os::Error* error = nullptr);
    // Replaces the item (delete, then add) with `text`; an empty text only
    // deletes and fails with -1301. Nullopt accessibility: none kept.
    bool setPassword(std::string_view text, std::string_view service, std::optional<std::string> accessibility,
        std::string_view account, os::Error* error = nullptr);
};
