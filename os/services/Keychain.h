#pragma once

#include "os/core/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace os {

// Status codes of the keychain (the platform's values).
using KeychainStatus = int32_t;
inline constexpr KeychainStatus KeychainSuccess = 0;
// An empty service or account.
inline constexpr KeychainStatus KeychainBadArguments = -1301;
inline constexpr KeychainStatus KeychainItemNotFound = -25300;
inline constexpr KeychainStatus KeychainDuplicateItem = -25299;
// The desktop's keyring is locked and was not unlocked (the user refused).
inline constexpr KeychainStatus KeychainInteractionNotAllowed = -25308;
// The store cannot be read or written.
inline constexpr KeychainStatus KeychainNotAvailable = -25291;

// One generic-password item. Service and account name it; `generic` and
// `accessible` are attributes kept with it (the accessibility has no
// meaning on this platform and is only stored).
struct GenericPasswordItem {
    std::string service;
    std::string account;
    std::string generic;
    std::string accessible;
    Bytes data;

    bool operator==(const GenericPasswordItem&) const = default;
};

// Which items a copy or delete means: those of the service and account,
// and, when given, of the generic attribute.
struct GenericPasswordQuery {
    std::string service;
    std::string account;
    std::optional<std::string> generic;

    bool matches(const GenericPasswordItem& item) const;
};

// Where items are kept.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;
    virtual KeychainStatus add(const GenericPasswordItem& item) = 0;
    // The data of the first matching item.
    virtual KeychainStatus copyData(const GenericPasswordQuery& query, Bytes& data) = 0;
    // Deletes every matching item.
    virtual KeychainStatus remove(const GenericPasswordQuery& query) = 0;
};

// The application's keychain: generic-password items kept in the desktop's
// Secret Service (the user's keyring, through libsecret) when one answers,
// else in a file of the sandbox readable by the user alone
// (Library/Keychains/keychain.plist, mode 0600). Items belong to the
// sandbox: the keyring's items carry the sandbox's path, so another home
// sees none of them, as with the file.
//
// Which store: the setting "keychain" (VESPERINE_KEYCHAIN) "file" or
// "secret-service"; otherwise (the default) the Secret Service is asked once
// per process, with a short time-out, whether it answers on the session bus.
// The tests' environment sets "file".
//
// Calls wait for the store (a message to the keyring); any thread.
class Keychain {
public:
    enum class Backend { SecretService, File };

    static Keychain& shared();

    // Adds the item; KeychainDuplicateItem when one of its service and
    // account exists (it is left as it was).
    KeychainStatus add(const GenericPasswordItem& item);
    // Fills `data` with the first matching item's data.
    KeychainStatus copyData(const GenericPasswordQuery& query, Bytes& data);
    // Deletes the matching items; KeychainItemNotFound when there were none.
    KeychainStatus remove(const GenericPasswordQuery& query);

    Backend backend();

    // Chooses the store again on the next call (tests change the setting or
    // the session bus).
    static void resetForTesting();

private:
    std::unique_ptr<KeychainStore> store();

    std::optional<Backend> m_backend;
};

} // namespace os
