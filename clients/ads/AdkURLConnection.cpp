/*
 * Runs one fetch at a time over a platform connection and turns its events into calls on a single
 * delegate. startWithURL answers from the memory cache when that is allowed, else opens a
 * connection whose events come in through Loader. Once a connection is open, an ending by body,
 * cached answer or failure copies the delegate pointer, calls stop() and only then reports, so the
 * delegate may start a new fetch or free the object from its callback. The cache and the custom
 * factory are shared by the whole process, each behind its own mutex.
 */
#include "clients/ads/AdkURLConnection.h"

#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/AdkNumberUtilities.h"

#include "os/core/utf16.h"
#include "os/net/UrlConnection.h"

#include <algorithm>
#include <mutex>
#include <vector>

// The platform connection's delegate: hands each event to the ad connection
// while it is attached, keeping it alive for the call (its delegate may let
// it go meanwhile).
class AdkURLConnection::Loader : public os::UrlConnectionDelegate {
public:
    explicit Loader(std::weak_ptr<AdkURLConnection> connection)
        : m_connection(std::move(connection))
    {
    }
    // From here on lock() gives null: events are dropped and a redirect is answered with nullopt.
    void detach() { m_connection.reset(); }

    std::optional<os::UrlRequest> willSendRequest(
        os::UrlConnection&, const os::UrlRequest& proposed, const os::HttpUrlResponse& redirectResponse) override
    {
        auto connection = m_connection.lock();
        if (!connection)
            return std::nullopt;
        // Starts as false because redirecting() returns early, without writing it, after a veto or
        // a stop.
        bool follow = false;
        connection->redirecting(proposed.url(), redirectResponse, &follow);
        if (!follow)
            return std::nullopt;
        return proposed;
    }
    void didReceiveResponse(os::UrlConnection&, const os::HttpUrlResponse& response) override
    {
        if (auto connection = m_connection.lock())
            connection->receivedResponse(response);
    }
    void didReceiveData(os::UrlConnection&, std::span<const uint8_t> bytes) override
    {
        if (auto connection = m_connection.lock())
            connection->receivedData(bytes);
    }
    void didFinishLoading(os::UrlConnection&) override
    {
        if (auto connection = m_connection.lock())
            connection->finished();
    }
    void didFailWithError(os::UrlConnection&, const os::Error& error) override
    {
        if (auto connection = m_connection.lock())
            connection->failed(error);
    }

private:
    std::weak_ptr<AdkURLConnection> m_connection;
};

namespace {

struct CacheEntry {
    std::string key;
    AdkCachedURLResponse response;
};

// The process-wide memory cache, oldest entry first.
struct MemoryCache {
    std::mutex mutex;
    std::vector<CacheEntry> entries;
};

MemoryCache& memoryCache()
{
    static MemoryCache cache;
    return cache;
}

std::mutex factoryMutex;
AdkURLConnection::ConnectionFactory customFactory;

std::shared_ptr<os::UrlConnection> makeConnection(
    const os::UrlRequest& request, std::shared_ptr<os::UrlConnectionDelegate> delegate)
{
    AdkURLConnection::ConnectionFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        // Copied under the lock and called outside it, so a factory may itself call
        // setConnectionFactory without a deadlock.
        factory = customFactory;
    }
    if (factory)
        return factory(request, std::move(delegate));
    return os::UrlConnection::create(request, std::move(delegate));
}

// Works on the whole body and not on each chunk, since a chunk boundary can cut a multi-byte
// character in two.
std::optional<std::string> utf8Text(const os::Bytes& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    if (!os::isValidUTF8(text))
        return std::nullopt;
    return text;
}

}

AdkURLConnection::AdkURLConnection() = default;

AdkURLConnection::~AdkURLConnection()
{
    m_delegate = nullptr;
    stop();
}

void AdkURLConnection::startWithURL(const os::Url& url, AdkURLConnectionDelegate* delegate)
{
    if (m_isInProgress)
        return;
    m_delegate = delegate;
    m_sourceURL = url;
    m_destinationURL = url;
    if (m_allowCache) {
        // m_allowCache outlives stop(), so only an object whose delegate allowed the cache in an
        // earlier fetch gets here. The delegate is called before startWithURL returns, with
        // m_isInProgress still false.
        if (std::optional<AdkCachedURLResponse> cached = cachedResponseForURL(url)) {
            AdkURLConnectionDelegate* target = m_delegate;
            if (target)
                target->loadDidFinish(utf8Text(cached->data), cached->destinationURL);
            return;
        }
    }
    // The object must already be owned by a shared_ptr; otherwise this weak pointer is empty and
    // every event is lost.
    m_loader = std::make_shared<Loader>(weak_from_this());
    m_connection = makeConnection(requestForURL(url), m_loader);
    // This failure too is reported from inside startWithURL, without an error and with status -1.
    if (!m_connection) {
        m_loader.reset();
        if (m_delegate)
            m_delegate->loadDidFail(std::nullopt, -1);
        return;
    }
    // The connection is already started, so its events have to come later from the run loop: data
    // received inside makeConnection would be wiped here.
    m_receivedData.clear();
    m_response.reset();
    m_isInProgress = true;
}

void AdkURLConnection::stop()
{
    m_sourceURL.reset();
    m_destinationURL.reset();
    // Detached before the cancel, so that nothing the cancel may report comes back to this object.
    if (m_loader)
        m_loader->detach();
    if (m_connection)
        m_connection->cancel();
    m_connection.reset();
    m_loader.reset();
    m_response.reset();
    m_receivedData.clear();
    m_isInProgress = false;
    m_storeResponse = false;
    m_delegate = nullptr;
}

os::UrlRequest AdkURLConnection::requestForURL(const os::Url& url)
{
    os::UrlRequest request(url, Deadline);
    request.setMaximumResponseBodyLength(MaximumBodyLength);
    request.setDeadlineInterval(Deadline);
    request.setMinimumTransferRate(MinimumRate);
    if (std::optional<std::string> agent = AdkNetworkUtilities::userAgentString(); agent && !agent->empty())
        request.setValue(*agent, "User-Agent");
    return request;
}

// Host h, path /ad and slot abc hash the text "h/adabc", whatever else the query holds. Storing
// and looking up both use the source URL, so a redirect does not change the entry.
std::string AdkURLConnection::cacheKeyForURL(const os::Url& url)
{
    std::optional<std::string> slot = AdkNetworkUtilities::parameterValueForKey("slotname", url);
    if (!slot)
        return AdkNumberUtilities::md5OfString(url.string());
    return AdkNumberUtilities::md5OfString(url.host() + url.path() + *slot);
}

std::optional<AdkCachedURLResponse> AdkURLConnection::cachedResponseForURL(const os::Url& url)
{
    std::string key = cacheKeyForURL(url);
    MemoryCache& cache = memoryCache();
    std::lock_guard lock(cache.mutex);
    auto entry = std::find_if(
        cache.entries.begin(), cache.entries.end(), [&](const CacheEntry& item) { return item.key == key; });
    if (entry == cache.entries.end())
        return std::nullopt;
    // Returned as a copy made under the lock, so it stays valid when the entry is replaced or
    // dropped.
    if (entry->response.expireDate > os::Date::now())
        return entry->response;
    // Expiry is noticed only at a lookup; until then an expired entry takes up room and is counted
    // by cacheCount().
    cache.entries.erase(entry);
    return std::nullopt;
}

void AdkURLConnection::clearCache()
{
    MemoryCache& cache = memoryCache();
    std::lock_guard lock(cache.mutex);
    cache.entries.clear();
}

size_t AdkURLConnection::cacheCount()
{
    MemoryCache& cache = memoryCache();
    std::lock_guard lock(cache.mutex);
    return cache.entries.size();
}

void AdkURLConnection::setConnectionFactory(ConnectionFactory factory)
{
    std::lock_guard lock(factoryMutex);
    customFactory = std::move(factory);
}

void AdkURLConnection::redirecting(const os::Url& url, const os::HttpUrlResponse& redirectResponse, bool* follow)
{
    // The delegate may release its last reference in the calls below; this one keeps the members
    // alive until the return.
    auto self = shared_from_this();
    if (m_delegate) {
        if (std::optional<os::Error> veto = m_delegate->shouldRedirectToURL(url)) {
            fail(veto, -1);
            return;
        }
    }
    // The delegate may have stopped the fetch when it was asked; setting the destination now would
    // undo part of that stop.
    if (!m_isInProgress)
        return;
    m_destinationURL = url;
    // The delegate may stop here as well, so the redirect is followed only if the fetch is still
    // in progress afterwards.
    if (m_delegate)
        m_delegate->loadDidReceiveRedirectResponse(redirectResponse);
    *follow = m_isInProgress;
}

void AdkURLConnection::receivedResponse(const os::HttpUrlResponse& response)
{
    auto self = shared_from_this();
    m_response = response;
    // A new head begins a new body, and the permission to store has to be given again for it.
    m_receivedData.clear();
    m_storeResponse = false;
    if (!m_delegate || !m_delegate->loadShouldUseCachedResponse(response))
        return;
    // Without this check a fetch stopped in the callback would still be marked for storing.
    if (!m_isInProgress)
        return;
    m_allowCache = true;
    m_storeResponse = true;
    if (!m_sourceURL)
        return;
    // A first fetch could not use the cache in startWithURL, as it was not yet allowed. A valid
    // entry found now ends the fetch, and the body on its way is discarded.
    if (std::optional<AdkCachedURLResponse> cached = cachedResponseForURL(*m_sourceURL))
        deliverCached(*cached);
}

void AdkURLConnection::receivedData(std::span<const uint8_t> bytes)
{
    // The connection stops at MaximumBodyLength.
    m_receivedData.insert(m_receivedData.end(), bytes.begin(), bytes.end());
}

void AdkURLConnection::finished()
{
    auto self = shared_from_this();
    int status = m_response ? m_response->statusCode() : -1;
    if (status >= 400) {
        fail(std::nullopt, status);
        return;
    }
    if (!m_destinationURL)
        return;
    // Comes before stop(), which clears the response, the data and both URLs. The body, base URL
    // and delegate below are copied for the same reason.
    if (m_storeResponse)
        tryToStoreResponseAndData();
    std::optional<std::string> body = utf8Text(m_receivedData);
    os::Url baseURL = *m_destinationURL;
    AdkURLConnectionDelegate* delegate = m_delegate;
    stop();
    if (delegate)
        delegate->loadDidFinish(body, baseURL);
}

void AdkURLConnection::failed(const os::Error& error)
{
    const bool tooLong = os::isUrlError(error, os::UrlError::DataLengthExceedsMaximum);
    // A 404 head followed by a lost connection reports 404; a 200 head followed by a body over the
    // limit reports -1.
    int status = m_response && !tooLong ? m_response->statusCode() : -1;
    // `error` may belong to the connection that fail() releases, so a copy is passed on.
    os::Error copy = error;
    fail(copy, status);
}

void AdkURLConnection::tryToStoreResponseAndData()
{
    if (!m_response || !m_sourceURL || !m_destinationURL)
        return;
    std::optional<os::Date> expiry = AdkNetworkUtilities::expirationDateFromHeaders(m_response->allHeaderFields());
    // An answer without a lifetime, or already expired, is not stored, and an older entry for the
    // same key stays as it is.
    if (!expiry || *expiry <= os::Date::now())
        return;
    std::string key = cacheKeyForURL(*m_sourceURL);
    MemoryCache& cache = memoryCache();
    std::lock_guard lock(cache.mutex);
    // Erasing the same key first keeps keys unique and spares the others: refreshing one of 25
    // entries leaves 24, so none is pushed out, while a new key at 25 removes the front one.
    std::erase_if(cache.entries, [&](const CacheEntry& item) { return item.key == key; });
    if (cache.entries.size() >= MemoryCacheCapacity)
        cache.entries.erase(cache.entries.begin());
    // Lookups do not move entries, so the front is the one stored longest ago, not the one least
    // used.
    cache.entries.push_back({key, {m_receivedData, *m_destinationURL, *expiry}});
}

// `cached` must not refer to anything stop() clears; the caller passes its own copy.
void AdkURLConnection::deliverCached(const AdkCachedURLResponse& cached)
{
    AdkURLConnectionDelegate* delegate = m_delegate;
    stop();
    if (delegate)
        delegate->loadDidFinish(utf8Text(cached.data), cached.destinationURL);
}

void AdkURLConnection::fail(const std::optional<os::Error>& error, int status)
{
    AdkURLConnectionDelegate* delegate = m_delegate;
    stop();
    if (delegate)
        delegate->loadDidFail(error, status);
}
