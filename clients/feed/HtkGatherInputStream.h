#pragma once

#include "os/core/Value.h"
#include "os/net/InputStream.h"

#include <memory>
#include <vector>

// Reads a list of byte buffers one after another as if they were one,
// copying straight from the buffers into the reader's buffer: a multipart
// upload body is never assembled in memory. The stream holds the buffers
// (shared) until it is closed, so it outlives whatever made it.
class HtkGatherInputStream final : public os::InputStream {
public:
    using Pieces = std::vector<std::shared_ptr<const os::Bytes>>;

    static std::shared_ptr<HtkGatherInputStream> streamWithArray(Pieces pieces);
    explicit HtkGatherInputStream(Pieces pieces);

    // Copies up to `maxLength` bytes across piece borders. A read that
    // copies nothing puts the stream at its end; after close() reads copy
    // nothing.
    int64_t read(uint8_t* buffer, size_t maxLength) override;
    void close() override;
    std::optional<uint64_t> length() const override { return m_length; }
    // Always true, also at the end (the reader learns of the end from a
    // read of 0 bytes).
    bool hasBytesAvailable() const { return true; }

private:
    Pieces m_pieces;
    size_t m_index = 0;
    size_t m_offset = 0;
    uint64_t m_length = 0;
};
