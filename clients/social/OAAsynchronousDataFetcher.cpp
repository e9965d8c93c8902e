#include "clients/social/OAAsynchronousDataFetcher.h"

#include "os/net/UrlConnection.h"

// Hands the connection's events to the fetcher and keeps it alive while the
// connection runs.
class OAAsynchronousDataFetcher::ConnectionDelegate : public os::UrlConnectionDelegate {
public:
    explicit ConnectionDelegate(std::shared_ptr<OAAsynchronousDataFetcher> fetcher)
        : m_fetcher(std::move(fetcher))
    {
    }

    void didReceiveResponse(os::UrlConnection&, const os::HttpUrlResponse& response) override
    {
        m_fetcher->m_response = response;
        m_fetcher->m_responseData.clear();
    }

    void didReceiveData(os::UrlConnection&, std::span<const uint8_t> data) override
    {
        m_fetcher->m_responseData.insert(m_fetcher->m_responseData.end(), data.begin(), data.end());
    }

    void didFinishLoading(os::UrlConnection&) override
    {
        auto fetcher = release();
        OAServiceTicket ticket(fetcher->m_request, fetcher->m_response,
            fetcher->m_response && OAServiceTicket::succeeded(*fetcher->m_response));
        if (fetcher->m_didFinish)
            fetcher->m_didFinish(ticket, fetcher->m_responseData);
    }

    void didFailWithError(os::UrlConnection&, const os::Error& error) override
    {
        auto fetcher = release();
        OAServiceTicket ticket(fetcher->m_request, fetcher->m_response, false);
        if (fetcher->m_didFail)
            fetcher->m_didFail(ticket, error);
    }

    // Ends the fetcher's hold on the connection and this object's hold on
    // the fetcher; the caller keeps the fetcher alive for its report.
    std::shared_ptr<OAAsynchronousDataFetcher> release()
    {
        auto fetcher = std::move(m_fetcher);
        fetcher->endConnection();
        return fetcher;
    }

private:
    std::shared_ptr<OAAsynchronousDataFetcher> m_fetcher;
};

std::shared_ptr<OAAsynchronousDataFetcher> OAAsynchronousDataFetcher::asynchronousFetcherWithRequest(
    std::shared_ptr<OAMutableURLRequest> request, OAFetchFinishHandler didFinish, OAFetchFailHandler didFail)
{
    std::shared_ptr<OAAsynchronousDataFetcher> fetcher(new OAAsynchronousDataFetcher);
    fetcher->m_request = std::move(request);
    fetcher->m_didFinish = std::move(didFinish);
    fetcher->m_didFail = std::move(didFail);
    return fetcher;
}

OAAsynchronousDataFetcher::~OAAsynchronousDataFetcher()
{
    if (m_connection)
        m_connection->cancel();
}

void OAAsynchronousDataFetcher::start()
{
    m_request->prepare();
    cancel();
    m_response.reset();
    m_responseData.clear();
    m_connectionDelegate = std::make_shared<ConnectionDelegate>(shared_from_this());
    m_connection = os::UrlConnection::create(m_request->boundedForFetching(true), m_connectionDelegate);
    if (!m_connection) {
        m_connectionDelegate->release();
        OAServiceTicket ticket(m_request, std::nullopt, false);
        if (m_didFail)
            m_didFail(ticket, std::nullopt);
    }
}

void OAAsynchronousDataFetcher::cancel()
{
    if (!m_connection)
        return;
    auto keepAlive = shared_from_this();
    m_connection->cancel();
    m_connectionDelegate->release();
}

void OAAsynchronousDataFetcher::endConnection()
{
    // The delegate stays (it no longer holds the fetcher) until the next
    // start, since it may be the one reporting right now.
    m_connection.reset();
}
