/*
 * Renders the header dictionary to bytes once, at construction, and holds the body through a
 * shared pointer. The search then looks at those two buffers one after the other, so it sees the
 * same bytes that header() and body() hand out.
 */
#include "clients/feed/HtkMIMEPart.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

os::Bytes renderedHeaders(const SynStringDictionary& headers)
{
    std::vector<const SynStringDictionary::Entry*> sorted;
    for (const auto& entry : headers)
        sorted.push_back(&entry);
    // The stable sort leaves names that differ only in letter case in the dictionary's own order.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const auto* a, const auto* b) { return strcasecmp(a->first.c_str(), b->first.c_str()) < 0; });
    std::string text;
    for (const auto* entry : sorted)
        text += entry->first + ": " + entry->second + "\r\n";
    text += "\r\n";
    return os::Bytes(text.begin(), text.end());
}

// A media body is megabytes long: memmem's search is several times faster
// than a byte-by-byte scan.
bool contains(const os::Bytes& haystack, std::span<const uint8_t> needle)
{
    if (needle.empty())
        return true;
    // An empty vector may have a null data pointer, so memmem is not reached with one.
    if (haystack.empty())
        return false;
    return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

}

std::shared_ptr<HtkMIMEPart> HtkMIMEPart::partWithHeaders(
    const SynStringDictionary& headers, std::shared_ptr<const os::Bytes> body)
{
    return std::make_shared<HtkMIMEPart>(headers, std::move(body));
}

// A null body becomes an empty buffer, so length() and containsBytes() can dereference m_bodyData
// unchecked.
HtkMIMEPart::HtkMIMEPart(const SynStringDictionary& headers, std::shared_ptr<const os::Bytes> body)
    : m_headerData(std::make_shared<const os::Bytes>(renderedHeaders(headers)))
    , m_bodyData(body ? std::move(body) : std::make_shared<const os::Bytes>())
{
}

bool HtkMIMEPart::containsBytes(std::span<const uint8_t> bytes) const
{
    return contains(*m_headerData, bytes) || contains(*m_bodyData, bytes);
}
