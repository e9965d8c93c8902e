/*
 * Frames parts as a multipart body without joining them. generateInputStream() first has
 * uniqueBoundary() settle on a boundary, then lists separator, header and body of each part as
 * pieces for the stream and adds up their sizes. Parts must therefore be added before the call, as
 * later ones are neither searched nor sent.
 */
#include "clients/feed/HtkMIMEDocument.h"

#include <cstdio>
#include <random>

namespace {

constexpr const char* FirstBoundary = "END_OF_PART";
constexpr int CheckedCandidates = 10;

std::shared_ptr<const os::Bytes> bytesOf(const std::string& text)
{
    return std::make_shared<const os::Bytes>(text.begin(), text.end());
}

std::string hex8(uint32_t number)
{
    // Eight digits and the closing zero.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", number);
    return text;
}

uint32_t systemRandomNumber()
{
    std::random_device source;
    return static_cast<uint32_t>(source());
}

}

void HtkMIMEDocument::addPartWithHeaders(const SynStringDictionary& headers, std::shared_ptr<const os::Bytes> body)
{
    m_parts.push_back(HtkMIMEPart::partWithHeaders(headers, std::move(body)));
}

uint32_t HtkMIMEDocument::random()
{
    if (m_randomSeed == 0)
        return systemRandomNumber();
    // A seed that counts up past 0xFFFFFFFF becomes 0, and from then on the numbers come from the
    // system.
    return m_randomSeed++;
}

bool HtkMIMEDocument::isContainedInAPart(const std::string& candidate) const
{
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(candidate.data()), candidate.size());
    // Parts are searched one by one; a match across two of them cannot arise, as a separator
    // stands between them in the body.
    for (const auto& part : m_parts) {
        if (part->containsBytes(bytes))
            return true;
    }
    return false;
}

std::string HtkMIMEDocument::uniqueBoundary()
{
    std::string candidate = FirstBoundary;
    // Each failed check draws a number, so ten failures draw ten. With seed 1 the numbers 1 to 9
    // are checked, 10 is dropped, and the result is built from 11 and 12.
    for (int checked = 1; checked <= CheckedCandidates; ++checked) {
        if (!isContainedInAPart(candidate))
            return candidate;
        candidate = std::string(FirstBoundary) + "_" + hex8(random());
    }
    // Ten candidates taken: the last number drawn above made an eleventh,
    // unchecked; two more make a boundary no ordinary body holds.
    std::string first = hex8(random());
    return first + "_zindrel_" + hex8(random());
}

void HtkMIMEDocument::generateInputStream(
    std::shared_ptr<HtkGatherInputStream>* stream, uint64_t* length, std::string* boundary)
{
    std::string chosen = uniqueBoundary();
    auto separator = bytesOf("\r\n--" + chosen + "\r\n");
    auto closing = bytesOf("\r\n--" + chosen + "--\r\n");
    HtkGatherInputStream::Pieces pieces;
    uint64_t total = 0;
    for (const auto& part : m_parts) {
        // The same separator buffer is shared by all parts, not copied.
        pieces.insert(pieces.end(), {separator, part->header(), part->body()});
        total += separator->size() + part->length();
    }
    pieces.push_back(closing);
    total += closing->size();
    if (stream)
        *stream = HtkGatherInputStream::streamWithArray(std::move(pieces));
    if (length)
        *length = total;
    if (boundary)
        *boundary = chosen;
}
