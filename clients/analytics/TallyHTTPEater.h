#pragma once

#include "clients/analytics/TallyHTTPResponse.h"
#include "os/core/Url.h"
#include "os/net/UrlConnection.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

// Collects one analytics request's answer while its connection runs.
// Redirects are followed when they keep the request's method (a report
// POST is never turned into a GET without its body: that answer is
// delivered as it is).
class TallyConnectionDelegate : public os::UrlConnectionDelegate {
public:
    std::optional<os::UrlRequest> willSendRequest(
        os::UrlConnection& connection, const os::UrlRequest& proposed, const os::HttpUrlResponse&) override;
    void didReceiveResponse(os::UrlConnection&, const os::HttpUrlResponse& response) override;
    void didReceiveData(os::UrlConnection&, std::span<const uint8_t> bytes) override;
    void didFinishLoading(os::UrlConnection&) override;
    void didFailWithError(os::UrlConnection&, const os::Error& error) override;

    // Ends the wait with `error` (the request's time-out ran out as a whole).
    void fail(os::Error error);

    const std::optional<os::HttpUrlResponse>& response() const { return m_response; }
    const os::Bytes& body() const { return m_body; }
    const std::optional<os::Error>& error() const { return m_error; }
    bool isDone() const { return m_done; }

private:
    os::Bytes m_body;
    std::optional<os::HttpUrlResponse> m_response;
    std::optional<os::Error> m_error;
    bool m_done = false;
};

// The analytics client's synchronous HTTP: builds the request, runs it on
// the calling thread's run loop (default mode) until it is over and
// answers the outcome. A request never takes longer than its time-out,
// whether the server is silent or answers too slowly.
class TallyHTTPEater {
public:
    static constexpr int32_t DefaultTimeout = 20;
    // The longest answer body taken in: the service answers a report with
    // a few ad blocks at most. A longer one fails with
    // os::UrlError::DataLengthExceedsMaximum.
    static constexpr uint64_t MaximumAnswerLength = 1024 * 1024;

    // GET (POST) with a time-out of 20 s. A text that is no URL gives a
    // failed response (status 0, the bad-URL error).
    static TallyHTTPResponse get(std::string_view url, const std::optional<os::Dictionary>& headerFields = {});
    static TallyHTTPResponse post(
        std::string_view url, os::Bytes body, const std::optional<os::Dictionary>& headerFields = {});

    // Sends the request and waits for its end. The header fields replace
    // all others; cookies are not used. With `useWebView` the request is
    // only started on the main thread (answered by nobody) and nullopt
    // comes back once it started.
    static std::optional<TallyHTTPResponse> sendMethod(std::string_view method, const os::Url& url,
        std::optional<os::Bytes> body, const std::optional<os::Dictionary>& headerFields, int32_t timeoutSeconds,
        bool useWebView);

    // "key=value" pairs joined with "&", in the dictionary's order, unescaped.
    static std::string queryDictionaryToString(const os::Dictionary& query);
    // "<scheme or http>://<host>[:<port> unless 0 or 80][/<path>][?<query>]";
    // nullopt when the text is no URL.
    static std::optional<os::Url> urlWithProtocol(std::optional<std::string_view> scheme,
        std::optional<std::string_view> host, int32_t port, std::optional<std::string_view> path,
        std::variant<std::monostate, std::string, os::Dictionary> query = {});
};
