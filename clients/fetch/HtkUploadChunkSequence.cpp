/*
 * Cuts an upload body, held in memory or read from a file, into ranged chunks and checks the
 * server's answers against what went out. reset takes the body. uploadLengthError belongs before
 * the first nextChunk, which counts a length it cannot read as 0. nextChunk records the furthest
 * byte sent, judgeServerClaim measures the server's claim against it, and the count of fruitless
 * answers kept there sets noProgressDelay.
 */
#include "clients/fetch/HtkUploadChunkSequence.h"

#include "clients/fetch/HtkHTTPUploadFetcher.h"
#include "os/data/atomic_file.h"

#include <algorithm>
#include <cerrno>

void HtkUploadChunkSequence::reset(
    Data data, std::shared_ptr<os::FileHandle> file, uint64_t chunkSize, bool isRestartedUpload)
{
    m_uploadData = std::move(data);
    m_uploadFileHandle = std::move(file);
    m_chunkSize = chunkSize;
    m_uploadFileHandleLength.reset();
    // With 0, judgeServerClaim refuses any bytes claimed before a chunk is cut; with nullopt it
    // takes the first claim as the limit.
    m_mostTheServerMayHold = isRestartedUpload ? std::nullopt : std::optional<uint64_t>(0);
}

std::optional<uint64_t> HtkUploadChunkSequence::fullUploadLength()
{
    if (m_uploadData)
        return m_uploadData->size();
    // Measuring leaves the file position at the end, so chunkBody has to seek before it reads.
    if (!m_uploadFileHandleLength && m_uploadFileHandle)
        m_uploadFileHandleLength = m_uploadFileHandle->seekToEndOfFile();
    return m_uploadFileHandleLength;
}

std::optional<os::Error> HtkUploadChunkSequence::uploadLengthError()
{
    os::Error error;
    if (!m_uploadData && m_uploadFileHandle && !m_uploadFileHandleLength) {
        // Measured here first because fullUploadLength would drop the reason for a failure.
        m_uploadFileHandleLength = m_uploadFileHandle->seekToEndOfFile(&error);
        if (!m_uploadFileHandleLength)
            return error;
    }
    uint64_t length = fullUploadLength().value_or(0);
    if (length <= MaxUploadLength)
        return std::nullopt;
    return os::Error::withMessage(std::string(kHtkHTTPFetcherErrorDomain), kHtkHTTPFetcherErrorUploadTooLarge,
        "The upload of " + std::to_string(length) + " bytes is larger than the " + std::to_string(MaxUploadLength) +
            " bytes an upload may have");
}

std::optional<HtkUploadChunkSequence::Chunk> HtkUploadChunkSequence::nextChunk(
    std::optional<uint64_t> offset, os::Error* error)
{
    uint64_t total = fullUploadLength().value_or(0);
    std::string totalText = std::to_string(total);
    if (!offset) {
        m_currentOffset = 0;
        return Chunk{{}, "bytes */" + totalText};
    }
    // The offset must not exceed the total, since the unsigned difference would wrap.
    uint64_t remaining = total - *offset;
    // With a chunk size of 10000, 12499 remaining bytes go as one chunk, but 12500 go as 10000 and
    // then 2500.
    uint64_t length = remaining < m_chunkSize + LastChunkAllowance ? remaining : m_chunkSize;
    auto bytes = chunkBody(*offset, length, error);
    if (!bytes)
        return std::nullopt;
    m_currentOffset = *offset;
    // The maximum keeps the furthest end when a chunk is sent again from an earlier offset.
    m_mostTheServerMayHold = std::max(m_mostTheServerMayHold.value_or(0), *offset + length);
    return Chunk{std::move(*bytes),
        "bytes " + std::to_string(*offset) + "-" + std::to_string(*offset + length - 1) + "/" + totalText};
}

std::optional<os::Bytes> HtkUploadChunkSequence::chunkBody(uint64_t offset, uint64_t length, os::Error* error)
{
    if (m_uploadData) {
        auto begin = m_uploadData->begin() + static_cast<std::ptrdiff_t>(offset);
        return os::Bytes(begin, begin + static_cast<std::ptrdiff_t>(length));
    }
    if (!m_uploadFileHandle || !m_uploadFileHandle->seekToFileOffset(offset, error))
        return std::nullopt;
    auto bytes = m_uploadFileHandle->readData(length, error);
    // A short read must fail, as the Content-Range is built from the length asked for.
    if (bytes && bytes->size() != length) {
        *error = os::Error::withMessage(std::string(os::FileErrorDomain), EIO,
            "the upload file ended " + std::to_string(length - bytes->size()) + " bytes early");
        return std::nullopt;
    }
    return bytes;
}

std::optional<os::Error> HtkUploadChunkSequence::judgeServerClaim(uint64_t held, uint64_t total)
{
    if (m_mostTheServerMayHold && held > *m_mostTheServerMayHold) {
        return protocolError("the server says it holds " + std::to_string(held) + " bytes, but only " +
            std::to_string(*m_mostTheServerMayHold) + " were sent");
    }
    // A restarted upload learns here what its location holds.
    if (!m_mostTheServerMayHold)
        m_mostTheServerMayHold = held;
    // Only a new maximum is progress; a repeated or lower claim counts against the limit.
    if (held > m_mostHeld) {
        m_mostHeld = held;
        m_answersWithoutProgress = 0;
        return std::nullopt;
    }
    if (++m_answersWithoutProgress < MaxAnswersWithoutProgress)
        return std::nullopt;
    return protocolError(std::to_string(m_answersWithoutProgress) +
        " answers in a row left the server without new bytes (it holds " + std::to_string(held) + " of " +
        std::to_string(total) + ", at most " + std::to_string(m_mostHeld) + " before)");
}

double HtkUploadChunkSequence::noProgressDelay() const
{
    if (m_answersWithoutProgress < 2)
        return 0;
    // Counts of 2, 3, 4 and 5 wait 0.5, 1, 2 and 4 seconds; at 6 judgeServerClaim has ended the
    // upload.
    return std::min(
        NoProgressFirstDelay * static_cast<double>(1 << (m_answersWithoutProgress - 2)), NoProgressMaxDelay);
}

os::Error HtkUploadChunkSequence::protocolError(const std::string& message)
{
    return os::Error::withMessage(std::string(kHtkHTTPFetcherErrorDomain), kHtkHTTPFetcherErrorUploadProtocol,
        "The upload server's answer cannot be followed: " + message);
}
