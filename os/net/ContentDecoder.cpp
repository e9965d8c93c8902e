#include "os/net/ContentDecoder.h"

#include "os/net/HttpHeaderFields.h"

#include <zlib.h>

namespace os::net_detail {

struct ContentDecoder::Stream {
    z_stream z{};
    bool open = false;

    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

std::optional<ContentDecoder::Coding> ContentDecoder::codingOf(std::string_view contentEncoding)
{
    const std::string coding = lowercasedAscii(trimmedWhitespace(contentEncoding));
    if (coding == "gzip" || coding == "x-gzip")
        return Coding::Gzip;
    if (coding == "deflate")
        return Coding::Deflate;
    return std::nullopt;
}

ContentDecoder::ContentDecoder(Coding coding)
    : m_coding(coding)
    , m_stream(std::make_unique<Stream>())
{
}

ContentDecoder::~ContentDecoder() = default;

void ContentDecoder::add(std::span<const uint8_t> bytes)
{
    if (m_offset == m_input.size()) {
        m_input.assign(bytes.begin(), bytes.end());
        m_offset = 0;
    } else {
        m_input.insert(m_input.end(), bytes.begin(), bytes.end());
    }
    if (m_ended)
        m_offset = m_input.size(); // what follows a finished stream is not body
}

// gzip, or for "deflate" a zlib stream, as the standard has it, or the raw
// deflate data some servers send instead (told apart by the zlib header).
bool ContentDecoder::start()
{
    int windowBits = MAX_WBITS + 16;
    if (m_coding == Coding::Deflate) {
        if (m_input.size() - m_offset < 2)
            return true; // not enough to tell yet
        const unsigned first = m_input[m_offset];
        const unsigned second = m_input[m_offset + 1];
        const bool zlibHeader = (first & 0x0F) == Z_DEFLATED && ((first << 8) | second) % 31 == 0;
        windowBits = zlibHeader ? MAX_WBITS : -MAX_WBITS;
    }
    if (inflateInit2(&m_stream->z, windowBits) != Z_OK)
        return false;
    m_stream->open = true;
    return true;
}

bool ContentDecoder::decode(Bytes& out, size_t maximum)
{
    out.resize(maximum);
    size_t produced = 0;
    if (!m_stream->open && !start())
        return false;
    while (m_stream->open && !m_ended && hasInput() && produced < maximum) {
        // After a gzip member only another member is body (it starts with
        // the gzip magic); anything else is left.
        if (m_betweenMembers && m_input[m_offset] != 0x1f) {
            m_ended = true;
            break;
        }
        m_betweenMembers = false;
        z_stream& z = m_stream->z;
        z.next_in = m_input.data() + m_offset;
        z.avail_in = static_cast<uInt>(std::min<size_t>(m_input.size() - m_offset, UINT32_MAX));
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(maximum - produced);
        const uInt before = z.avail_in;
        const uInt room = z.avail_out;
        const int status = inflate(&z, Z_NO_FLUSH);
        m_offset += before - z.avail_in;
        produced += room - z.avail_out;
        if (status == Z_STREAM_END) {
            // Another gzip member may follow; a deflate stream is the whole body.
            if (m_coding == Coding::Gzip) {
                inflateReset(&z);
                m_betweenMembers = true;
            } else {
                m_ended = true;
            }
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            out.clear();
            return false;
        } else if (before == z.avail_in && room == z.avail_out) {
            break; // needs more input
        }
    }
    if (m_ended)
        m_offset = m_input.size();
    out.resize(produced);
    return true;
}

}
