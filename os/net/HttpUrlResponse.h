#pragma once

#include "os/core/Url.h"
#include "os/net/HttpHeaderFields.h"

#include <cstdint>
#include <string>

namespace os {

// The head of an HTTP answer: the URL it answers, the status and the header
// fields as received.
class HttpUrlResponse {
public:
    HttpUrlResponse(Url url, int statusCode, HttpHeaderFields headerFields);

    const Url& url() const { return m_url; }
    int statusCode() const { return m_statusCode; }
    const HttpHeaderFields& allHeaderFields() const { return m_headerFields; }
    std::optional<std::string> valueForHttpHeaderField(std::string_view field) const
    {
        return m_headerFields.value(field);
    }

    // Content-Length as announced; -1 when absent or not a number.
    int64_t expectedContentLength() const;
    // The length of the body as delegates get it: Content-Length when the
    // body is not content-encoded; -1 when unknown (no length, or a
    // compressed body, whose decoded length is not told).
    int64_t expectedBodyLength() const;
    // The media type of Content-Type in lower case ("text/html"); empty when none.
    std::string mimeType() const;
    // The charset parameter of Content-Type in lower case; empty when none.
    std::string textEncodingName() const;

private:
    Url m_url;
    int m_statusCode;
    HttpHeaderFields m_headerFields;
};

// The room to reserve for an answer's body kept in one buffer of at most
// `limit` bytes: its length when known, else the whole limit. Reserved pages
// are only taken as they are written, and a buffer that never grows is never
// copied: grown by doubling, it would take about twice its size.
size_t bodyBufferCapacity(const HttpUrlResponse& response, uint64_t limit);

}
