#pragma once

#include "os/core/Url.h"
#include "os/core/Value.h"
#include "os/net/HttpHeaderFields.h"
#include "os/net/InputStream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace os {

// One HTTP request: URL, method, header fields, an optional body (bytes or a
// stream), the idle time-out and whether cookies are used. A plain value;
// copies share the body bytes.
//
// There is no URL cache: every request goes to the server.
class UrlRequest {
public:
    static constexpr double DefaultTimeoutInterval = 60;

    explicit UrlRequest(Url url, double timeoutInterval = DefaultTimeoutInterval);

    const Url& url() const { return m_url; }
    void setUrl(Url url) { m_url = std::move(url); }

    // "GET" unless set.
    const std::string& httpMethod() const { return m_method; }
    void setHttpMethod(std::string method) { m_method = std::move(method); }

    // Seconds without any progress (connecting, sending, receiving) after
    // which the load fails with UrlError::TimedOut. Follows the process clock,
    // so tests drive it with a virtual clock.
    double timeoutInterval() const { return m_timeoutInterval; }
    void setTimeoutInterval(double seconds) { m_timeoutInterval = seconds; }

    // Seconds the whole load may take: connecting, sending, redirects and
    // challenges, the answer. Past it the load fails with
    // UrlError::TimedOut, however steadily bytes arrive. Unset, an
    // asynchronous load has DefaultDeadlineInterval and a synchronous one
    // its timeoutInterval. Follows the process clock.
    const std::optional<double>& deadlineInterval() const { return m_deadlineInterval; }
    void setDeadlineInterval(std::optional<double> seconds) { m_deadlineInterval = seconds; }
    static constexpr double DefaultDeadlineInterval = 300;

    // The slowest transfer the load accepts, in bytes a second: a transfer
    // slower than this for timeoutInterval seconds in a row fails with
    // UrlError::TimedOut. A server that answers a byte at a time keeps the
    // idle time-out from firing, but not this. Real time (libcurl measures
    // it). DefaultMinimumTransferRate unless set; 0 turns the check off.
    const std::optional<uint64_t>& minimumTransferRate() const { return m_minimumTransferRate; }
    void setMinimumTransferRate(std::optional<uint64_t> bytesPerSecond) { m_minimumTransferRate = bytesPerSecond; }
    uint64_t effectiveMinimumTransferRate() const { return m_minimumTransferRate.value_or(DefaultMinimumTransferRate); }
    static constexpr uint64_t DefaultMinimumTransferRate = 64;

    // For loads whose size is their job (a download, an upload): the
    // deadline grows by the time the bodies take at the minimum transfer
    // rate: the request body's length at the start, the answer's announced
    // length (at most maximumResponseBodyLength) when its head arrives.
    bool deadlineScalesWithLength() const { return m_deadlineScalesWithLength; }
    void setDeadlineScalesWithLength(bool scales) { m_deadlineScalesWithLength = scales; }

    const HttpHeaderFields& allHttpHeaderFields() const { return m_headers; }
    std::optional<std::string> valueForHttpHeaderField(std::string_view field) const { return m_headers.value(field); }
    // Sets `field` to `value`, replacing what it had.
    void setValue(std::string value, std::string_view field) { m_headers.set(field, std::move(value)); }
    // Adds `value` to `field` (joined with ", " to a value it has).
    void addValue(std::string_view value, std::string_view field) { m_headers.add(field, value); }
    void removeHttpHeaderField(std::string_view field) { m_headers.remove(field); }
    void setAllHttpHeaderFields(HttpHeaderFields fields) { m_headers = std::move(fields); }

    // The body. A body is sent with Content-Length (never chunked), an empty
    // "Expect:" and no Content-Type unless the caller set one. Setting bytes
    // drops a stream and the other way round.
    bool hasHttpBody() const { return m_body != nullptr; }
    // The body bytes; empty when there are none.
    const Bytes& httpBody() const;
    const std::shared_ptr<const Bytes>& sharedHttpBody() const { return m_body; }
    void setHttpBody(Bytes body);
    void setHttpBody(std::shared_ptr<const Bytes> body);
    void removeHttpBody();

    // A body read while it is sent. Its length is the stream's length(),
    // else the caller's Content-Length field; a stream of unknown length goes
    // chunked. A stream is read once: a redirect or challenge that must send
    // the body again after it was read fails with RequestBodyStreamExhausted.
    const std::shared_ptr<InputStream>& httpBodyStream() const { return m_bodyStream; }
    void setHttpBodyStream(std::shared_ptr<InputStream> stream);

    // Off unless set: with it, the shared cookie storage adds its cookies for
    // the URL and keeps the cookies of every response.
    bool httpShouldHandleCookies() const { return m_handlesCookies; }
    void setHttpShouldHandleCookies(bool handles) { m_handlesCookies = handles; }

    // The most bytes of an answer's body the caller takes in (counted after
    // any content decoding, so a small compressed answer cannot swell past
    // it). A longer body ends the load with UrlError::DataLengthExceedsMaximum
    // once the limit is passed; the delegate has been given at most this many
    // bytes. Without one (the default) the body has no limit, except in a
    // synchronous load (UrlConnection::DefaultSynchronousBodyLimit).
    const std::optional<uint64_t>& maximumResponseBodyLength() const { return m_maximumResponseBodyLength; }
    void setMaximumResponseBodyLength(std::optional<uint64_t> bytes) { m_maximumResponseBodyLength = bytes; }

private:
    Url m_url;
    std::string m_method = "GET";
    double m_timeoutInterval;
    std::optional<double> m_deadlineInterval;
    std::optional<uint64_t> m_minimumTransferRate;
    bool m_deadlineScalesWithLength = false;
    HttpHeaderFields m_headers;
    std::shared_ptr<const Bytes> m_body;
    std::shared_ptr<InputStream> m_bodyStream;
    bool m_handlesCookies = false;
    std::optional<uint64_t> m_maximumResponseBodyLength;
};

}
