#pragma once

#include "clients/social/OAServiceTicket.h"

#include <functional>
#include <memory>

namespace os {
class UrlConnection;
}

// Signs an OAuth request and loads it on the run loop of the thread that
// starts it; the handlers are called there. The running connection keeps
// the fetcher alive until it ends.
class OAAsynchronousDataFetcher : public std::enable_shared_from_this<OAAsynchronousDataFetcher> {
public:
    static std::shared_ptr<OAAsynchronousDataFetcher> asynchronousFetcherWithRequest(
        std::shared_ptr<OAMutableURLRequest> request, OAFetchFinishHandler didFinish, OAFetchFailHandler didFail);
    ~OAAsynchronousDataFetcher();
    OAAsynchronousDataFetcher(const OAAsynchronousDataFetcher&) = delete;
    OAAsynchronousDataFetcher& operator=(const OAAsynchronousDataFetcher&) = delete;

    // Signs the request and starts loading it (again, after a cancel or an
    // earlier load).
    void start();
    // Stops a running load; no handler is called for it. Does nothing when
    // none runs.
    void cancel();

private:
    class ConnectionDelegate;
    friend class ConnectionDelegate;

    OAAsynchronousDataFetcher() = default;
    void endConnection();

    std::shared_ptr<OAMutableURLRequest> m_request;
    std::optional<os::HttpUrlResponse> m_response;
    std::shared_ptr<os::UrlConnection> m_connection;
    std::shared_ptr<ConnectionDelegate> m_connectionDelegate;
    os::Bytes m_responseData;
    OAFetchFinishHandler m_didFinish;
    OAFetchFailHandler m_didFail;
};
