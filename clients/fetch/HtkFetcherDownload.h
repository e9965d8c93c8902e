#pragma once

#include "os/core/Error.h"
#include "os/data/FileHandle.h"
#include "os/net/HttpUrlResponse.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

// Where a fetcher's response body goes: a buffer in memory (up to a
// limit), or a file: a handle of the caller's, or a new temporary file that
// replaces `path()` only after a successful fetch. Keeps the length
// received so far.
class HtkFetcherDownload {
public:
    using Data = std::shared_ptr<const os::Bytes>;

    static constexpr uint64_t DefaultMaxDataLength = 32 * 1024 * 1024;
    static constexpr uint64_t DefaultMaxFileLength = uint64_t(4) << 30;

    HtkFetcherDownload() = default;
    // Deletes a temporary file left behind.
    ~HtkFetcherDownload() { deleteTemporaryFile(); }
    HtkFetcherDownload(const HtkFetcherDownload&) = delete;
    HtkFetcherDownload& operator=(const HtkFetcherDownload&) = delete;

    // The body received so far; null when writing to a file.
    const std::shared_ptr<os::Bytes>& data() const { return m_data; }
    // Replaces the body with a copy of `data` (null: none).
    void setData(const Data& data);
    uint64_t length() const { return m_length; }
    // No body yet (a fetch begins).
    void forgetBody();
    // A new empty buffer unless the body goes to a file.
    void startBuffer();

    const std::filesystem::path& path() const { return m_path; }
    void setPath(std::filesystem::path path) { m_path = std::move(path); }
    const std::filesystem::path& temporaryPath() const { return m_temporaryPath; }
    const std::shared_ptr<os::FileHandle>& fileHandle() const { return m_fileHandle; }
    void setFileHandle(std::shared_ptr<os::FileHandle> handle) { m_fileHandle = std::move(handle); }

    uint64_t maxDataLength() const { return m_maxDataLength; }
    void setMaxDataLength(uint64_t bytes) { m_maxDataLength = bytes; }
    uint64_t maxFileLength() const { return m_maxFileLength; }
    void setMaxFileLength(uint64_t bytes) { m_maxFileLength = bytes; }
    // The limit of the body where it goes (memory or file).
    uint64_t limit() const { return m_fileHandle ? m_maxFileLength : m_maxDataLength; }

    // Opens a new temporary file in the sandbox's tmp to receive the body.
    bool prepareTemporaryFile(os::Error* error);
    // A response begins: the body so far is dropped.
    void restart();
    // False when the length `response` announces is past the limit; else
    // the buffer is made room for.
    bool acceptsAnnouncedLength(const os::HttpUrlResponse& response);
    // Appends to the buffer or writes to the file; false (with `error`)
    // when the file cannot be written.
    bool append(std::span<const uint8_t> bytes, os::Error* error);
    // The body becomes `data` (a remembered body replayed); false when the
    // file cannot be written.
    bool replaceBody(const Data& data);
    // Closes the temporary file and moves it to `path()`.
    bool moveIntoPlace(os::Error* error);
    // Closes and deletes the temporary file, if any.
    void deleteTemporaryFile();

private:
    bool writeToFile(std::span<const uint8_t> bytes, os::Error* error);

    std::shared_ptr<os::Bytes> m_data;
    std::filesystem::path m_path;
    std::filesystem::path m_temporaryPath;
    std::shared_ptr<os::FileHandle> m_fileHandle;
    uint64_t m_length = 0;
    uint64_t m_maxDataLength = DefaultMaxDataLength;
    uint64_t m_maxFileLength = DefaultMaxFileLength;
};
