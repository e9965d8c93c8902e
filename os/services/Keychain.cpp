/*
 * Stores generic passwords in one of two places, the Secret Service or a file in the sandbox's
 * library directory. Each operation checks its arguments, asks for the backend and passes the work
 * to a store object made for that one call. The choice of backend is made at the first need and
 * then kept in the shared object until a test resets it.
 */
#include "os/services/Keychain.h"

#include "os/core/log.h"
#include "os/data/sandbox.h"
#include "os/services/KeychainFileStore.h"
#include "os/services/KeychainSecretStore.h"
#include "os/services/settings.h"

#include <mutex>

namespace os {

namespace {

constexpr ServiceSetting kKeychainSetting{"keychain", "VESPERINE_KEYCHAIN"};
// How long the Secret Service may take to answer the first question.
constexpr double kServiceProbeSeconds = 2;

// Guards both the shared pointer and the backend choice kept in the object it points to.
std::mutex keychainMutex;
Keychain* sharedKeychain = nullptr;

bool validQuery(const std::string& service, const std::string& account)
{
    return !service.empty() && !account.empty();
}

} // namespace

bool GenericPasswordQuery::matches(const GenericPasswordItem& item) const
{
    // An unset `generic` matches items with any value there; a set one, even if empty, must be
    // equal.
    return item.service == service && item.account == account && (!generic || item.generic == *generic);
}

Keychain& Keychain::shared()
{
    std::lock_guard lock(keychainMutex);
    if (!sharedKeychain)
        sharedKeychain = new Keychain;
    return *sharedKeychain;
}

void Keychain::resetForTesting()
{
    std::lock_guard lock(keychainMutex);
    // Only the choice is forgotten. The object stays, so references from shared() remain valid,
    // and the next backend() call reads the setting afresh.
    if (sharedKeychain)
        sharedKeychain->m_backend.reset();
}

Keychain::Backend Keychain::backend()
{
    std::lock_guard lock(keychainMutex);
    if (m_backend)
        return *m_backend;
    std::string choice = serviceSettingString(kKeychainSetting, "auto");
    // The service is probed only when the setting leaves the matter open: "secret-service" and
    // "file" decide without it, while "auto" or any other word depends on the answer. The lock is
    // held throughout, so simultaneous first calls share one probe and one result.
    bool secretService =
        choice == "secret-service" || (choice != "file" && KeychainSecretStore::serviceAnswers(kServiceProbeSeconds));
    m_backend = secretService ? Backend::SecretService : Backend::File;
    return *m_backend;
}

// The store of the current sandbox (sandbox paths follow the environment).
std::unique_ptr<KeychainStore> Keychain::store()
{
    // backend() takes keychainMutex, so this must not be called with that mutex held.
    if (backend() == Backend::SecretService)
        return std::make_unique<KeychainSecretStore>(homeDirectory().string());
    return std::make_unique<KeychainFileStore>(libraryDirectory() / "Keychains" / "keychain.plist");
}

KeychainStatus Keychain::add(const GenericPasswordItem& item)
{
    // Refused before store() is called, so an empty service or account never triggers the probe.
    if (!validQuery(item.service, item.account))
        return KeychainBadArguments;
    return store()->add(item);
}

KeychainStatus Keychain::copyData(const GenericPasswordQuery& query, Bytes& data)
{
    if (!validQuery(query.service, query.account))
        return KeychainBadArguments;
    return store()->copyData(query, data);
}

KeychainStatus Keychain::remove(const GenericPasswordQuery& query)
{
    if (!validQuery(query.service, query.account))
        return KeychainBadArguments;
    return store()->remove(query);
}

} // namespace os
