/*
 * Runs one request on an os::UrlConnection and passes its events to a delegate, together with the
 * object that holds the request's identifier, type codes and body buffer. create() builds that
 * object, completes the request's limits and only then starts the load with an Events forwarder
 * that shares ownership of the object. Each forwarded event looks up the delegate afresh, so
 * clearing it in cancel() silences whatever comes later.
 */
#include "clients/social/microblog/VkMicroblogHTTPURLConnection.h"

#include "os/core/uuid.h"

// Hands the events of the os::UrlConnection to the delegate with the
// microblog connection, which it keeps alive until the load ends.
class VkMicroblogHTTPURLConnection::Events : public os::UrlConnectionDelegate {
public:
    explicit Events(std::shared_ptr<VkMicroblogHTTPURLConnection> connection)
        : m_connection(std::move(connection))
    {
    }

    os::ChallengeAnswer didReceiveAuthenticationChallenge(
        os::UrlConnection&, const os::AuthenticationChallenge& challenge) override
    {
        if (auto* delegate = m_connection->m_delegate)
            return delegate->connectionDidReceiveAuthenticationChallenge(*m_connection, challenge);
        // After cancel() there is no delegate to ask, so the answer is the same as the delegate's
        // default.
        return os::ChallengeAnswer::continueWithoutCredential();
    }
    void didSendBodyData(os::UrlConnection&, int64_t, int64_t totalSent, int64_t expected) override
    {
        // The delegate may cancel from inside its callback, which can release this forwarder and
        // its reference. The local copy keeps the connection alive until the call returns; the
        // callbacks below do the same.
        auto connection = m_connection;
        if (auto* delegate = connection->m_delegate)
            delegate->connectionDidSendBodyData(*connection, totalSent, expected);
    }
    void didReceiveResponse(os::UrlConnection&, const os::HttpUrlResponse& response) override
    {
        auto connection = m_connection;
        if (auto* delegate = connection->m_delegate)
            delegate->connectionDidReceiveResponse(*connection, response);
    }
    void didReceiveData(os::UrlConnection&, std::span<const uint8_t> bytes) override
    {
        auto connection = m_connection;
        if (auto* delegate = connection->m_delegate)
            delegate->connectionDidReceiveData(*connection, bytes);
    }
    void didFinishLoading(os::UrlConnection&) override
    {
        auto connection = m_connection;
        if (auto* delegate = connection->m_delegate)
            delegate->connectionDidFinishLoading(*connection);
    }
    void didFailWithError(os::UrlConnection&, const os::Error& error) override
    {
        auto connection = m_connection;
        if (auto* delegate = connection->m_delegate)
            delegate->connectionDidFailWithError(*connection, error);
    }

private:
    std::shared_ptr<VkMicroblogHTTPURLConnection> m_connection;
};

VkMicroblogHTTPURLConnection::VkMicroblogHTTPURLConnection(
    os::Url URL, VkMicroblogHTTPURLConnectionDelegate* delegate, int32_t requestType, int32_t responseType)
    : m_delegate(delegate)
    , m_requestType(requestType)
    , m_responseType(responseType)
    , m_identifier(os::newUUIDString())
    , m_URL(std::move(URL))
{
}

std::shared_ptr<VkMicroblogHTTPURLConnection> VkMicroblogHTTPURLConnection::create(os::UrlRequest request,
    VkMicroblogHTTPURLConnectionDelegate* delegate, int32_t requestType, int32_t responseType, size_t maximumDataLength)
{
    // The constructor is private, so std::make_shared cannot reach it. The URL is taken here
    // because the request is moved away further down.
    std::shared_ptr<VkMicroblogHTTPURLConnection> connection(
        new VkMicroblogHTTPURLConnection(request.url(), delegate, requestType, responseType));
    // The connection stops at the limit, where the bytes arrive.
    connection->m_maximumDataLength = maximumDataLength;
    request.setMaximumResponseBodyLength(maximumDataLength);
    // Only values the caller left unset are filled in. With both defaults, a 400 KiB upload at 4
    // KiB per second adds 100 seconds to the 60.
    if (!request.deadlineInterval()) {
        request.setDeadlineInterval(Deadline);
        request.setDeadlineScalesWithLength(true);
    }
    if (!request.minimumTransferRate())
        request.setMinimumTransferRate(MinimumRate);
    // Comes last because it starts the load: the limits must already be in the request, and the
    // forwarder needs a finished shared pointer.
    connection->m_connection = os::UrlConnection::create(std::move(request), std::make_shared<Events>(connection));
    return connection;
}

void VkMicroblogHTTPURLConnection::cancel()
{
    // Cleared before the connection is stopped, so an event raised by the stopping finds no
    // delegate.
    m_delegate = nullptr;
    if (m_connection)
        m_connection->cancel();
}

void VkMicroblogHTTPURLConnection::appendData(std::span<const uint8_t> bytes)
{
    // No length check here: the limit set in create() is enforced where the bytes arrive.
    m_data.insert(m_data.end(), bytes.begin(), bytes.end());
}

std::string VkMicroblogHTTPURLConnection::description() const
{
    return "VkMicroblogHTTPURLConnection " + m_URL.string() + " (requestType = " + std::to_string(m_requestType) +
        ", identifier = " + m_identifier + ")";
}
