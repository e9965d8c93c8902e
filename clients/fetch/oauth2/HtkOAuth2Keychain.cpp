/*
 * Reads, replaces and removes token texts as generic-password items of the platform keychain. Each
 * operation rejects an empty service or account first, then addresses the item through the same
 * three attributes, so what setPassword adds is what the other two find. Failures are reported
 * through the optional error. The mutex guards the shared default instance, not the keychain
 * calls.
 */
#include "clients/fetch/oauth2/HtkOAuth2Keychain.h"

#include <mutex>

namespace {

std::mutex g_defaultMutex;
std::shared_ptr<HtkOAuth2Keychain> g_default;

// Returns false so that a bool method can set the error and return in one statement.
bool fail(os::Error* error, int64_t code)
{
    os::setError(error, os::Error(std::string(kHtkOAuth2KeychainErrorDomain), code));
    return false;
}

}

std::shared_ptr<HtkOAuth2Keychain> HtkOAuth2Keychain::defaultKeychain()
{
    std::lock_guard lock(g_defaultMutex);
    // Created on first use, and again after setDefaultKeychain was given null.
    if (!g_default)
        g_default = std::make_shared<HtkOAuth2Keychain>();
    return g_default;
}

void HtkOAuth2Keychain::setDefaultKeychain(std::shared_ptr<HtkOAuth2Keychain> keychain)
{
    std::lock_guard lock(g_defaultMutex);
    g_default = std::move(keychain);
}

os::GenericPasswordQuery HtkOAuth2Keychain::keychainQueryForService(std::string_view service, std::string_view account)
{
    return {std::string(service), std::string(account), std::string(GenericAttribute)};
}

std::optional<std::string> HtkOAuth2Keychain::passwordForService(
    std::string_view service, std::string_view account, os::Error* error)
{
    if (service.empty() || account.empty()) {
        fail(error, kHtkOAuth2KeychainErrorBadArguments);
        return std::nullopt;
    }
    os::Bytes data;
    os::KeychainStatus status = os::Keychain::shared().copyData(keychainQueryForService(service, account), data);
    // The platform's status becomes the error code unchanged, a missing item included.
    if (status != os::KeychainSuccess) {
        fail(error, status);
        return std::nullopt;
    }
    if (data.empty())
        return std::nullopt;
    return std::string(data.begin(), data.end());
}

bool HtkOAuth2Keychain::removePasswordForService(std::string_view service, std::string_view account, os::Error* error)
{
    if (service.empty() || account.empty())
        return fail(error, kHtkOAuth2KeychainErrorBadArguments);
    os::KeychainStatus status = os::Keychain::shared().remove(keychainQueryForService(service, account));
    return status == os::KeychainSuccess || fail(error, status);
}

bool HtkOAuth2Keychain::setPassword(std::string_view text, std::string_view service,
    std::optional<std::string> accessibility, std::string_view account, os::Error* error)
{
    if (service.empty() || account.empty())
        return fail(error, kHtkOAuth2KeychainErrorBadArguments);
    // Comes before the test of the text, so that an empty text still deletes. Its result is
    // dropped because there may be no item yet; the status of the add decides.
    removePasswordForService(service, account);
    if (text.empty())
        return fail(error, kHtkOAuth2KeychainErrorBadArguments);
    os::GenericPasswordItem item{std::string(service), std::string(account), std::string(GenericAttribute),
        accessibility.value_or(""), os::Bytes(text.begin(), text.end())};
    os::KeychainStatus status = os::Keychain::shared().add(item);
    return status == os::KeychainSuccess || fail(error, status);
}
