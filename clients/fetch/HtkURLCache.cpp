/*
 * Keeps responses in memory by URL string and drops the least recently used ones when their bytes
 * exceed the capacity. Storing and looking up give an entry a rising use number, which breaks ties
 * between equal use dates. removeEntry and pruneCacheResponses take no lock themselves and are
 * called with m_lock held. m_totalDataSize has to change together with m_responses.
 */
#include "clients/fetch/HtkURLCache.h"

#include "os/core/Clock.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <tuple>

HtkURLCache::HtkURLCache(uint64_t memoryCapacity)
    : m_memoryCapacity(memoryCapacity)
{
}

void HtkURLCache::storeCachedResponse(std::shared_ptr<HtkCachedURLResponse> response, const os::UrlRequest& request)
{
    std::lock_guard lock(m_lock);
    const std::string& url = request.url().string();
    // Comes before the size check, so the old response goes even when the new one is too large to
    // keep, and its bytes are not counted twice.
    removeEntry(url);
    // A response as large as the whole capacity is refused too: with a capacity of 1,000 bytes,
    // 999 fit and 1,000 do not.
    if (response->dataLength() >= m_memoryCapacity)
        return;
    // Counted before the move below, which leaves `response` empty.
    m_totalDataSize += response->dataLength();
    m_responses.emplace(url, Entry{std::move(response), m_nextUseSequence++});
    pruneCacheResponses();
}

std::shared_ptr<HtkCachedURLResponse> HtkURLCache::cachedResponseForRequest(const os::UrlRequest& request)
{
    std::lock_guard lock(m_lock);
    auto found = m_responses.find(request.url().string());
    if (found == m_responses.end())
        return nullptr;
    found->second.response->setUseDate(os::now());
    found->second.useSequence = m_nextUseSequence++;
    return found->second.response;
}

void HtkURLCache::removeCachedResponseForRequest(const os::UrlRequest& request)
{
    std::lock_guard lock(m_lock);
    removeEntry(request.url().string());
}

void HtkURLCache::removeAllCachedResponses()
{
    std::lock_guard lock(m_lock);
    m_responses.clear();
    m_totalDataSize = 0;
}

uint64_t HtkURLCache::memoryCapacity()
{
    std::lock_guard lock(m_lock);
    return m_memoryCapacity;
}

void HtkURLCache::setMemoryCapacity(uint64_t bytes)
{
    std::lock_guard lock(m_lock);
    bool shrinks = bytes < m_memoryCapacity;
    m_memoryCapacity = bytes;
    if (shrinks)
        pruneCacheResponses();
}

void HtkURLCache::setReservationInterval(double seconds)
{
    std::lock_guard lock(m_lock);
    m_reservationInterval = seconds;
}

std::vector<std::string> HtkURLCache::cachedURLs()
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> urls;
    for (const auto& [url, entry] : m_responses)
        urls.push_back(url);
    return urls;
}

uint64_t HtkURLCache::totalDataSize()
{
    std::lock_guard lock(m_lock);
    return m_totalDataSize;
}

std::string HtkURLCache::description()
{
    std::lock_guard lock(m_lock);
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string text = "HtkURLCache " + std::string(address) + ": {responses:{";
    for (const auto& [url, entry] : m_responses)
        text += " " + url + " = " + entry.response->description() + ";";
    return text + " }}";
}

void HtkURLCache::removeEntry(const std::string& url)
{
    auto found = m_responses.find(url);
    if (found == m_responses.end())
        return;
    // Right only while dataLength() gives what it gave when the response was stored.
    m_totalDataSize -= found->second.response->dataLength();
    m_responses.erase(found);
}

void HtkURLCache::pruneCacheResponses()
{
    if (m_totalDataSize <= m_memoryCapacity)
        return;
    // A copy, because removeEntry erases from m_responses during the loop.
    std::vector<std::pair<std::string, Entry>> entries(m_responses.begin(), m_responses.end());
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const auto& [first, second] = std::tie(*a.second.response, *b.second.response);
        // If neither date comes before the other they are equal; the lower use number then goes
        // first, so 7 is dropped before 8.
        if (first.compareUseDate(second) || second.compareUseDate(first))
            return first.compareUseDate(second);
        return a.second.useSequence < b.second.useSequence;
    });
    os::Date now = os::now();
    for (const auto& [url, entry] : entries) {
        // A response reserved less than m_reservationInterval seconds ago is passed over, so the
        // total may stay above the capacity.
        auto reserved = entry.response->reservationDate();
        if (reserved && now.timeIntervalSince(*reserved) < m_reservationInterval)
            continue;
        removeEntry(url);
        if (m_totalDataSize <= m_memoryCapacity)
            return;
    }
}
