#pragma once

#include "clients/fetch/HtkCachedURLResponse.h"
#include "os/core/RecursiveLock.h"
#include "os/net/UrlRequest.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The responses (with their bodies) that a fetch history remembers, keyed by
// request URL, within a byte budget for the bodies. When the bodies exceed
// it, the least recently used entries go first; an entry whose ETag was put
// on a request less than the reservation interval (60 s) ago is kept, so
// that the 304 answer to that request finds its body. Thread-safe.
class HtkURLCache {
public:
    static constexpr uint64_t DefaultMemoryCapacity = 1024 * 1024;
    static constexpr double DefaultReservationInterval = 60;

    explicit HtkURLCache(uint64_t memoryCapacity = DefaultMemoryCapacity);

    // Replaces the URL's entry. A body of the capacity or more is not
    // stored (the old entry is still removed). May evict other entries.
    void storeCachedResponse(std::shared_ptr<HtkCachedURLResponse> response, const os::UrlRequest& request);
    // The URL's entry, its use date renewed; null when none.
    std::shared_ptr<HtkCachedURLResponse> cachedResponseForRequest(const os::UrlRequest& request);
    void removeCachedResponseForRequest(const os::UrlRequest& request);
    void removeAllCachedResponses();

    uint64_t memoryCapacity();
    // A lower capacity evicts at once.
    void setMemoryCapacity(uint64_t bytes);
    void setReservationInterval(double seconds);

    // The URLs of the entries (any order).
    std::vector<std::string> cachedURLs();
    uint64_t totalDataSize();
    std::string description();

private:
    // Entries used at the same time (the clock's resolution) are ordered by
    // the order of their uses.
    struct Entry {
        std::shared_ptr<HtkCachedURLResponse> response;
        uint64_t useSequence;
    };

    void removeEntry(const std::string& url);
    void pruneCacheResponses();

    os::RecursiveLock m_lock;
    std::unordered_map<std::string, Entry> m_responses;
    uint64_t m_nextUseSequence = 0;
    uint64_t m_memoryCapacity;
    uint64_t m_totalDataSize = 0;
    double m_reservationInterval = DefaultReservationInterval;
};
