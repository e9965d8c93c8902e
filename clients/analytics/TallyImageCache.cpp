/*
 * Keeps images in a file cache while holding only their index and order of use in memory. Saving
 * and reading move an id to the end of the order, and a full cache evicts from the front. The
 * shared instance is rebuilt from an archived index if one can be decoded; archive() only produces
 * that form, and storing it under the archive key is left to the caller.
 */
#include "clients/analytics/TallyImageCache.h"

#include "clients/analytics/TallyUtil.h"

#include <algorithm>
#include <charconv>
#include <mutex>

namespace {

// Guards only the shared pointer below, not the contents of the cache it points to.
std::mutex cacheMutex;
std::shared_ptr<TallyImageCache> sharedCache;

constexpr std::string_view ArchiveKey = "imageCache";

std::optional<int64_t> idFromText(std::string_view text)
{
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number in range: "12a" and an empty text are both refused.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}

std::shared_ptr<TallyImageCache> TallyImageCache::createInstanceWithFileCache(std::shared_ptr<TallyFileCache> fileCache)
{
    std::lock_guard lock(cacheMutex);
    if (sharedCache)
        return sharedCache;
    if (fileCache) {
        if (auto archived = fileCache->get(ArchiveKey, false))
            sharedCache = fromArchive(*archived);
    }
    // fromArchive builds its cache without a file cache, so it has to be attached here; otherwise
    // save would do nothing. An archive that could not be decoded leaves the pointer null and
    // leads to a new, empty cache.
    if (sharedCache)
        sharedCache->setFileCache(fileCache);
    else
        sharedCache = std::make_shared<TallyImageCache>(fileCache);
    return sharedCache;
}

std::shared_ptr<TallyImageCache> TallyImageCache::recreateInstanceWithFileCache(
    std::shared_ptr<TallyFileCache> fileCache)
{
    // Both calls lock the mutex themselves and it is not recursive, so it must not be held here.
    // Changes to the index that were not archived are lost.
    resetInstance();
    return createInstanceWithFileCache(std::move(fileCache));
}

std::shared_ptr<TallyImageCache> TallyImageCache::instance()
{
    std::lock_guard lock(cacheMutex);
    return sharedCache;
}

void TallyImageCache::resetInstance()
{
    std::lock_guard lock(cacheMutex);
    sharedCache.reset();
}

TallyImageCache::TallyImageCache(std::shared_ptr<TallyFileCache> fileCache)
    : m_fileCache(std::move(fileCache))
{
    m_lru.reserve(DefaultMaxImageCached);
}

void TallyImageCache::save(const os::Bytes& image, int64_t imageId)
{
    TallyUtil::debugLog("Tally: Image cache saving imageId[%lld]", static_cast<long long>(imageId));
    if (!m_fileCache)
        return;
    // Only a new id needs room. With 400 held and a limit of 400, a new id first removes the front
    // of the order, leaving 399; saving a held id again evicts nothing. The last test protects
    // front() from an empty list.
    if (!m_index.contains(imageId) && static_cast<int64_t>(m_index.size()) >= m_maxImageCached && !m_lru.empty()) {
        int64_t oldest = m_lru.front();
        TallyUtil::debugLog("Tally: Image cache full, remove oldest entry[%lld]", static_cast<long long>(oldest));
        remove(oldest);
    }
    std::string fileName = imageIdToFileName(imageId);
    if (!m_fileCache->save(image, fileName, false))
        return;
    m_index[imageId] = fileName;
    setAsMostRecentlyUsed(imageId);
}

std::optional<os::Bytes> TallyImageCache::get(int64_t imageId)
{
    TallyUtil::debugLog("Tally: Image cache retrieving imageId[%lld]", static_cast<long long>(imageId));
    auto found = m_index.find(imageId);
    if (found == m_index.end())
        return std::nullopt;
    setAsMostRecentlyUsed(imageId);
    std::optional<os::Value> image = m_fileCache ? m_fileCache->get(found->second, false) : std::nullopt;
    // The entry outlived its file or the stored value is not data, so the id is taken out of both
    // the index and the order, undoing the move made just above.
    if (!image || !image->isData()) {
        m_index.erase(imageId);
        std::erase(m_lru, imageId);
        return std::nullopt;
    }
    return image->asData();
}

bool TallyImageCache::remove(int64_t imageId)
{
    TallyUtil::debugLog("Tally: Image cache removing imageId[%lld]", static_cast<long long>(imageId));
    bool removed = false;
    if (auto found = m_index.find(imageId); found != m_index.end()) {
        // The file name is read from the entry before the entry is erased. The entry goes even if
        // the file could not be deleted, and the result then is false.
        removed = m_fileCache && m_fileCache->remove(found->second, false);
        m_index.erase(found);
    }
    // Done outside the lookup because setAsMostRecentlyUsed also accepts ids that the index does
    // not hold.
    std::erase(m_lru, imageId);
    return removed;
}

void TallyImageCache::setAsMostRecentlyUsed(int64_t imageId)
{
    TallyUtil::debugLog(
        "Tally: Image cache setting imageId[%lld] as most recently used", static_cast<long long>(imageId));
    // Erasing first keeps each id in the list once: using 1 turns 1, 2, 3 into 2, 3, 1. The search
    // is linear in the number of ids.
    std::erase(m_lru, imageId);
    m_lru.push_back(imageId);
}

std::vector<int64_t> TallyImageCache::storedIds() const
{
    std::vector<int64_t> ids;
    ids.reserve(m_index.size());
    for (const auto& entry : m_index)
        ids.push_back(entry.first);
    return ids;
}

std::string TallyImageCache::imageIdToFileName(int64_t imageId)
{
    return "tallyImage" + std::to_string(imageId);
}

os::Value TallyImageCache::archive() const
{
    TallyUtil::debugLog("Tally: Encode TallyImageCache");
    // Dictionary keys are text, so ids are written in decimal here and parsed back by idFromText.
    os::Dictionary index;
    for (const auto& [id, fileName] : m_index)
        index.set(std::to_string(id), fileName);
    os::Array lru;
    for (int64_t id : m_lru)
        lru.emplace_back(id);
    return os::Dictionary{{"index", std::move(index)}, {"maxImageCached", m_maxImageCached}, {"lru", std::move(lru)},
        {"cacheUpdateTimestamp", m_cacheUpdateTimestamp}};
}

std::shared_ptr<TallyImageCache> TallyImageCache::fromArchive(const os::Value& archive)
{
    const os::Value* index = archive.get("index");
    const os::Value* maxImageCached = archive.get("maxImageCached");
    const os::Value* lru = archive.get("lru");
    const os::Value* timestamp = archive.get("cacheUpdateTimestamp");
    // The index and the order are required; the limit and timestamp may be missing but must be
    // integers if present.
    if (!index || !index->isDictionary() || !lru || !lru->isArray() ||
        (maxImageCached && !maxImageCached->isInteger()) || (timestamp && !timestamp->isInteger()))
        return nullptr;
    auto cache = std::make_shared<TallyImageCache>(nullptr);
    for (const auto& [idText, fileName] : index->asDictionary()) {
        auto id = idFromText(idText);
        // One bad entry rejects the whole archive, and the caller then starts with an empty cache.
        if (!id || !fileName.isString())
            return nullptr;
        cache->m_index[*id] = fileName.asString();
    }
    for (const os::Value& id : lru->asArray()) {
        if (!id.isInteger())
            return nullptr;
        cache->m_lru.push_back(id.asInteger());
    }
    cache->m_maxImageCached =
        maxImageCached ? static_cast<int32_t>(maxImageCached->asInteger()) : DefaultMaxImageCached;
    cache->m_cacheUpdateTimestamp = timestamp ? timestamp->asInteger() : 0;
    return cache;
}
