#pragma once

#include "os/services/Keychain.h"

#include <string>

namespace os {

// Keychain items in the desktop's Secret Service (libsecret, the default
// collection: the user's login keyring). Each item carries the attributes
// service, account, generic, accessible and the sandbox's path, so that
// items of another sandbox stay apart; its label names the application and
// the service.
class KeychainSecretStore : public KeychainStore {
public:
    explicit KeychainSecretStore(std::string sandbox);

    // Whether a Secret Service answers on the session bus within `seconds`
    // (no session bus: no).
    static bool serviceAnswers(double seconds);

    KeychainStatus add(const GenericPasswordItem& item) override;
    KeychainStatus copyData(const GenericPasswordQuery& query, Bytes& data) override;
    KeychainStatus remove(const GenericPasswordQuery& query) override;

private:
    const std::string m_sandbox;
};

} // namespace os
