// HtkHTTPFetcher: the connection's events (response, body, upload progress,
// end, failure, redirects, challenges), cookies and the download file.
#include "clients/fetch/HtkHTTPFetcher.h"

#include "os/core/Clock.h"
#include "os/data/atomic_file.h"
#include "os/net/HttpCookie.h"

#include <system_error>

namespace {

os::Error bodyTooLargeError(uint64_t limit, const os::Url& url)
{
    os::Dictionary info{
        {std::string(os::Error::LocalizedDescriptionKey),
            "The response body is larger than the fetcher's limit of " + std::to_string(limit) + " bytes"},
        {std::string(os::FailingUrlKey), url.string()}};
    return os::Error(std::string(kHtkHTTPFetcherErrorDomain), kHtkHTTPFetcherErrorBodyTooLarge, std::move(info));
}

}

// Hands the connection's events to the fetcher and keeps the fetcher alive
// while its connection runs (the connection keeps its delegate until it ends).
class HtkHTTPFetcher::ConnectionDelegate final : public os::UrlConnectionDelegate {
public:
    explicit ConnectionDelegate(std::shared_ptr<HtkHTTPFetcher> fetcher)
        : m_fetcher(std::move(fetcher))
    {
    }

    std::optional<os::UrlRequest> willSendRequest(
        os::UrlConnection&, const os::UrlRequest& proposed, const os::HttpUrlResponse& redirectResponse) override
    {
        return m_fetcher->connectionWillSendRequest(proposed, redirectResponse);
    }
    os::ChallengeAnswer didReceiveAuthenticationChallenge(
        os::UrlConnection& connection, const os::AuthenticationChallenge& challenge) override
    {
        return m_fetcher->connectionDidReceiveAuthenticationChallenge(connection, challenge);
    }
    void didReceiveResponse(os::UrlConnection&, const os::HttpUrlResponse& response) override
    {
        m_fetcher->connectionDidReceiveResponse(response);
    }
    void didReceiveData(os::UrlConnection&, std::span<const uint8_t> bytes) override
    {
        m_fetcher->connectionDidReceiveData(bytes);
    }
    void didSendBodyData(os::UrlConnection&, int64_t sent, int64_t totalSent, int64_t expected) override
    {
        m_fetcher->connectionDidSendBodyData(sent, totalSent, expected);
    }
    void didFinishLoading(os::UrlConnection&) override { m_fetcher->connectionDidFinishLoading(); }
    void didFailWithError(os::UrlConnection&, const os::Error& error) override
    {
        // The connection's limit is the fetcher's own.
        if (os::isUrlError(error, os::UrlError::DataLengthExceedsMaximum))
            m_fetcher->connectionDidFailWithError(
                bodyTooLargeError(m_fetcher->bodyLimit(), m_fetcher->m_request->url()));
        else
            m_fetcher->connectionDidFailWithError(error);
    }

private:
    std::shared_ptr<HtkHTTPFetcher> m_fetcher;
};

namespace {

int effectivePort(const os::Url& url)
{
    if (auto port = url.port())
        return *port;
    return os::lowercasedAscii(url.scheme()) == "https" ? 443 : 80;
}

bool sameHostAndPort(const os::Url& a, const os::Url& b)
{
    return os::lowercasedAscii(a.host()) == os::lowercasedAscii(b.host()) && effectivePort(a) == effectivePort(b);
}

os::Value challengeDescription(const os::AuthenticationChallenge& challenge)
{
    const auto& space = challenge.protectionSpace;
    return os::Dictionary{{"host", space.host}, {"port", space.port}, {"protocol", space.protocol},
        {"realm", space.realm}, {"authenticationMethod", space.authenticationMethod},
        {"previousFailureCount", challenge.previousFailureCount}};
}

}

uint64_t HtkHTTPFetcher::bodyLimit() const
{
    return m_downloadFileHandle ? m_maxDownloadedFileLength : m_maxDownloadedDataLength;
}

// The request as the connection sends it: the fetcher's, with the body limit
// (the connection stops there, where the bytes arrive), and a deadline and
// a minimum rate unless the caller's request has them.
os::UrlRequest HtkHTTPFetcher::boundedRequest() const
{
    os::UrlRequest request = *m_request;
    request.setMaximumResponseBodyLength(
        std::min(bodyLimit(), request.maximumResponseBodyLength().value_or(UINT64_MAX)));
    if (!request.deadlineInterval()) {
        request.setDeadlineInterval(DefaultDeadlineInterval);
        request.setDeadlineScalesWithLength(true);
    }
    if (!request.minimumTransferRate())
        request.setMinimumTransferRate(DefaultMinimumTransferRate);
    return request;
}

std::shared_ptr<os::UrlConnection> HtkHTTPFetcher::createConnection()
{
    auto delegate = std::make_shared<ConnectionDelegate>(shared_from_this());
    auto factory = connectionFactory();
    const os::UrlRequest request = boundedRequest();
    if (m_runLoopModes.empty())
        return factory(request, std::move(delegate), true);
    auto connection = factory(request, std::move(delegate), false);
    if (connection) {
        connection->setRunLoopModes(m_runLoopModes);
        connection->start();
    }
    return connection;
}

// --- Response and body ------------------------------------------------------------

void HtkHTTPFetcher::connectionDidReceiveResponse(const os::HttpUrlResponse& response)
{
    if (m_downloadedData)
        m_downloadedData->clear();
    if (m_downloadFileHandle)
        m_downloadFileHandle->truncateFileAtOffset(0);
    m_downloadedLength = 0;
    m_response = response;
    handleCookiesForResponse(response);

    int64_t announced = response.expectedContentLength();
    if (announced > 0 && static_cast<uint64_t>(announced) > bodyLimit())
        failWithError(bodyTooLargeError(bodyLimit(), response.url()));
    else if (m_downloadedData)
        m_downloadedData->reserve(os::bodyBufferCapacity(response, m_maxDownloadedDataLength));
}

void HtkHTTPFetcher::connectionDidReceiveData(std::span<const uint8_t> bytes)
{
    auto self = shared_from_this();
    if (m_downloadFileHandle) {
        os::Error error;
        if (!writeToDownloadFile(bytes, &error)) {
            failWithError(os::Error::withMessage(std::string(kHtkHTTPFetcherStatusDomain),
                kHtkHTTPFetcherStatusDownloadFileError, error.localizedDescription()));
            return;
        }
    } else {
        // The connection keeps the body within the limit.
        if (!m_downloadedData)
            m_downloadedData = std::make_shared<os::Bytes>();
        m_downloadedData->insert(m_downloadedData->end(), bytes.begin(), bytes.end());
        m_downloadedLength = m_downloadedData->size();
    }
    Data soFar = m_downloadedData;
    if (m_delegate && m_receivedDataSelector)
        m_receivedDataSelector(*this, soFar);
    if (auto block = m_receivedDataBlock)
        block(soFar);
}

void HtkHTTPFetcher::connectionDidSendBodyData(int64_t sent, int64_t totalSent, int64_t expected)
{
    auto self = shared_from_this();
    if (auto selector = sentDataSelector(); m_delegate && selector)
        selector(*this, sent, totalSent, expected);
    if (auto block = m_sentDataBlock)
        block(sent, totalSent, expected);
}

bool HtkHTTPFetcher::writeToDownloadFile(std::span<const uint8_t> bytes, os::Error* error)
{
    if (!m_downloadFileHandle->writeData(bytes, error))
        return false;
    auto offset = m_downloadFileHandle->offsetInFile(error);
    if (!offset)
        return false;
    m_downloadedLength = *offset;
    return true;
}

// A failure the fetcher finds itself while the connection runs (a body past
// the limit, a download file that cannot be written): the connection is
// cancelled and the failure handled as the connection's own.
void HtkHTTPFetcher::failWithError(const os::Error& error)
{
    auto self = shared_from_this();
    if (m_connection)
        m_connection->cancel();
    connectionDidFailWithError(error);
}

// --- End ------------------------------------------------------------------------------

void HtkHTTPFetcher::connectionDidFinishLoading()
{
    auto self = shared_from_this();
    m_hasConnectionEnded = true;
    if (m_fetchHistory && m_response) {
        if (m_downloadFileHandle)
            m_fetchHistory->removeCachedDataForRequest(*m_request);
        else
            m_fetchHistory->updateFetchHistoryWithRequest(
                *m_request, *m_response, m_downloadedData ? *m_downloadedData : os::Bytes());
    }
    logFetchWithError(nullptr);

    int status = statusAfterHandlingNotModified();
    postStoppedNotificationIfNeeded();

    std::optional<os::Error> error;
    if (static_cast<unsigned>(status) >= 300) {
        if (shouldRetryNowForStatus(status, nullptr))
            return;
        error = statusError(status);
    } else if (!m_downloadPath.empty()) {
        os::Error moveError;
        if (!moveDownloadFileIntoPlace(&moveError))
            error = moveError;
    }
    invokeFetchCallbacks(m_downloadedData, error ? &*error : nullptr);
    stopFetchReleasingCallbacks(shouldReleaseCallbacksUponCompletion());
}

int HtkHTTPFetcher::statusAfterHandlingNotModified()
{
    int status = statusCode();
    if (status != 304 || !m_fetchHistory || !m_fetchHistory->shouldCacheETaggedData())
        return status;
    auto cached = m_fetchHistory->cachedDataForRequest(*m_request);
    if (!cached)
        return status;
    return replaceBody(cached) ? 200 : static_cast<int>(kHtkHTTPFetcherStatusDownloadFileError);
}

bool HtkHTTPFetcher::replaceBody(const Data& data)
{
    if (!m_downloadFileHandle) {
        m_downloadedData = std::make_shared<os::Bytes>(*data);
        m_downloadedLength = m_downloadedData->size();
        return true;
    }
    return m_downloadFileHandle->truncateFileAtOffset(0) && writeToDownloadFile(*data, nullptr);
}

os::Error HtkHTTPFetcher::statusError(int status) const
{
    os::Value info;
    if (m_downloadedData && !m_downloadedData->empty())
        info = os::Dictionary{{std::string(kHtkHTTPFetcherStatusDataKey), *m_downloadedData}};
    return os::Error(std::string(kHtkHTTPFetcherStatusDomain), status, std::move(info));
}

void HtkHTTPFetcher::connectionDidFailWithError(const os::Error& error)
{
    if (!m_connection)
        return;
    auto self = shared_from_this();
    m_hasConnectionEnded = true;
    logFetchWithError(&error);
    postStoppedNotificationIfNeeded();
    if (shouldRetryNowForStatus(0, &error))
        return;
    invokeFetchCallbacks(nullptr, &error);
    stopFetchReleasingCallbacks(true);
}

// --- Download file ----------------------------------------------------------------

bool HtkHTTPFetcher::moveDownloadFileIntoPlace(os::Error* error)
{
    if (m_downloadFileHandle) {
        m_downloadFileHandle->closeFile();
        m_downloadFileHandle = nullptr;
    }
    if (!os::moveFileAtomically(m_temporaryDownloadPath, m_downloadPath, error))
        return false;
    m_temporaryDownloadPath.clear();
    return true;
}

void HtkHTTPFetcher::deleteTemporaryDownloadFile()
{
    if (m_temporaryDownloadPath.empty())
        return;
    // The handle was opened on the temporary file by the fetcher itself.
    if (m_downloadFileHandle) {
        m_downloadFileHandle->closeFile();
        m_downloadFileHandle = nullptr;
    }
    std::error_code ignored;
    std::filesystem::remove(m_temporaryDownloadPath, ignored);
    m_temporaryDownloadPath.clear();
}

// --- Redirects and challenges -------------------------------------------------------

std::optional<os::UrlRequest> HtkHTTPFetcher::connectionWillSendRequest(
    const os::UrlRequest& proposed, const os::HttpUrlResponse& redirectResponse)
{
    auto self = shared_from_this();
    handleCookiesForResponse(redirectResponse);

    os::UrlRequest redirected = *m_request;
    const os::Url& current = m_request->url();
    std::string scheme = current.scheme();
    if (os::lowercasedAscii(scheme) == "http" && os::lowercasedAscii(proposed.url().scheme()) == "https")
        scheme = proposed.url().scheme();
    auto url = os::Url::parse(scheme + ":" + proposed.url().resourceSpecifier());
    if (!url)
        return std::nullopt;
    redirected.setUrl(*url);
    for (const auto& header : proposed.allHttpHeaderFields().merged())
        redirected.setValue(header.value, header.name);
    // Credentials and cookies of one server never go to another.
    if (!sameHostAndPort(current, *url)) {
        redirected.removeHttpHeaderField("Authorization");
        redirected.removeHttpHeaderField("Cookie");
        m_cookieHeader = {};
    }
    addCookiesToRequest(redirected);
    m_response = redirectResponse;
    logFetchWithError(nullptr);
    m_request = std::make_shared<os::UrlRequest>(redirected);
    return redirected;
}

os::ChallengeAnswer HtkHTTPFetcher::connectionDidReceiveAuthenticationChallenge(
    os::UrlConnection& connection, const os::AuthenticationChallenge& challenge)
{
    if (challenge.previousFailureCount < 3 && m_credential)
        return os::ChallengeAnswer::useCredential(*m_credential);
    auto self = shared_from_this();
    os::Error error(std::string(kHtkHTTPFetcherErrorDomain), kHtkHTTPFetcherErrorAuthenticationChallengeFailed,
        os::Dictionary{{std::string(kHtkHTTPFetcherErrorChallengeKey), challengeDescription(challenge)}});
    // The connection's own report of the cancelled challenge never comes:
    // it is cancelled here, and its failure is this error.
    connection.cancel();
    connectionDidFailWithError(error);
    return os::ChallengeAnswer::cancel();
}

// --- Cookies ------------------------------------------------------------------------

void HtkHTTPFetcher::addCookiesToRequest(os::UrlRequest& request)
{
    if (!m_cookieStorage || m_cookieStorageMethod == kHtkHTTPFetcherCookieStorageMethodSystemDefault ||
        m_cookieStorageMethod == kHtkHTTPFetcherCookieStorageMethodNone)
        return;
    // The stored cookies follow what the caller put in the field; cookies the
    // fetcher added before (an earlier attempt, the request before a
    // redirect) are replaced, not repeated.
    auto value = request.valueForHttpHeaderField("Cookie");
    auto own = (m_cookieHeader.written && value == m_cookieHeader.written) ? m_cookieHeader.callerValue : value;
    auto cookies = m_cookieStorage->cookiesForURL(request.url());
    std::string stored = os::HttpCookie::cookieHeaderValue(cookies);
    std::optional<std::string> combined = own;
    if (!stored.empty())
        combined = own && !own->empty() ? *own + "; " + stored : stored;
    if (combined)
        request.setValue(*combined, "Cookie");
    m_cookieHeader = {own, combined};
}

void HtkHTTPFetcher::handleCookiesForResponse(const os::HttpUrlResponse& response)
{
    if (!m_cookieStorage || m_cookieStorageMethod == kHtkHTTPFetcherCookieStorageMethodSystemDefault ||
        m_cookieStorageMethod == kHtkHTTPFetcherCookieStorageMethodNone || response.allHeaderFields().empty())
        return;
    auto cookies =
        os::HttpCookie::cookiesWithResponseHeaderFields(response.allHeaderFields(), response.url(), os::now());
    if (!cookies.empty())
        m_cookieStorage->setCookies(cookies);
}
