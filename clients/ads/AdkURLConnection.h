#pragma once

#include "clients/ads/AdkCachedURLResponse.h"

#include "os/core/Error.h"
#include "os/core/Url.h"
#include "os/net/HttpUrlResponse.h"
#include "os/net/UrlRequest.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace os {
class UrlConnection;
class UrlConnectionDelegate;
}

// Told how one fetch of an AdkURLConnection goes. Main thread.
class AdkURLConnectionDelegate {
public:
    virtual ~AdkURLConnectionDelegate() = default;
    // Asked at every redirect: nullopt follows it; an error stops the fetch,
    // which then fails with that error and status -1.
    virtual std::optional<os::Error> shouldRedirectToURL(const os::Url& url) = 0;
    virtual void loadDidReceiveRedirectResponse(const os::HttpUrlResponse& response) = 0;
    // The final answer's head arrived; true lets this connection use the
    // memory cache from now on. The delegate may stop the connection here.
    virtual bool loadShouldUseCachedResponse(const os::HttpUrlResponse& response) = 0;
    // The whole body: nullopt when it is no UTF-8 text.
    virtual void loadDidFinish(const std::optional<std::string>& body, const os::Url& baseURL) = 0;
    // The fetch failed. `httpStatusCode` is the answer's status when one
    // arrived, else -1.
    virtual void loadDidFail(const std::optional<os::Error>& error, int httpStatusCode) = 0;
};

// Fetches one ad response at a time on the current thread's run loop (the
// default mode), reporting the head of every redirect and of the final
// answer, then either the body or a failure: each fetch that is not stopped
// ends in exactly one loadDidFinish or loadDidFail.
//
// - A complete answer with a status of 400 or more fails with that status:
//   an error page is never shown as an ad.
// - A body above MaximumBodyLength fails with status -1 (the connection
//   stops there, where the bytes arrive, counted decoded).
// - A fetch takes at most Deadline seconds and at least MinimumRate bytes a
//   second (over Deadline seconds), else fails with os.net's -1001.
// - Once the delegate has allowed the cache, answers for a URL are taken
//   from the process-wide memory cache while they are valid, and complete
//   answers the delegate allowed that carry a lifetime are stored there (at most
//   MemoryCacheCapacity entries; the oldest goes first).
//
// Make it with std::make_shared. The delegate is not owned; its callbacks
// may stop or free this object.
class AdkURLConnection : public std::enable_shared_from_this<AdkURLConnection> {
public:
    static constexpr uint64_t MaximumBodyLength = 1024 * 1024;
    static constexpr double Deadline = 10;
    static constexpr uint64_t MinimumRate = 256;
    static constexpr size_t MemoryCacheCapacity = 25;

    // Makes a started platform connection for a request, or null when none
    // can be made.
    using ConnectionFactory = std::function<std::shared_ptr<os::UrlConnection>(
        const os::UrlRequest& request, std::shared_ptr<os::UrlConnectionDelegate> delegate)>;

    AdkURLConnection();
    ~AdkURLConnection();
    AdkURLConnection(const AdkURLConnection&) = delete;
    AdkURLConnection& operator=(const AdkURLConnection&) = delete;

    // Nothing while a fetch is in progress.
    void startWithURL(const os::Url& url, AdkURLConnectionDelegate* delegate);
    // Stops the fetch and forgets the delegate; nothing more is reported.
    void stop();

    bool isInProgress() const { return m_isInProgress; }
    bool allowCache() const { return m_allowCache; }
    const std::optional<os::Url>& sourceURL() const { return m_sourceURL; }
    const std::optional<os::Url>& destinationURL() const { return m_destinationURL; }

    // A GET of `url` carrying the ad client's user agent when it has one.
    static os::UrlRequest requestForURL(const os::Url& url);
    // The MD5 (hexadecimal) of host, path and the raw "slotname" query value
    // when the URL has one, else of the whole URL: URLs for one ad unit that
    // differ in other query items share an entry.
    static std::string cacheKeyForURL(const os::Url& url);
    // The entry for `url` while it is valid; an expired entry is dropped.
    static std::optional<AdkCachedURLResponse> cachedResponseForURL(const os::Url& url);
    static void clearCache();
    static size_t cacheCount();

    // Replaces how platform connections are made (tests, the fuzz target);
    // an empty function restores the default.
    static void setConnectionFactory(ConnectionFactory factory);

private:
    class Loader;
    friend class Loader;

    void redirecting(const os::Url& url, const os::HttpUrlResponse& redirectResponse, bool* follow);
    void receivedResponse(const os::HttpUrlResponse& response);
    void receivedData(std::span<const uint8_t> bytes);
    void finished();
    void failed(const os::Error& error);
    void tryToStoreResponseAndData();
    // Hands a cached answer over as the body and stops.
    void deliverCached(const AdkCachedURLResponse& cached);
    void fail(const std::optional<os::Error>& error, int status);

    std::shared_ptr<os::UrlConnection> m_connection;
    std::shared_ptr<Loader> m_loader;
    std::optional<os::HttpUrlResponse> m_response;
    os::Bytes m_receivedData;
    std::optional<os::Url> m_sourceURL;
    std::optional<os::Url> m_destinationURL;
    bool m_allowCache = false;
    // The delegate allowed the cache for the answer being received: only
    // such answers are stored, not every later answer of this connection.
    bool m_storeResponse = false;
    AdkURLConnectionDelegate* m_delegate = nullptr;
    bool m_isInProgress = false;
};
