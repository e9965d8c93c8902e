/*
 * Runs one connection at a time and turns its events into the four callbacks. The events pass
 * through a Loader, which stop() detaches, so a connection that outlives its download reaches
 * nobody. Data gathers in memory until the end; finish() and fail() first stop the download and
 * then call out. Callbacks are copied before the call because the owner may destroy the download
 * in one, so no member is touched afterwards.
 */
#include "clients/ads/AdkCachedFileDownload.h"

#include "clients/ads/AdkNetworkUtilities.h"

#include "os/net/UrlConnection.h"

// The connection's delegate: hands each event to the download while it is
// attached. The connection holds it; the download detaches it when it lets
// the connection go.
class AdkCachedFileDownload::Loader : public os::UrlConnectionDelegate {
public:
    explicit Loader(AdkCachedFileDownload* download)
        : m_download(download)
    {
    }
    void detach() { m_download = nullptr; }

    std::optional<os::UrlRequest> willSendRequest(
        os::UrlConnection&, const os::UrlRequest& proposed, const os::HttpUrlResponse& redirectResponse) override
    {
        if (m_download) {
            // A copy: the owner may go away in it.
            auto redirect = m_download->onRedirect;
            redirect(proposed.url(), redirectResponse.allHeaderFields());
        }
        // A redirect is refused by calling stop() in the callback, not through this result.
        return proposed;
    }
    void didReceiveResponse(os::UrlConnection&, const os::HttpUrlResponse& response) override
    {
        if (m_download)
            m_download->received(response.statusCode(), response.allHeaderFields());
    }
    void didReceiveData(os::UrlConnection&, std::span<const uint8_t> bytes) override
    {
        if (m_download)
            m_download->m_body.insert(m_download->m_body.end(), bytes.begin(), bytes.end());
    }
    void didFinishLoading(os::UrlConnection&) override
    {
        if (m_download)
            m_download->finish();
    }
    void didFailWithError(os::UrlConnection&, const os::Error& error) override
    {
        if (m_download)
            m_download->fail(error);
    }

private:
    AdkCachedFileDownload* m_download;
};

AdkCachedFileDownload::AdkCachedFileDownload() = default;

AdkCachedFileDownload::~AdkCachedFileDownload()
{
    stop();
}

// Replaces the connection without stopping an earlier one, so the caller checks isRunning() first.
void AdkCachedFileDownload::start(const os::Url& url, const std::optional<std::string>& ifModifiedSince)
{
    os::UrlRequest request(url);
    request.setHttpShouldHandleCookies(true);
    request.setMaximumResponseBodyLength(MaximumBodyLength);
    request.setDeadlineInterval(Deadline);
    // The longest body allowed, 8 MiB, takes 512 seconds at 16 KiB per second, so with the 30
    // seconds of Deadline such a download has 542 seconds.
    request.setDeadlineScalesWithLength(true);
    request.setMinimumTransferRate(MinimumRate);
    if (std::optional<std::string> agent = AdkNetworkUtilities::userAgentString(); agent && !agent->empty())
        request.setValue(*agent, "User-Agent");
    if (ifModifiedSince)
        request.setValue(*ifModifiedSince, "If-Modified-Since");
    m_body.clear();
    m_lastModified.reset();
    m_loader = std::make_shared<Loader>(this);
    // Both members are set before start(), so stop() can already let go of them when the first
    // event comes.
    m_connection = os::UrlConnection::create(request, m_loader, false);
    m_connection->start();
}

void AdkCachedFileDownload::stop()
{
    // Detached before the cancel, so that an event raised by the cancel itself goes nowhere.
    if (m_loader)
        m_loader->detach();
    if (m_connection)
        m_connection->cancel();
    m_connection.reset();
    m_loader.reset();
    m_body.clear();
}

void AdkCachedFileDownload::received(int status, const os::HttpHeaderFields& headers)
{
    m_body.clear();
    if (status == 200)
        m_lastModified = headers.value("Last-Modified");
    auto response = onResponse;
    response(status, headers);
}

void AdkCachedFileDownload::finish()
{
    // Body and date are moved out before stop(), which would clear the body.
    os::Bytes body = std::move(m_body);
    std::optional<std::string> lastModified = std::move(m_lastModified);
    // A moved-from optional still holds a value, so it is emptied explicitly.
    m_lastModified.reset();
    stop();
    auto finished = onFinished;
    finished(std::move(body), std::move(lastModified));
}

void AdkCachedFileDownload::fail(const os::Error& error)
{
    // isRunning() is false by the time the callback runs, so it may start the next download.
    stop();
    auto failed = onFailed;
    failed(error);
}
