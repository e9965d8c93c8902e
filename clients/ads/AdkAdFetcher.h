#pragma once

#include "clients/ads/AdkAdSize.h"
#include "clients/ads/AdkURLConnection.h"

#include "os/core/Error.h"
#include "os/core/Url.h"
#include "os/net/HttpHeaderFields.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class AdkRequest;

// What the ad fetcher tells the ad object it fetches for. Main thread.
class AdkAdFetcherDelegate {
public:
    virtual ~AdkAdFetcherDelegate() = default;
    // The URLs of "X-Adk-Tracking-Urls" and "X-Adk-Click-Tracking-Urls" of
    // every answer of the fetch, redirects included, in order.
    virtual void addTrackingURLs(const std::vector<os::Url>& urls) = 0;
    virtual void addClickTrackingURLs(const std::vector<os::Url>& urls) = 0;
    // An orientation code 1-3 ("X-Adk-Orientation").
    virtual void setRequestedOrientation(int orientation) = 0;
    // Seconds between automatic reloads; 0 stops them.
    virtual void setRefreshRate(double seconds) = 0;
    virtual void setIsMediating(bool mediating) = 0;
    virtual bool isMediating() const = 0;
    virtual void setAdDebugDialog(const std::optional<std::string>& text) = 0;
    virtual void setNewAdSize(AdkCGSize size) = 0;
    // The fetch's one outcome: the body (nullopt when it is no UTF-8 text)
    // and its base URL, or the failure.
    virtual void handleResponse(const std::optional<std::string>& body, const os::Url& baseURL) = 0;
    virtual void didFailToReceiveAdWithError(const os::Error& error) = 0;
};

// Fetches an ad response for an ad object: the ad client's headers of each
// answer go to the object as they arrive, then the body or one failure:
//
//   status 400                      code 0, with the log line
//   other status up to 400, or none code 2 (also: no connection, body too long)
//   status above 400                code 3
//   "X-Adk-Mediation: true" without a JSON content type: code 3
//
// A complete error page counts as the failure of its status, never as an ad.
// Only mediation answers use the memory cache. The delegate is not owned.
class AdkAdFetcher : public AdkURLConnectionDelegate {
public:
    static constexpr std::string_view RejectedParametersLog =
        "Server rejected ad parameters.  Typically this is because the ad unit ID is incorrect.";
    // Bounds of a refresh rate other than 0, in seconds.
    static constexpr double MinimumRefreshRate = 1;
    static constexpr double MaximumRefreshRate = 24 * 3600;

    explicit AdkAdFetcher(AdkAdFetcherDelegate* delegate);
    ~AdkAdFetcher() override;
    AdkAdFetcher(const AdkAdFetcher&) = delete;
    AdkAdFetcher& operator=(const AdkAdFetcher&) = delete;

    void setDelegate(AdkAdFetcherDelegate* delegate) { m_delegate = delegate; }
    // Nothing while a fetch runs. `request` (may be null) goes into the
    // errors and must outlive the fetch.
    void fetchFrom(const os::Url& url, const AdkRequest* request);
    // Stops the fetch; nothing more is reported.
    void cancel();
    bool isFetching() const { return m_connection->isInProgress(); }

    // Reads the ad client's headers into the delegate. False when they
    // failed the fetch (the delegate has heard of it).
    bool processHTTPHeaders(const os::HttpHeaderFields& headers);
    // "320x50" or "320,50" -> 320 x 50; anything else a zero size.
    static AdkCGSize parseSizeFromResponseHeader(std::string_view value);
    // "any" 1, "portrait" 2, "landscape" 3, else 0.
    static int orientationFromString(std::string_view value);

    // AdkURLConnectionDelegate
    std::optional<os::Error> shouldRedirectToURL(const os::Url& url) override;
    void loadDidReceiveRedirectResponse(const os::HttpUrlResponse& response) override;
    bool loadShouldUseCachedResponse(const os::HttpUrlResponse& response) override;
    void loadDidFinish(const std::optional<std::string>& body, const os::Url& baseURL) override;
    void loadDidFail(const std::optional<os::Error>& error, int httpStatusCode) override;

private:
    void readRefreshRate(const std::optional<std::string>& value);

    std::shared_ptr<AdkURLConnection> m_connection;
    const AdkRequest* m_request = nullptr;
    AdkAdFetcherDelegate* m_delegate;
};
