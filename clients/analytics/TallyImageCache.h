#pragma once

#include "clients/analytics/TallyFileCache.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A least-recently-used cache of images (their encoded bytes), each kept by
// the file cache under "tallyImage<id>" (not bound to the client's
// version), with an index from image id to file name and the use order.
// The cache itself is restored from the file cache's "imageCache" archive
// when it is first made. Not synchronised: one thread at a time.
class TallyImageCache {
public:
    static constexpr int32_t DefaultMaxImageCached = 400;

    // The one instance: restored from `fileCache` ("imageCache", not bound
    // to the version) when such an archive exists, else a new empty cache.
    static std::shared_ptr<TallyImageCache> createInstanceWithFileCache(std::shared_ptr<TallyFileCache> fileCache);
    // Drops the instance and restores it again.
    static std::shared_ptr<TallyImageCache> recreateInstanceWithFileCache(std::shared_ptr<TallyFileCache> fileCache);
    static std::shared_ptr<TallyImageCache> instance();
    static void resetInstance();

    explicit TallyImageCache(std::shared_ptr<TallyFileCache> fileCache);

    const std::shared_ptr<TallyFileCache>& fileCache() const { return m_fileCache; }
    void setFileCache(std::shared_ptr<TallyFileCache> fileCache) { m_fileCache = std::move(fileCache); }
    int64_t cacheUpdateTimestamp() const { return m_cacheUpdateTimestamp; }
    void setCacheUpdateTimestamp(int64_t timestamp) { m_cacheUpdateTimestamp = timestamp; }
    int32_t maxImageCached() const { return m_maxImageCached; }

    // Stores the image under `imageId` and makes it the most recently used;
    // a new id in a full cache first evicts the least recently used image.
    // The index changes only when the image's file was written.
    void save(const os::Bytes& image, int64_t imageId);
    // The image, made the most recently used; nullopt when it is not held
    // (or its file is gone, which also drops it from the cache).
    std::optional<os::Bytes> get(int64_t imageId);
    // Whether the image was held and its file deleted; the id leaves the
    // use order in every case.
    bool remove(int64_t imageId);
    void setAsMostRecentlyUsed(int64_t imageId);
    // The held ids, in no set order.
    std::vector<int64_t> storedIds() const;
    static std::string imageIdToFileName(int64_t imageId);

    // The keyed-archive form: "index" (id text to file name), "maxImageCached",
    // "lru" (ids, oldest first), "cacheUpdateTimestamp".
    os::Value archive() const;
    static std::shared_ptr<TallyImageCache> fromArchive(const os::Value& archive);

private:
    std::shared_ptr<TallyFileCache> m_fileCache;
    std::map<int64_t, std::string> m_index;
    int32_t m_maxImageCached = DefaultMaxImageCached;
    std::vector<int64_t> m_lru;
    int64_t m_cacheUpdateTimestamp = 0;
};
