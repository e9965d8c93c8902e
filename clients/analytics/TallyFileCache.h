#pragma once

#include "os/core/Value.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The analytics client's object store: values kept as keyed archives in
// Tally/ of the caches folder (os::cachesDirectory), one file per key,
//   tallyCache_<key>_<API key>_<agent version>.archive
// for values bound to the client's version, and with an empty version field
// (tallyCache_<key>_<API key>_.archive) for the others, so that another key
// or another version of the client never picks them up.
class TallyFileCache {
public:
    // The one instance, made by the first call (later calls return it with
    // its first values).
    static std::shared_ptr<TallyFileCache> createInstanceWithApiKey(std::string apiKey, std::string agentVersion);
    static std::shared_ptr<TallyFileCache> instance();
    // Forgets the instance (tests).
    static void resetInstance();

    TallyFileCache(std::string apiKey, std::string agentVersion);

    const std::string& apiKey() const { return m_apiKey; }
    const std::string& agentVersion() const { return m_agentVersion; }

    // The cache directory, made when missing.
    std::filesystem::path createDirectoryPath() const;
    std::filesystem::path createFilePath(std::string_view key, bool forCurentAgentVersion = true) const;

    // Archives `object` as the key's file (replacing it); its path, or
    // nullopt when it could not be written.
    std::optional<std::filesystem::path> save(
        const os::Value& object, std::string_view key, bool forCurentAgentVersion = true) const;
    // The key's object; nullopt when there is no file or it cannot be decoded.
    std::optional<os::Value> get(std::string_view key, bool forCurentAgentVersion = true) const;
    // Whether the key's file was there and is deleted.
    bool remove(std::string_view key, bool forCurentAgentVersion = true) const;
    // Deletes the whole cache directory; whether it was there and is deleted.
    bool removeCache() const;

private:
    const std::string m_apiKey;
    const std::string m_agentVersion;
};
