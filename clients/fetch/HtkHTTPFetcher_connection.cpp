// HtkHTTPFetcher: the connection's events (response, body, upload progress,
// end, failure, redirects, challenges).
#include "clients/fetch/HtkHTTPFetcher.h"

namespace {

// Built in two places, so a caller sees the same domain and code whether an announced length was
// refused or the connection stopped at its limit partway through the body.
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
                bodyTooLargeError(m_fetcher->m_download.limit(), m_fetcher->m_request->url()));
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

// The request as the connection sends it: the fetcher's, with the body limit
// (the connection stops there, where the bytes arrive), and a deadline and
// a minimum rate unless the caller's request has them.
os::UrlRequest HtkHTTPFetcher::boundedRequest() const
{
    // A copy, so the limits set below stay out of m_request, which the log, the history and the
    // redirects read.
    os::UrlRequest request = *m_request;
    // The smaller limit wins, and a request without one counts as UINT64_MAX. With a fetcher limit
    // of 1000, a request asking for 200 gets 200 and one asking for 5000 gets 1000.
    request.setMaximumResponseBodyLength(
        std::min(m_download.limit(), request.maximumResponseBodyLength().value_or(UINT64_MAX)));
    // Scaling with the length goes with the default deadline only; a deadline from the caller's
    // request is left exactly as it was set.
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
    // shared_from_this() needs the fetcher to be owned by a shared_ptr already; on a bare object
    // it throws.
    auto delegate = std::make_shared<ConnectionDelegate>(shared_from_this());
    auto factory = connectionFactory();
    const os::UrlRequest request = boundedRequest();
    if (m_runLoopModes.empty())
        return factory(request, std::move(delegate), true);
    // Run loop modes have to be in place before the connection starts, so it is created unstarted,
    // configured and then started by hand. A null connection from the factory is returned as it
    // is, for the caller to check.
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
    // Restarted ahead of the length check, so that the check and the appends that follow work on
    // this response's body.
    m_download.restart();
    m_response = response;
    m_cookies.handleCookiesForResponse(response);
    if (!m_download.acceptsAnnouncedLength(response))
        failWithError(bodyTooLargeError(m_download.limit(), response.url()));
}

void HtkHTTPFetcher::connectionDidReceiveData(std::span<const uint8_t> bytes)
{
    // Failing or calling back can end the connection, which lets go of the delegate and perhaps of
    // the last reference to this fetcher. The local reference keeps the members valid until the
    // method returns.
    auto self = shared_from_this();
    os::Error error;
    if (!m_download.append(bytes, &error)) {
        failWithError(os::Error::withMessage(std::string(kHtkHTTPFetcherStatusDomain),
            kHtkHTTPFetcherStatusDownloadFileError, error.localizedDescription()));
        return;
    }
    // Listeners get m_download's data as it stands after the append, not the span that just came
    // in.
    m_callbacks.invokeReceivedData(*this, m_download.data());
}

void HtkHTTPFetcher::connectionDidSendBodyData(int64_t sent, int64_t totalSent, int64_t expected)
{
    auto self = shared_from_this();
    m_callbacks.invokeSentData(*this, sentDataSelector(), sent, totalSent, expected);
}

// A failure the fetcher finds itself while the connection runs (a body past
// the limit, a download file that cannot be written): the connection is
// cancelled and the failure handled as the connection's own.
void HtkHTTPFetcher::failWithError(const os::Error& error)
{
    // m_connection stays set after the cancel, because connectionDidFailWithError returns at once
    // without one and the failure would then reach nobody.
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
    // A body that went to a file is not at hand as bytes, so whatever the history holds for this
    // request is dropped instead of updated. A body that is null in memory is recorded as empty.
    if (m_fetchHistory && m_response) {
        if (m_download.fileHandle())
            m_fetchHistory->removeCachedDataForRequest(*m_request);
        else
            m_fetchHistory->updateFetchHistoryWithRequest(
                *m_request, *m_response, m_download.data() ? *m_download.data() : os::Bytes());
    }
    // Logged before a 304 is swapped for the cached body, so the entry shows the server's own
    // answer.
    logFetchWithError(nullptr);

    int status = statusAfterHandlingNotModified();
    postStoppedNotificationIfNeeded();

    std::optional<os::Error> error;
    // The cast makes negative codes fail too: -1 becomes 4294967295, which is above 300. Only 0 to
    // 299 take the success path.
    if (static_cast<unsigned>(status) >= 300) {
        // When a retry is taken, the method leaves before the callbacks, so the caller does not
        // hear of this attempt.
        if (shouldRetryNowForStatus(status, nullptr))
            return;
        error = statusError(status);
    } else if (!m_download.path().empty()) {
        // The file is moved only after a status below 300, so the body of a 404 does not land at
        // the download path. A failed move turns a good status into an error.
        os::Error moveError;
        if (!m_download.moveIntoPlace(&moveError))
            error = moveError;
    }
    // The body is passed along with a status error too. Stopping comes last because it may release
    // the callbacks used here.
    invokeFetchCallbacks(m_download.data(), error ? &*error : nullptr);
    stopFetchReleasingCallbacks(shouldReleaseCallbacksUponCompletion());
}

// Turns a 304 into a 200 when the history keeps ETagged data and has a body for this request,
// which then replaces the empty answer. Without such a body the 304 is returned, and the caller
// treats it as an error because it is not below 300.
int HtkHTTPFetcher::statusAfterHandlingNotModified()
{
    int status = statusCode();
    if (status != 304 || !m_fetchHistory || !m_fetchHistory->shouldCacheETaggedData())
        return status;
    auto cached = m_fetchHistory->cachedDataForRequest(*m_request);
    if (!cached)
        return status;
    return m_download.replaceBody(cached) ? 200 : static_cast<int>(kHtkHTTPFetcherStatusDownloadFileError);
}

os::Error HtkHTTPFetcher::statusError(int status) const
{
    os::Value info;
    if (const auto& body = m_download.data(); body && !body->empty())
        info = os::Dictionary{{std::string(kHtkHTTPFetcherStatusDataKey), *body}};
    return os::Error(std::string(kHtkHTTPFetcherStatusDomain), status, std::move(info));
}

void HtkHTTPFetcher::connectionDidFailWithError(const os::Error& error)
{
    // Without a connection there is no running fetch to fail, so neither the log nor the callbacks
    // are touched.
    if (!m_connection)
        return;
    auto self = shared_from_this();
    m_hasConnectionEnded = true;
    logFetchWithError(&error);
    postStoppedNotificationIfNeeded();
    if (shouldRetryNowForStatus(0, &error))
        return;
    // Unlike a finished load with a bad status, a failure passes no partial body, and it releases
    // the callbacks without asking shouldReleaseCallbacksUponCompletion.
    invokeFetchCallbacks(nullptr, &error);
    stopFetchReleasingCallbacks(true);
}

// --- Redirects and challenges -------------------------------------------------------

std::optional<os::UrlRequest> HtkHTTPFetcher::connectionWillSendRequest(
    const os::UrlRequest& proposed, const os::HttpUrlResponse& redirectResponse)
{
    auto self = shared_from_this();
    // Cookies of the redirect are taken in first, so that addCookiesToRequest below can already
    // send them with the next request.
    m_cookies.handleCookiesForResponse(redirectResponse);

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
        // Removed after the proposed headers were copied, since those could bring the old values
        // back, and before addCookiesToRequest, which may add the ones meant for the new server.
        redirected.removeHttpHeaderField("Authorization");
        redirected.removeHttpHeaderField("Cookie");
        m_cookies.forgetCookieHeader();
    }
    m_cookies.addCookiesToRequest(redirected);
    m_response = redirectResponse;
    // Logged between the two assignments, so the entry pairs the redirect response with the
    // request that caused it. From then on m_request is the new hop, and the next redirect is
    // compared with that one.
    logFetchWithError(nullptr);
    m_request = std::make_shared<os::UrlRequest>(redirected);
    return redirected;
}

os::ChallengeAnswer HtkHTTPFetcher::connectionDidReceiveAuthenticationChallenge(
    os::UrlConnection& connection, const os::AuthenticationChallenge& challenge)
{
    // The credential is offered for failure counts 0, 1 and 2. After that, or with no credential
    // at all, the fetch fails with a description of the challenge.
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
