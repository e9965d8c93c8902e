#pragma once

#include "clients/feed/SynStringDictionary.h"
#include "clients/fetch/HtkHTTPFetcher.h"

#include <cstdint>
#include <memory>
#include <optional>

class SynObject;

namespace os {
class InputStream;
class UrlRequest;
}

// What a posted object sends: bytes or a stream, its length, and the
// headers that describe it. An object with a body of its own (a media
// entry's stream) sends that; any other sends its XML, with the entry's
// "Slug". Through the upload fetcher, an entry that uploads its data alone
// (or goes on from its upload location) sends only its content headers
// (the upload fetcher carries the bytes); any other its XML.
class SynPostedBody {
public:
    // The body of `object`, sent through the upload fetcher or not; nullopt
    // when its XML is to be sent and it has none.
    static std::optional<SynPostedBody> of(const SynObject& object, bool byUploadFetcher);

    bool isXML() const { return m_isXML; }
    // Sends the bytes as a stream, so that what is sent can be counted; the
    // fetcher keeps the bytes under "_streamData".
    void streamTheBytes();
    // The headers and "Content-Length" on the request.
    void describe(os::UrlRequest& request) const;
    // The stream or the bytes as the fetcher's body.
    void attachTo(HtkHTTPFetcher& fetcher) const;

private:
    SynPostedBody() = default;
    bool takeXML(const SynObject& object);

    HtkHTTPFetcher::Data m_data;
    std::shared_ptr<os::InputStream> m_stream;
    uint64_t m_length = 0;
    SynStringDictionary m_headers;
    bool m_isXML = false;
    bool m_keepsStreamData = false;
};
