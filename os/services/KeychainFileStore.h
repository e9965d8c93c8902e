#pragma once

#include "os/services/Keychain.h"

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace os {

// Keychain items in one file: a binary property list
// {"Items": [{"service", "account", "generic", "accessible": string,
// "data": data}, ...]}, read on every call and written whole and atomically
// with mode 0600 (the folder 0700). A file that is not such a list is moved
// aside as <path>.damaged and the store starts empty; a file that cannot be
// read at all (permissions) is never written over: calls answer
// KeychainNotAvailable.
class KeychainFileStore : public KeychainStore {
public:
    explicit KeychainFileStore(std::filesystem::path path);

    KeychainStatus add(const GenericPasswordItem& item) override;
    KeychainStatus copyData(const GenericPasswordQuery& query, Bytes& data) override;
    KeychainStatus remove(const GenericPasswordQuery& query) override;

    const std::filesystem::path& path() const { return m_path; }

private:
    // The stored items (none for a missing file), or nullopt when the file
    // cannot be read.
    std::optional<std::vector<GenericPasswordItem>> load();
    bool save(const std::vector<GenericPasswordItem>& items);

    const std::filesystem::path m_path;
};

// The items of a keychain file's bytes, or nullopt when they are not a
// keychain file.
std::optional<std::vector<GenericPasswordItem>> parseKeychainFile(std::span<const uint8_t> bytes);
// The bytes of a keychain file holding `items`.
Bytes keychainFileBytes(const std::vector<GenericPasswordItem>& items);

} // namespace os
