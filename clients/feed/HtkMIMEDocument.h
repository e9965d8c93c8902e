#pragma once

#include "clients/feed/HtkGatherInputStream.h"
#include "clients/feed/HtkMIMEPart.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A multipart MIME body made of parts: picks a boundary that occurs in no
// part and delivers the body as a stream with its exact length, without
// copying the parts into one buffer. The caller puts the boundary into its
// own Content-Type header. Used from one thread at a time.
//
// Body with parts 1..n and boundary B: for each part CR LF "--" B CR LF,
// its header block and its body; then CR LF "--" B "--" CR LF.
class HtkMIMEDocument {
public:
    static std::shared_ptr<HtkMIMEDocument> MIMEDocument() { return std::make_shared<HtkMIMEDocument>(); }

    void addPartWithHeaders(const SynStringDictionary& headers, std::shared_ptr<const os::Bytes> body);
    const std::vector<std::shared_ptr<HtkMIMEPart>>& parts() const { return m_parts; }

    // Non-zero: boundary numbers are seed, seed + 1, ... (tests); zero: they
    // come from the system's random source. The process-wide random()
    // generator is neither used nor reseeded.
    void seedRandomWith(uint32_t seed) { m_randomSeed = seed; }
    uint32_t random();

    // "END_OF_PART" unless a part contains it; then up to nine candidates
    // "END_OF_PART_%08x" with new numbers; when all ten are taken, one more
    // number is drawn and "%08x_zindrel_%08x" of two further numbers is
    // used unchecked.
    std::string uniqueBoundary();

    // Fills each output given: the stream over the body, its length, the
    // boundary chosen.
    void generateInputStream(std::shared_ptr<HtkGatherInputStream>* stream, uint64_t* length, std::string* boundary);

private:
    bool isContainedInAPart(const std::string& candidate) const;

    std::vector<std::shared_ptr<HtkMIMEPart>> m_parts;
    uint32_t m_randomSeed = 0;
};
