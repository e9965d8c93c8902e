/*
 * Stores values as archive files in one cache directory and holds the process's shared store
 * object. Every operation builds its path from the key, the API key and, if asked, the agent
 * version, then works on that single file. Failures are not thrown: they show up as an empty
 * result or false, with a debug log line.
 */
#include "clients/analytics/TallyFileCache.h"

#include "clients/analytics/TallyUtil.h"
#include "os/data/keyed_archive.h"
#include "os/data/sandbox.h"

#include <mutex>

namespace {

// Guards the shared pointer below, not the files; the file operations do not take it.
std::mutex fileCacheMutex;
std::shared_ptr<TallyFileCache> sharedFileCache;

}

std::shared_ptr<TallyFileCache> TallyFileCache::createInstanceWithApiKey(std::string apiKey, std::string agentVersion)
{
    std::lock_guard lock(fileCacheMutex);
    // Arguments of later calls are dropped: after a call with key "A", a call with key "B" still
    // returns the store for "A".
    if (!sharedFileCache)
        sharedFileCache = std::make_shared<TallyFileCache>(std::move(apiKey), std::move(agentVersion));
    return sharedFileCache;
}

std::shared_ptr<TallyFileCache> TallyFileCache::instance()
{
    std::lock_guard lock(fileCacheMutex);
    // Null until createInstanceWithApiKey has run, and again after resetInstance.
    return sharedFileCache;
}

void TallyFileCache::resetInstance()
{
    std::lock_guard lock(fileCacheMutex);
    // Callers that still hold the old instance can go on using it.
    sharedFileCache.reset();
}

TallyFileCache::TallyFileCache(std::string apiKey, std::string agentVersion)
    : m_apiKey(std::move(apiKey))
    , m_agentVersion(std::move(agentVersion))
{
}

std::filesystem::path TallyFileCache::createDirectoryPath() const
{
    auto directory = os::cachesDirectory() / "Tally";
    std::error_code ignored;
    // The error is dropped because a directory that could not be made shows up later, when the
    // file itself cannot be written or read.
    std::filesystem::create_directories(directory, ignored);
    return directory;
}

// The flag is part of the file name, so a value saved with it set is not found, or removed, by a
// call with it clear.
std::filesystem::path TallyFileCache::createFilePath(std::string_view key, bool forCurentAgentVersion) const
{
    std::string name = "tallyCache_" + std::string(key) + "_" + m_apiKey + "_" +
        (forCurentAgentVersion ? m_agentVersion : std::string()) + ".archive";
    return createDirectoryPath() / name;
}

std::optional<std::filesystem::path> TallyFileCache::save(
    const os::Value& object, std::string_view key, bool forCurentAgentVersion) const
{
    auto path = createFilePath(key, forCurentAgentVersion);
    if (!os::archiveValueToFile(path, object)) {
        TallyUtil::debugLog("Tally: object[%s] cannot be saved to disk", object.description().c_str());
        return std::nullopt;
    }
    TallyUtil::debugLog("Tally: object[%s] saved to disk at path[%s]", object.description().c_str(), path.c_str());
    return path;
}

std::optional<os::Value> TallyFileCache::get(std::string_view key, bool forCurentAgentVersion) const
{
    auto path = createFilePath(key, forCurentAgentVersion);
    auto object = os::unarchiveValueFromFile(path);
    // The temporary description lives until the whole call ends, so its c_str() is valid while the
    // line is logged.
    TallyUtil::debugLog("Tally: object[%s] retrieved from disk at path[%s]",
        object ? object->description().c_str() : "(null)", path.c_str());
    return object;
}

bool TallyFileCache::remove(std::string_view key, bool forCurentAgentVersion) const
{
    auto path = createFilePath(key, forCurentAgentVersion);
    std::error_code error;
    // This overload reports failure through the error code. The result is false both for a missing
    // file and for one that could not be deleted.
    bool removed = std::filesystem::remove(path, error);
    TallyUtil::debugLog("Tally: object at path[%s] removed from disk successful[%d]", path.c_str(), removed ? 1 : 0);
    return removed;
}

bool TallyFileCache::removeCache() const
{
    auto path = createDirectoryPath();
    std::error_code error;
    // On failure remove_all returns the largest count, which is also above 0, so the error has to
    // be tested too.
    bool removed = std::filesystem::remove_all(path, error) > 0 && !error;
    TallyUtil::debugLog("Tally: object at path[%s] removed from disk successful[%d]", path.c_str(), removed ? 1 : 0);
    return removed;
}
