#pragma once

#include "clients/fetch/HtkCookieStorageProtocol.h"
#include "clients/fetch/HtkFetcherAuthorizationProtocol.h"
#include "clients/fetch/HtkFetcherBackgroundTask.h"
#include "clients/fetch/HtkFetcherCallbacks.h"
#include "clients/fetch/HtkFetcherCookies.h"
#include "clients/fetch/HtkFetcherDownload.h"
#include "clients/fetch/HtkFetcherRetry.h"
#include "clients/fetch/HtkFetcherServiceBinding.h"
#include "clients/fetch/HtkHTTPFetchHistoryProtocol.h"
#include "clients/fetch/HtkHTTPFetcherServiceProtocol.h"
#include "os/core/Error.h"
#include "os/core/RunLoop.h"
#include "os/core/Thread.h"
#include "os/core/Timer.h"
#include "os/data/FileHandle.h"
#include "os/net/UrlConnection.h"

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

class HtkCookieStorage;
class HtkReadMonitorInputStream;

// Error domains of fetches. Fetcher errors: -1 the fetch could not begin, -2
// an authentication challenge went unanswered, -6 the background time ran
// out, -7 the body grew past the fetcher's limit. Status errors: the HTTP
// status (300 and above, user info "data" with a non-empty body), or -4 when
// the body could not be written to the download file.
inline constexpr std::string_view kHtkHTTPFetcherErrorDomain = "org.vesperine.HtkHTTPFetcher";
inline constexpr std::string_view kHtkHTTPFetcherStatusDomain = "org.vesperine.HtkHTTPStatus";
inline constexpr int64_t kHtkHTTPFetcherErrorDownloadFailed = -1;
inline constexpr int64_t kHtkHTTPFetcherErrorAuthenticationChallengeFailed = -2;
inline constexpr int64_t kHtkHTTPFetcherErrorBackgroundExpiration = -6;
inline constexpr int64_t kHtkHTTPFetcherErrorBodyTooLarge = -7;
inline constexpr int64_t kHtkHTTPFetcherStatusDownloadFileError = -4;
inline constexpr std::string_view kHtkHTTPFetcherStatusDataKey = "data";
inline constexpr std::string_view kHtkHTTPFetcherErrorChallengeKey = "challenge";

// Notifications on the default centre, with the fetcher as object.
inline constexpr std::string_view kHtkHTTPFetcherStartedNotification = "kHtkHTTPFetcherStartedNotification";
inline constexpr std::string_view kHtkHTTPFetcherStoppedNotification = "kHtkHTTPFetcherStoppedNotification";
inline constexpr std::string_view kHtkHTTPFetcherRetryDelayStartedNotification =
    "kHtkHTTPFetcherRetryDelayStartedNotification";
inline constexpr std::string_view kHtkHTTPFetcherRetryDelayStoppedNotification =
    "kHtkHTTPFetcherRetryDelayStoppedNotification";

// One HTTP request over os::UrlConnection, reported once through the
// delegate's finished selector and/or a completion handler. Around it:
// authorization by an authorizer before sending, cookies, ETags remembered
// and 304 answers replayed from a fetch history, the body in memory (up to
// a limit) or in a file, retries with exponential backoff and one token
// refresh after a 401, redirects that never leave https, a background task,
// notifications, a property bag.
//
//   auto fetcher = HtkHTTPFetcher::fetcherWithURLString("https://...");
//   fetcher->beginFetchWithCompletionHandler([](const HtkHTTPFetcher::Data& data, const os::Error* error) {
//       ...
//   });
//
// A fetcher lives on the thread that begins it: its connection runs on that
// thread's run loop (in runLoopModes), and every callback and notification
// comes there. Callbacks are called at most once per begin and never after
// stopFetching. A finished or stopped fetcher may be begun again. Fetchers
// are made only through the creation functions (they are shared objects).
class HtkHTTPFetcher : public std::enable_shared_from_this<HtkHTTPFetcher> {
public:
    // A body: the bytes, or null.
    using Data = std::shared_ptr<const os::Bytes>;
    // The callbacks' shapes (HtkFetcherCallbacks).
    using FinishedSelector = HtkFetcherCallbacks::FinishedSelector;
    using SentDataSelector = HtkFetcherCallbacks::SentDataSelector;
    using ReceivedDataSelector = HtkFetcherCallbacks::ReceivedDataSelector;
    using RetrySelector = HtkFetcherCallbacks::RetrySelector;
    using CompletionHandler = HtkFetcherCallbacks::CompletionHandler;
    using SentDataBlock = HtkFetcherCallbacks::SentDataBlock;
    using ReceivedDataBlock = HtkFetcherCallbacks::ReceivedDataBlock;
    using RetryBlock = HtkFetcherCallbacks::RetryBlock;
    // Makes the connection that runs a request (os::UrlConnection::create
    // unless replaced); null when it cannot.
    using ConnectionFactory = std::function<std::shared_ptr<os::UrlConnection>(
        const os::UrlRequest& request, std::shared_ptr<os::UrlConnectionDelegate> delegate, bool startImmediately)>;
    // Opens a background task and ends it; os/services' tasks unless replaced.
    using BackgroundTasks = HtkFetcherBackgroundTask::Tasks;

    // Bodies in memory larger than this fail the fetch (-7) unless a fetcher
    // sets its own limit; downloads to a file have a limit of their own.
    // The connection stops at the limit, where the bytes arrive (decoded).
    static constexpr uint64_t DefaultMaxDownloadedDataLength = HtkFetcherDownload::DefaultMaxDataLength;
    static constexpr uint64_t DefaultMaxDownloadedFileLength = HtkFetcherDownload::DefaultMaxFileLength;
    // A request without a deadline of its own gets DefaultDeadlineInterval,
    // grown by its bodies at its minimum rate (DefaultMinimumTransferRate
    // unless the request sets one): a feed's answer has tens of seconds, a
    // download or an upload as long as its size takes at that rate.
    static constexpr double DefaultDeadlineInterval = 60;
    static constexpr uint64_t DefaultMinimumTransferRate = 4 * 1024;

    static std::shared_ptr<HtkHTTPFetcher> fetcherWithRequest(const os::UrlRequest& request);
    static std::shared_ptr<HtkHTTPFetcher> fetcherWithURL(const os::Url& url);
    // A fetcher without request when `text` is no URL (its begin fails, -1).
    static std::shared_ptr<HtkHTTPFetcher> fetcherWithURLString(std::string_view text);

    virtual ~HtkHTTPFetcher();
    HtkHTTPFetcher(const HtkHTTPFetcher&) = delete;
    HtkHTTPFetcher& operator=(const HtkHTTPFetcher&) = delete;

    // "HtkHTTPFetcher 0x... (URL)".
    std::string description() const;

    // Starting. True when the fetch started, was queued by the service or
    // waits for the authorizer; false when it failed at once, in which case
    // the callbacks have been called with the error.
    virtual bool beginFetchWithDelegate(std::shared_ptr<void> delegate, FinishedSelector finishedSelector);
    virtual bool beginFetchWithCompletionHandler(CompletionHandler handler);
    // The common path; the service begins a queued fetcher with (false, true).
    bool beginFetchMayDelay(bool mayDelay, bool mayAuthorize);

    // Stops and releases the callbacks; no callback is called.
    virtual void stopFetching();
    // While a connection exists, a retry waits, the authorizer works on the
    // request or the service holds the fetcher in its queue.
    bool isFetching();
    // Runs the current thread's run loop until the fetch ended and its
    // callbacks were released, or `seconds` of real time passed.
    void waitForCompletionWithTimeout(double seconds);

    // The request; null for a fetcher made without one.
    const std::shared_ptr<os::UrlRequest>& mutableRequest() const { return m_request; }
    void setMutableRequest(std::shared_ptr<os::UrlRequest> request) { m_request = std::move(request); }

    const std::optional<os::UrlCredential>& credential() const { return m_credential; }
    void setCredential(std::optional<os::UrlCredential> credential) { m_credential = std::move(credential); }
    // Kept for proxies; os/net asks for no proxy credentials (loopback and
    // direct connections only), so it is handed on but not sent.
    const std::optional<os::UrlCredential>& proxyCredential() const { return m_proxyCredential; }
    void setProxyCredential(std::optional<os::UrlCredential> credential) { m_proxyCredential = std::move(credential); }

    const Data& postData() const { return m_postData; }
    void setPostData(Data data) { m_postData = std::move(data); }
    void setPostData(os::Bytes data) { m_postData = std::make_shared<const os::Bytes>(std::move(data)); }
    const std::shared_ptr<os::InputStream>& postStream() const { return m_postStream; }
    void setPostStream(std::shared_ptr<os::InputStream> stream) { m_postStream = std::move(stream); }

    const std::shared_ptr<void>& delegate() const { return m_callbacks.delegate; }
    void setDelegate(std::shared_ptr<void> delegate) { m_callbacks.delegate = std::move(delegate); }

    const std::shared_ptr<HtkFetcherAuthorizationProtocol>& authorizer() const { return m_authorizer; }
    void setAuthorizer(std::shared_ptr<HtkFetcherAuthorizationProtocol> authorizer)
    {
        m_authorizer = std::move(authorizer);
    }
    const std::shared_ptr<HtkHTTPFetcherServiceProtocol>& service() const { return m_serviceBinding.service(); }
    void setService(std::shared_ptr<HtkHTTPFetcherServiceProtocol> service)
    {
        m_serviceBinding.setService(std::move(service));
    }

    // Kept by the service under its lock; safe from any thread.
    std::string serviceHost() const { return m_serviceBinding.host(); }
    void setServiceHost(std::string host) { m_serviceBinding.setHost(std::move(host)); }
    int servicePriority() const { return m_serviceBinding.priority(); }
    void setServicePriority(int priority) { m_serviceBinding.setPriority(priority); }
    std::shared_ptr<os::Thread> thread() const { return m_serviceBinding.thread(); }
    void setThread(std::shared_ptr<os::Thread> thread) { m_serviceBinding.setThread(std::move(thread)); }

    // The caller's callbacks.
    const FinishedSelector& finishedSelector() const { return m_callbacks.finishedSelector; }
    virtual SentDataSelector sentDataSelector() const { return m_callbacks.sentDataSelector; }
    virtual void setSentDataSelector(SentDataSelector selector) { m_callbacks.sentDataSelector = std::move(selector); }
    const ReceivedDataSelector& receivedDataSelector() const { return m_callbacks.receivedDataSelector; }
    void setReceivedDataSelector(ReceivedDataSelector selector)
    {
        m_callbacks.receivedDataSelector = std::move(selector);
    }
    const RetrySelector& retrySelector() const { return m_callbacks.retrySelector; }
    void setRetrySelector(RetrySelector selector) { m_callbacks.retrySelector = std::move(selector); }
    const CompletionHandler& completionBlock() const { return m_callbacks.completionBlock; }
    void setCompletionBlock(CompletionHandler block) { m_callbacks.completionBlock = std::move(block); }
    const SentDataBlock& sentDataBlock() const { return m_callbacks.sentDataBlock; }
    void setSentDataBlock(SentDataBlock block) { m_callbacks.sentDataBlock = std::move(block); }
    const ReceivedDataBlock& receivedDataBlock() const { return m_callbacks.receivedDataBlock; }
    void setReceivedDataBlock(ReceivedDataBlock block) { m_callbacks.receivedDataBlock = std::move(block); }
    const RetryBlock& retryBlock() const { return m_callbacks.retryBlock; }
    void setRetryBlock(RetryBlock block) { m_callbacks.retryBlock = std::move(block); }

    // Results.
    const std::optional<os::HttpUrlResponse>& response() const { return m_response; }
    void setResponse(std::optional<os::HttpUrlResponse> response) { m_response = std::move(response); }
    // The response's status; 0 without a response.
    virtual int statusCode() const;
    // The response's header fields; null without a response.
    virtual const os::HttpHeaderFields* responseHeaders() const;
    // The body received so far; null when downloading to a file.
    Data downloadedData() const { return m_download.data(); }
    // Replaces the body with a copy of `data` (null: none).
    void setDownloadedData(const Data& data) { m_download.setData(data); }
    uint64_t downloadedLength() const { return m_download.length(); }

    // Limit of a body kept in memory (DefaultMaxDownloadedDataLength unless
    // set); a larger body fails the fetch with -7 and cancels it.
    uint64_t maxDownloadedDataLength() const { return m_download.maxDataLength(); }
    void setMaxDownloadedDataLength(uint64_t bytes) { m_download.setMaxDataLength(bytes); }
    // Limit of a body written to a file (DefaultMaxDownloadedFileLength
    // unless set); a larger one fails the fetch with -7.
    uint64_t maxDownloadedFileLength() const { return m_download.maxFileLength(); }
    void setMaxDownloadedFileLength(uint64_t bytes) { m_download.setMaxFileLength(bytes); }

    // Download into a file: the body goes to a new temporary file in the
    // sandbox's tmp and replaces `downloadPath` only after a successful fetch.
    const std::filesystem::path& downloadPath() const { return m_download.path(); }
    void setDownloadPath(std::filesystem::path path) { m_download.setPath(std::move(path)); }
    const std::filesystem::path& temporaryDownloadPath() const { return m_download.temporaryPath(); }
    // Or a handle of the caller's: the body is written there, nothing moved.
    const std::shared_ptr<os::FileHandle>& downloadFileHandle() const { return m_download.fileHandle(); }
    void setDownloadFileHandle(std::shared_ptr<os::FileHandle> handle) { m_download.setFileHandle(std::move(handle)); }

    // Empty: the default mode.
    const os::RunLoop::Modes& runLoopModes() const { return m_runLoopModes; }
    void setRunLoopModes(os::RunLoop::Modes modes) { m_runLoopModes = std::move(modes); }

    const std::string& comment() const { return m_comment; }
    void setComment(std::string comment) { m_comment = std::move(comment); }
    // printf-style; null clears the comment.
    void setCommentWithFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const std::string& log() const { return m_log; }
    void setLog(std::string log) { m_log = std::move(log); }

    bool shouldFetchInBackground() const { return m_shouldFetchInBackground; }
    void setShouldFetchInBackground(bool value) { m_shouldFetchInBackground = value; }

    // Cookies (the kHtkHTTPFetcherCookieStorageMethod values).
    int cookieStorageMethod() const { return m_cookies.method(); }
    void setCookieStorageMethod(int method);
    const std::shared_ptr<HtkCookieStorageProtocol>& cookieStorage() const { return m_cookies.storage(); }
    void setCookieStorage(std::shared_ptr<HtkCookieStorageProtocol> storage)
    {
        m_cookies.setStorage(std::move(storage));
    }
    const std::shared_ptr<HtkHTTPFetchHistoryProtocol>& fetchHistory() const { return m_fetchHistory; }
    // A history switches the cookie method to 1; clearing it while the
    // method is 1 switches back to 0.
    void setFetchHistory(std::shared_ptr<HtkHTTPFetchHistoryProtocol> history);

    // Retry and backoff.
    bool isRetryEnabled() const { return m_retry.isRetryEnabled(); }
    // Turning retry on resets the minimum (random 1 to 2 s), the maximum
    // (unset), the factor (2) and the last interval.
    void setRetryEnabled(bool enabled) { m_retry.setRetryEnabled(enabled); }
    double minRetryInterval() const { return m_retry.minRetryInterval(); }
    // 0 or less: a random value from 1 to 2 s.
    void setMinRetryInterval(double seconds) { m_retry.setMinRetryInterval(seconds); }
    double maxRetryInterval() const { return m_retry.maxRetryInterval(); }
    // 0 or less: unset (60 s for GET and HEAD, 600 s otherwise, at begin).
    void setMaxRetryInterval(double seconds) { m_retry.setMaxRetryInterval(seconds); }
    double retryFactor() const { return m_retry.retryFactor(); }
    void setRetryFactor(double factor) { m_retry.setRetryFactor(factor); }
    unsigned retryCount() const { return m_retry.retryCount(); }
    // max(min(last * factor, maximum), minimum).
    double nextRetryInterval() const { return m_retry.nextRetryInterval(); }

    // Property bag.
    void setProperty(const std::string& key, std::any value);
    // An empty value when the key is missing.
    std::any propertyForKey(const std::string& key) const;
    const std::map<std::string, std::any>& properties() const { return m_properties; }
    void setProperties(std::map<std::string, std::any> properties) { m_properties = std::move(properties); }
    void addPropertiesFromDictionary(const std::map<std::string, std::any>& properties);
    const std::shared_ptr<void>& userData() const { return m_userData; }
    void setUserData(std::shared_ptr<void> data) { m_userData = std::move(data); }

    // False for fetchers that report more than once (the upload fetcher).
    virtual bool shouldReleaseCallbacksUponCompletion() const { return true; }

    // Class-wide settings.
    static std::shared_ptr<HtkCookieStorage> staticCookieStorage();
    static void setConnectionFactory(ConnectionFactory factory);
    static ConnectionFactory connectionFactory();
    static void setBackgroundTasks(BackgroundTasks tasks);
    // Whether connections report sent body bytes (os/net does); a test can
    // switch it off to exercise the manual progress of the upload fetcher.
    static bool doesSupportSentDataCallback();
    static void setSupportsSentDataCallbackForTesting(bool supports);

    // --- Debug logging (HtkHTTPFetcher_logging.cpp) ---
    //
    // Off when the process starts. When on, every fetch that ends, fails or
    // is redirected is recorded in the sandbox: a text log "fetch_N.txt", an
    // entry of the HTML page "aperçu_http_log.html" and the response body
    // (XML or an image) in a run directory
    // Documents/HtkHTTPDebugLogs/<process>_log_<date stamp>, with the link
    // "<process>_log_newest.html" beside it. Secrets (tokens, passwords,
    // cookies, authorization values) are cut out as "_snip_". Directories
    // are made with mode 0700 and files with 0600; a log that cannot be
    // written is reported on the platform log, and logging never changes or
    // fails a fetch. Thread-safe.
    static void setLoggingEnabled(bool enabled);
    static bool isLoggingEnabled();
    // Off: the logs are made (and the fetcher's log() set) but not written.
    static void setLoggingToFileEnabled(bool enabled);
    static bool isLoggingToFileEnabled();
    // The parent of the run directories; Documents/HtkHTTPDebugLogs unless
    // set. A directory outside the sandbox is not used (nothing is logged).
    static void setLoggingDirectory(std::optional<std::filesystem::path> directory);
    static std::optional<std::filesystem::path> loggingDirectory();
    // The process's name (unless set), blanks turned into "_".
    static void setLoggingProcessName(std::optional<std::string> name);
    static std::string loggingProcessName();
    // "M-dd_hh-mm-ssa" of the first use (unless set): "3-04_05-06-07PM".
    static void setLoggingDateStamp(std::optional<std::string> stamp);
    static std::string loggingDateStamp();
    // Forgets the run directory, the fetch counter and every name (tests).
    static void resetLoggingForTesting();

    // JSON as the logs read and write it; nullopt when it does not parse or
    // cannot be written.
    static std::optional<os::Value> JSONObjectWithData(std::span<const uint8_t> data);
    static std::optional<std::string> stringWithJSONObject(const os::Value& object);
    // "  Name: value\n" lines in name order, authorization and cookie values cut.
    static std::string headersStringForDictionary(const os::HttpHeaderFields& headers);
    // `text` with what lies between the first `start` and the next `end`
    // (or the end of the text) replaced by "_snip_"; unchanged without `start`.
    static std::optional<std::string> snipSubstringOfString(
        std::optional<std::string_view> text, std::string_view start, std::string_view end);
    // A body as the logs show it: JSON ("application/json", more than 5
    // bytes) re-indented with its tokens cut, else UTF-8 text with form
    // secrets cut; nullopt for no bytes or bytes that are not UTF-8. `json`
    // receives the parsed JSON when given.
    static std::optional<std::string> formattedStringFromData(
        std::span<const uint8_t> data, std::string_view contentType, std::optional<os::Value>* json = nullptr);
    // A request body as the logs show it: as above, else a multipart body
    // with its binary parts summarised ("\r<part head>\r<<N bytes>>\r"),
    // else "<<N bytes>>"; nullopt for no bytes.
    static std::optional<std::string> stringFromStreamData(std::span<const uint8_t> data, std::string_view contentType);

    static bool fileOrDirExistsAtPath(const std::filesystem::path& path);
    // Makes the missing directories up to `path`, each with mode 0700.
    static bool makeDirectoryUpToPath(const std::filesystem::path& path);
    static bool removeItemAtPath(const std::filesystem::path& path);
    static bool createSymbolicLinkAtPath(const std::filesystem::path& path, const std::filesystem::path& destination);

    // How much of a request body the logs keep and show; the rest is counted.
    static constexpr size_t LoggedBodyHeadLength = 64 * 1024;
    // JSON nested deeper is shown as text, not re-indented.
    static constexpr uint32_t LoggedJSONMaxDepth = 16;

    // Logs the current request and response (and the error) when logging is on.
    void logFetchWithError(const os::Error* error);
    // Before a body stream is attached: wraps it so that what the connection
    // reads is captured (a bounded head and a count).
    void setupStreamLogging();
    bool logCapturePostStream();

protected:
    explicit HtkHTTPFetcher(std::optional<os::UrlRequest> request);

    // Connection events; subclasses extend them.
    virtual void connectionDidReceiveResponse(const os::HttpUrlResponse& response);
    virtual void connectionDidReceiveData(std::span<const uint8_t> bytes);
    virtual void connectionDidSendBodyData(int64_t sent, int64_t totalSent, int64_t expected);
    virtual void connectionDidFinishLoading();
    virtual void connectionDidFailWithError(const os::Error& error);
    std::optional<os::UrlRequest> connectionWillSendRequest(
        const os::UrlRequest& proposed, const os::HttpUrlResponse& redirectResponse);
    os::ChallengeAnswer connectionDidReceiveAuthenticationChallenge(
        os::UrlConnection& connection, const os::AuthenticationChallenge& challenge);

    virtual bool failToBeginFetchWithError(const os::Error* error);
    void invokeFetchCallbacks(const Data& data, const os::Error* error);
    void stopFetchReleasingCallbacks(bool shouldReleaseCallbacks);
    void releaseCallbacks() { m_callbacks.release(); }
    // Whether the retry timer was started: asked at the end of a fetch with
    // a status of 300 or more (no error) and after a connection failure.
    bool shouldRetryNowForStatus(int status, const os::Error* error);
    bool hasRetryTimer() const { return m_retry.hasRetryTimer(); }
    bool hasConnection() const { return m_connection != nullptr; }
    bool hasConnectionEnded() const { return m_hasConnectionEnded; }
    os::Error statusError(int status) const;

private:
    class ConnectionDelegate;
    // The captured bytes of a streamed request body: the first
    // LoggedBodyHeadLength of them, and how many there were.
    struct LoggedStreamData {
        os::Bytes head;
        uint64_t length = 0;
    };

    bool authorizeRequest();
    void authorizerFinished(const os::Error* error);
    std::shared_ptr<os::UrlConnection> createConnection();
    os::UrlRequest boundedRequest() const;
    void beginBackgroundTaskIfAsked();
    void backgroundFetchExpired();
    // The status after the 304 replay of a remembered body.
    int statusAfterHandlingNotModified();
    void failWithError(const os::Error& error);
    void postStoppedNotificationIfNeeded();
    void postNotification(std::string_view name);

    void inputStreamReadIntoBuffer(const uint8_t* bytes, int64_t length);

    void retryTimerFired();
    void retryFetch();

    std::shared_ptr<os::UrlRequest> m_request;
    std::shared_ptr<os::UrlConnection> m_connection;
    HtkFetcherDownload m_download;
    std::optional<os::UrlCredential> m_credential;
    std::optional<os::UrlCredential> m_proxyCredential;
    Data m_postData;
    std::shared_ptr<os::InputStream> m_postStream;
    std::optional<os::HttpUrlResponse> m_response;

    HtkFetcherCallbacks m_callbacks;

    bool m_hasConnectionEnded = false;
    bool m_isStopNotificationNeeded = false;
    bool m_shouldFetchInBackground = false;
    HtkFetcherBackgroundTask m_backgroundTask;
    std::shared_ptr<void> m_userData;
    std::map<std::string, std::any> m_properties;
    os::RunLoop::Modes m_runLoopModes;
    std::shared_ptr<HtkHTTPFetchHistoryProtocol> m_fetchHistory;
    HtkFetcherCookies m_cookies;
    std::shared_ptr<HtkFetcherAuthorizationProtocol> m_authorizer;
    HtkFetcherServiceBinding m_serviceBinding;

    HtkFetcherRetry m_retry{this};

    std::string m_comment;
    std::string m_log;
    std::shared_ptr<LoggedStreamData> m_loggedStreamData;
};
