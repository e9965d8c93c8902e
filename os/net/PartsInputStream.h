#pragma once

#include "os/net/InputStream.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace os {

// A body made of parts sent in order: bytes in memory, and files read a
// block at a time while the body goes out, so that a large file (a movie
// in a multipart form) is never in memory whole. Its length is known from
// the start (the bytes' and the files' lengths when they were added), so
// the body goes with Content-Length. A file that can no longer be opened
// or read, or that has become shorter, fails the read with an error that
// names it; bytes a file has gained since are not sent.
class PartsInputStream final : public InputStream {
public:
    PartsInputStream() = default;
    ~PartsInputStream() override;
    PartsInputStream(const PartsInputStream&) = delete;
    PartsInputStream& operator=(const PartsInputStream&) = delete;

    void appendBytes(std::string_view bytes);
    void appendBytes(const Bytes& bytes);
    // Ensures: true, or false with the error when the file's length cannot
    // be read (nothing appended then).
    bool appendFile(const std::filesystem::path& path, Error* error = nullptr);

    // The whole body when no part is a file; nullopt otherwise.
    std::optional<Bytes> bytesInMemory() const;

    int64_t read(uint8_t* buffer, size_t maxLength) override;
    void close() override;
    std::optional<Error> error() const override { return m_error; }
    std::optional<uint64_t> length() const override { return m_length; }

private:
    struct Part {
        Bytes bytes;                // a part in memory...
        std::filesystem::path file; // ...or this file's first `length` bytes
        uint64_t length = 0;
    };
    // Up to `maxLength` bytes of the current file part; -1 on a failure.
    int64_t readFile(const Part& part, uint8_t* buffer, size_t maxLength);
    int64_t fail(int code, std::string message);
    void closeFile();

    std::vector<Part> m_parts;
    uint64_t m_length = 0;
    size_t m_part = 0;
    uint64_t m_offsetInPart = 0;
    int m_fd = -1;
    std::optional<Error> m_error;
};

}
