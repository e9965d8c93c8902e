// The network side of SNRequest: the URL connection and its events.
#include "clients/social/SNRequest.h"

#include "os/net/UrlConnection.h"

// Hands the connection's events to the request and keeps the request alive
// while the connection runs, so that a request nobody holds any more still
// completes and reports.
class SNRequest::ConnectionDelegate : public os::UrlConnectionDelegate {
public:
    explicit ConnectionDelegate(std::shared_ptr<SNRequest> request)
        : m_request(std::move(request))
    {
    }

    void didReceiveResponse(os::UrlConnection&, const os::HttpUrlResponse& response) override
    {
        // The pointer is empty once the connection has finished or failed, so a later event would
        // go nowhere.
        if (m_request)
            m_request->connectionDidReceiveResponse(response);
    }

    void didSendBodyData(os::UrlConnection&, int64_t, int64_t totalSent, int64_t expected) override
    {
        if (m_request && m_request->m_delegate)
            m_request->m_delegate->requestDidSendBodyData(*m_request, totalSent, expected);
    }

    void didReceiveData(os::UrlConnection&, std::span<const uint8_t> data) override
    {
        if (m_request)
            m_request->connectionDidReceiveData(data.data(), data.size());
    }

    void didFinishLoading(os::UrlConnection&) override
    {
        // Taking the reference out ends this object's hold on the request. The local one keeps the
        // request alive until the handler returns, even though the handler drops the connection on
        // its way.
        if (auto request = std::move(m_request))
            request->connectionDidFinishLoading();
    }

    void didFailWithError(os::UrlConnection&, const os::Error& error) override
    {
        if (auto request = std::move(m_request))
            request->connectionDidFailWithError(error);
    }

private:
    std::shared_ptr<SNRequest> m_request;
};

SNRequest::~SNRequest()
{
    if (m_connection)
        m_connection->cancel();
}

void SNRequest::connect()
{
    if (m_delegate)
        m_delegate->requestLoading(*this);

    // The method only decides whether a left-out upload is logged. The query is built for a POST
    // too, so its strings travel in both the URL and the body.
    std::string url = serializeURL(m_url, *m_params, m_httpMethod);
    std::optional<os::Url> parsed = os::Url::parse(url);
    if (!parsed) {
        // No connection exists yet, so this reports directly and there is nothing for
        // endConnection() to clear.
        failWithError(os::urlError(os::UrlError::BadUrl, url));
        return;
    }
    os::UrlRequest request(std::move(*parsed), TimeoutInterval);
    request.setMaximumResponseBodyLength(MaximumAnswerLength);
    request.setDeadlineInterval(TimeoutInterval);
    // The deadline grows with the body at MinimumRate: a 4 MiB upload adds 1024 seconds to the
    // 180.
    request.setDeadlineScalesWithLength(true);
    request.setMinimumTransferRate(MinimumRate);
    request.setValue(std::string(UserAgent), "User-Agent");
    request.setHttpMethod(m_httpMethod);
    if (m_httpMethod == "POST") {
        // This must name the same Boundary that generatePostBody() writes between the parts, or
        // the server cannot split the body.
        request.setValue("multipart/form-data; boundary=" + std::string(Boundary), "Content-Type");
        os::Error error;
        auto body = generatePostBody(&error);
        if (!body) {
            failWithError(error);
            return;
        }
        // A body all in memory can go again after a redirect; one with a
        // file is read once, as it is sent.
        if (auto bytes = body->bytesInMemory())
            request.setHttpBody(std::move(*bytes));
        else
            request.setHttpBodyStream(std::move(body));
    }
    // shared_from_this() needs an existing shared owner, which getRequestWithParams() provides,
    // the constructor being private. From here the connection's delegate shares ownership of the
    // request.
    m_connection =
        os::UrlConnection::create(std::move(request), std::make_shared<ConnectionDelegate>(shared_from_this()));
}

void SNRequest::cancel()
{
    // Cleared before the connection is stopped, so an event raised by the stopping itself finds no
    // delegate to tell.
    m_delegate = nullptr;
    // Moving the pointer out makes loading() false before the connection is cancelled, and a
    // second cancel() finds nothing to stop.
    if (auto connection = std::move(m_connection))
        connection->cancel();
    m_responseText.reset();
}

void SNRequest::connectionDidReceiveResponse(const os::HttpUrlResponse& response)
{
    m_responseText = std::make_unique<os::Bytes>();
    if (m_delegate)
        m_delegate->requestDidReceiveResponse(*this, response);
}

void SNRequest::connectionDidReceiveData(const uint8_t* data, size_t length)
{
    if (!m_responseText)
        m_responseText = std::make_unique<os::Bytes>();
    m_responseText->insert(m_responseText->end(), data, data + length);
}

void SNRequest::connectionDidFinishLoading()
{
    // An answer without a body is still reported, as zero bytes.
    if (!m_responseText)
        m_responseText = std::make_unique<os::Bytes>();
    handleResponseData(*m_responseText);
    // This comes after the report, so during the delegate's final call loading() is still true and
    // responseText() still gives the body.
    endConnection();
}

void SNRequest::connectionDidFailWithError(const os::Error& error)
{
    // Bytes received before the failure are not reported; endConnection() drops them.
    failWithError(error);
    endConnection();
}

void SNRequest::endConnection()
{
    m_responseText.reset();
    m_connection.reset();
}
