/*
 * Signs the request, blocks while it loads, stores the result in the members and then calls one
 * handler with a ticket.
 */
#include "clients/social/OADataFetcher.h"

#include "os/net/UrlConnection.h"

void OADataFetcher::fetchDataWithRequest(
    std::shared_ptr<OAMutableURLRequest> request, OAFetchFinishHandler didFinish, OAFetchFailHandler didFail)
{
    m_request = std::move(request);
    // Must precede boundedForFetching, which copies the request with its headers.
    m_request->prepare();
    os::UrlLoadResult result = os::UrlConnection::sendSynchronousRequest(m_request->boundedForFetching(false));
    m_response = std::move(result.response);
    m_error = std::move(result.error);
    m_responseData = std::move(result.data);

    // A response that arrived along with an error still goes to didFail.
    if (m_response && !m_error) {
        OAServiceTicket ticket(m_request, m_response, OAServiceTicket::succeeded(*m_response));
        if (didFinish)
            didFinish(ticket, m_responseData);
        return;
    }
    OAServiceTicket ticket(m_request, m_response, false);
    if (didFail)
        didFail(ticket, m_error);
}
