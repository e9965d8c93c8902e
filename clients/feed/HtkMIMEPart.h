#pragma once

#include "clients/feed/SynStringDictionary.h"

#include "os/core/Value.h"

#include <cstdint>
#include <memory>
#include <span>

// One part of a multipart MIME body: its header block, rendered once, and
// its body bytes, shared with the caller and never copied.
class HtkMIMEPart {
public:
    // Headers sorted by name without regard to case, each as
    // "name: value" CR LF, then one more CR LF.
    static std::shared_ptr<HtkMIMEPart> partWithHeaders(
        const SynStringDictionary& headers, std::shared_ptr<const os::Bytes> body);
    HtkMIMEPart(const SynStringDictionary& headers, std::shared_ptr<const os::Bytes> body);

    const std::shared_ptr<const os::Bytes>& header() const { return m_headerData; }
    const std::shared_ptr<const os::Bytes>& body() const { return m_bodyData; }
    // Header length plus body length.
    uint64_t length() const { return m_headerData->size() + m_bodyData->size(); }
    // Whether the bytes occur inside the header block or inside the body (a
    // sequence spanning the two is not found). An empty sequence is found.
    bool containsBytes(std::span<const uint8_t> bytes) const;

private:
    std::shared_ptr<const os::Bytes> m_headerData;
    std::shared_ptr<const os::Bytes> m_bodyData;
};
