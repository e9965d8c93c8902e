#pragma once

#include "os/core/Error.h"
#include "os/data/FileHandle.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The body of a resumable upload (in memory or in a file) cut into chunks,
// and what its server has said it holds. Bounds the server's answers: a
// range past the bytes sent, or MaxAnswersWithoutProgress answers in a row
// (to chunks or offset queries) without the server holding more than it
// ever did, end the upload with kHtkHTTPFetcherErrorUploadProtocol; from the
// second such answer on, the next request waits (NoProgressFirstDelay,
// doubling up to NoProgressMaxDelay).
class HtkUploadChunkSequence {
public:
    using Data = std::shared_ptr<const os::Bytes>;
    // What goes to the upload location: the body and its "Content-Range".
    struct Chunk {
        os::Bytes body;
        std::string contentRange;
    };

    // The largest upload: the protocol's lengths are 32-bit.
    static constexpr uint64_t MaxUploadLength = 0xFFFFFFFF;
    // The last chunk takes a remainder shorter than this on top of its size.
    static constexpr uint64_t LastChunkAllowance = 2500;
    static constexpr int MaxAnswersWithoutProgress = 6;
    static constexpr double NoProgressFirstDelay = 0.5;
    static constexpr double NoProgressMaxDelay = 8;

    // A new body of `chunkSize` bytes a chunk. A new upload starts with
    // nothing at the server; what a restarted upload's location holds, its
    // server says.
    void reset(Data data, std::shared_ptr<os::FileHandle> file, uint64_t chunkSize, bool isRestartedUpload);
    const Data& uploadData() const { return m_uploadData; }
    const std::shared_ptr<os::FileHandle>& uploadFileHandle() const { return m_uploadFileHandle; }
    uint64_t chunkSize() const { return m_chunkSize; }
    // The body's length: the data's, else the file's (measured once);
    // nullopt when the file's cannot be read.
    std::optional<uint64_t> fullUploadLength();
    // Why the upload cannot go: a file whose length cannot be read, or a
    // body larger than MaxUploadLength.
    std::optional<os::Error> uploadLengthError();

    // The offset of the chunk in flight, or the offset the server reported.
    uint64_t currentOffset() const { return m_currentOffset; }
    void setCurrentOffset(uint64_t offset) { m_currentOffset = offset; }
    // The chunk at `offset` (the last one takes a short remainder with it),
    // or the offset query for nullopt (which counts as offset 0); nullopt
    // with `error` when the file cannot give the chunk's bytes.
    std::optional<Chunk> nextChunk(std::optional<uint64_t> offset, os::Error* error);
    // Checks a 308's claim of `held` bytes against what was sent and counts
    // answers without progress; the error that ends the upload, if any.
    std::optional<os::Error> judgeServerClaim(uint64_t held, uint64_t total);
    // How long the next request waits after answers without progress; 0
    // for none.
    double noProgressDelay() const;

    // kHtkHTTPFetcherErrorUploadProtocol with `message`.
    static os::Error protocolError(const std::string& message);

private:
    std::optional<os::Bytes> chunkBody(uint64_t offset, uint64_t length, os::Error* error);

    Data m_uploadData;
    std::shared_ptr<os::FileHandle> m_uploadFileHandle;
    std::optional<uint64_t> m_uploadFileHandleLength;
    uint64_t m_chunkSize = 0;
    uint64_t m_currentOffset = 0;
    // The most the server can hold: the end of the furthest chunk sent
    // (unknown for a restarted upload until the server first says).
    std::optional<uint64_t> m_mostTheServerMayHold;
    // The most the server ever said it held, and the answers in a row since
    // that did not raise it.
    uint64_t m_mostHeld = 0;
    int m_answersWithoutProgress = 0;
};
