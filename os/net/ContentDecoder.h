#pragma once

// Internal to os/net: the body of an answer that came compressed ("gzip",
// "deflate"), decoded a bounded piece at a time, so that the connection
// decides how much of it exists in memory at once: a small answer that
// swells to gigabytes is decoded only as fast as its reader takes it.

#include "os/core/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace os::net_detail {

class ContentDecoder {
public:
    enum class Coding { Gzip, Deflate };
    // The coding of a Content-Encoding value; nullopt for none ("identity")
    // or one not decoded here (the body then comes as it is).
    static std::optional<Coding> codingOf(std::string_view contentEncoding);

    explicit ContentDecoder(Coding coding);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Takes compressed bytes; they stay until decoded.
    void add(std::span<const uint8_t> bytes);
    // Whether compressed bytes wait to be decoded.
    bool hasInput() const { return m_offset < m_input.size(); }

    // Decodes into `out` (replacing what it held) at most `maximum` bytes.
    // False when the input is no valid stream of the coding.
    bool decode(Bytes& out, size_t maximum);

private:
    bool start();

    Coding m_coding;
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_ended = false;
    bool m_betweenMembers = false;
    Bytes m_input;
    size_t m_offset = 0;
};

}
