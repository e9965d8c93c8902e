#pragma once

#include "os/core/Error.h"
#include "os/core/Url.h"
#include "os/net/HttpHeaderFields.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace os {
class UrlConnection;
}

// One conditional GET of a cached file on the current thread's run loop:
// the connection with its limits, the body as it arrives and the answer's
// "Last-Modified". A body above MaximumBodyLength fails; a download has
// Deadline seconds and the time its announced length takes at MinimumRate,
// and fails when slower than MinimumRate. Each event goes to the callback
// set where the download is made; none comes after stop().
class AdkCachedFileDownload {
public:
    static constexpr uint64_t MaximumBodyLength = 8 * 1024 * 1024;
    static constexpr double Deadline = 30;
    static constexpr uint64_t MinimumRate = 16 * 1024;

    // A redirect to `url`, with the redirect answer's header fields.
    std::function<void(const os::Url& url, const os::HttpHeaderFields& headers)> onRedirect;
    // The answer's status and header fields.
    std::function<void(int status, const os::HttpHeaderFields& headers)> onResponse;
    // The whole body of a 200 answer and its "Last-Modified", if any; the
    // download has stopped.
    std::function<void(os::Bytes body, std::optional<std::string> lastModified)> onFinished;
    // The connection failed; the download has stopped.
    std::function<void(const os::Error& error)> onFailed;

    AdkCachedFileDownload();
    ~AdkCachedFileDownload();
    AdkCachedFileDownload(const AdkCachedFileDownload&) = delete;
    AdkCachedFileDownload& operator=(const AdkCachedFileDownload&) = delete;

    // Starts a GET of `url` with cookies, the user agent and, when given,
    // "If-Modified-Since".
    void start(const os::Url& url, const std::optional<std::string>& ifModifiedSince);
    // Cancels the connection and forgets the body; no event follows.
    void stop();
    bool isRunning() const { return m_connection != nullptr; }

private:
    class Loader;
    friend class Loader;

    void received(int status, const os::HttpHeaderFields& headers);
    void finish();
    void fail(const os::Error& error);

    std::shared_ptr<os::UrlConnection> m_connection;
    std::shared_ptr<Loader> m_loader;
    os::Bytes m_body;
    std::optional<std::string> m_lastModified;
};
