/*
 * Answers questions about a response head by parsing its header text on the spot, so nothing is
 * cached and a repeated call repeats the work. The body length rests on the announced length, and
 * the buffer capacity rests in turn on the body length. Absent or unusable fields give -1 or an
 * empty string, not an error.
 */
#include "os/net/HttpUrlResponse.h"

#include <algorithm>
#include <charconv>

namespace os {

HttpUrlResponse::HttpUrlResponse(Url url, int statusCode, HttpHeaderFields headerFields)
    : m_url(std::move(url))
    , m_statusCode(statusCode)
    , m_headerFields(std::move(headerFields))
{
}

int64_t HttpUrlResponse::expectedBodyLength() const
{
    // An empty Content-Encoding or "identity" in any case leaves the announced length valid, while
    // "gzip" makes it unknown.
    auto coding = m_headerFields.value("Content-Encoding");
    if (coding && !trimmedWhitespace(*coding).empty() &&
        !equalsIgnoringAsciiCase(trimmedWhitespace(*coding), "identity"))
        return -1;
    return expectedContentLength();
}

size_t bodyBufferCapacity(const HttpUrlResponse& response, uint64_t limit)
{
    const int64_t length = response.expectedBodyLength();
    // With a limit of 1000, a length of 300 gives 300, while 5000 and -1 both give 1000.
    return static_cast<size_t>(length >= 0 ? std::min<uint64_t>(uint64_t(length), limit) : limit);
}

int64_t HttpUrlResponse::expectedContentLength() const
{
    auto value = m_headerFields.value("Content-Length");
    if (!value)
        return -1;
    auto text = trimmedWhitespace(*value);
    int64_t length = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    // The whole trimmed text must be a number in range: "12abc", "-5" and a value too big for
    // int64_t all give -1.
    if (error != std::errc() || end != text.data() + text.size() || length < 0)
        return -1;
    return length;
}

std::string HttpUrlResponse::mimeType() const
{
    auto value = m_headerFields.value("Content-Type");
    if (!value)
        return {};
    std::string_view text = *value;
    return lowercasedAscii(trimmedWhitespace(text.substr(0, text.find(';'))));
}

std::string HttpUrlResponse::textEncodingName() const
{
    auto value = m_headerFields.value("Content-Type");
    if (!value)
        return {};
    std::string_view text = *value;
    for (size_t semicolon = text.find(';'); semicolon != std::string_view::npos;) {
        size_t next = text.find(';', semicolon + 1);
        auto parameter =
            trimmedWhitespace(text.substr(semicolon + 1, next == std::string_view::npos ? next : next - semicolon - 1));
        size_t equals = parameter.find('=');
        if (equals != std::string_view::npos &&
            equalsIgnoringAsciiCase(trimmedWhitespace(parameter.substr(0, equals)), "charset")) {
            auto charset = trimmedWhitespace(parameter.substr(equals + 1));
            // The size check keeps a lone quote from counting as both the opening and the closing
            // one.
            if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"')
                charset = charset.substr(1, charset.size() - 2);
            return lowercasedAscii(charset);
        }
        semicolon = next;
    }
    return {};
}

}
