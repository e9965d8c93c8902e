#pragma once

#include "clients/social/OAMutableURLRequest.h"

#include "os/net/HttpUrlResponse.h"

#include <functional>
#include <memory>
#include <optional>

// The outcome of one OAuth fetch: the request, the response head when one
// arrived, and whether it succeeded (a response with a status below 400).
class OAServiceTicket {
public:
    OAServiceTicket(
        std::shared_ptr<OAMutableURLRequest> request, std::optional<os::HttpUrlResponse> response, bool didSucceed)
        : m_request(std::move(request))
        , m_response(std::move(response))
        , m_didSucceed(didSucceed)
    {
    }

    const std::shared_ptr<OAMutableURLRequest>& request() const { return m_request; }
    const std::optional<os::HttpUrlResponse>& response() const { return m_response; }
    bool didSucceed() const { return m_didSucceed; }

    // The success rule of both fetchers.
    static bool succeeded(const os::HttpUrlResponse& response) { return response.statusCode() < 400; }

private:
    std::shared_ptr<OAMutableURLRequest> m_request;
    std::optional<os::HttpUrlResponse> m_response;
    bool m_didSucceed;
};

// What the caller of a fetcher is told. The finish handler gets every answer
// that arrived whole, error statuses included (didSucceed false from 400
// up); the fail handler gets connection failures, with the error when there
// is one.
using OAFetchFinishHandler = std::function<void(const OAServiceTicket&, const os::Bytes& data)>;
using OAFetchFailHandler = std::function<void(const OAServiceTicket&, const std::optional<os::Error>& error)>;
