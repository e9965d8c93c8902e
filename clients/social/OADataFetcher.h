#pragma once

#include "clients/social/OAServiceTicket.h"

#include <functional>

// Signs an OAuth request and sends it synchronously: the calling thread
// waits (at most the request's time-out without progress) and one of the
// handlers is called before fetchDataWithRequest returns.
class OADataFetcher {
public:
    void fetchDataWithRequest(
        std::shared_ptr<OAMutableURLRequest> request, OAFetchFinishHandler didFinish, OAFetchFailHandler didFail);

    const std::optional<os::HttpUrlResponse>& response() const { return m_response; }
    const std::optional<os::Error>& error() const { return m_error; }
    const os::Bytes& responseData() const { return m_responseData; }

private:
    std::shared_ptr<OAMutableURLRequest> m_request;
    std::optional<os::HttpUrlResponse> m_response;
    std::optional<os::Error> m_error;
    os::Bytes m_responseData;
};
