#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace os {

// An open file read or written at a position: the target of a download that
// arrives in pieces, the source of an upload read a slice at a time.
// Failures are errors of FileErrorDomain (atomic_file.h) whose code is the
// errno value and whose message names the operation and the file. Not
// thread-safe: one thread uses a handle at a time.
class FileHandle {
public:
    // Opens an existing file. Ensures: a handle, or null with the error.
    static std::shared_ptr<FileHandle> forReadingAtPath(const std::filesystem::path& path, Error* error = nullptr);
    static std::shared_ptr<FileHandle> forWritingAtPath(const std::filesystem::path& path, Error* error = nullptr);

    // Creates a new, empty file in `directory` named `prefix` followed by
    // six random characters, exclusively (a file already there is never
    // opened, whoever made it) and readable only by the user (mode 0600),
    // open for reading and writing. Ensures: a handle whose path() names the
    // file, or null with the error.
    static std::shared_ptr<FileHandle> createUnique(
        const std::filesystem::path& directory, std::string_view prefix, Error* error = nullptr);

    // Takes ownership of an open descriptor (closed with the handle).
    explicit FileHandle(int fd, std::filesystem::path path = {});
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // The path the handle was opened with (empty for a bare descriptor).
    const std::filesystem::path& path() const { return m_path; }
    // -1 once closed.
    int fileDescriptor() const { return m_fd; }

    // Writes every byte at the current offset. Ensures: true, or false with
    // the error.
    bool writeData(std::span<const uint8_t> bytes, Error* error = nullptr);
    // Up to `length` bytes from the current offset (fewer at the end of the
    // file). Ensures: the bytes, or nullopt with the error.
    std::optional<Bytes> readData(size_t length, Error* error = nullptr);

    std::optional<uint64_t> offsetInFile(Error* error = nullptr) const;
    bool seekToFileOffset(uint64_t offset, Error* error = nullptr);
    // Moves to the end; returns the new offset (the file's length).
    std::optional<uint64_t> seekToEndOfFile(Error* error = nullptr);
    // Cuts (or extends) the file to `offset` and moves there.
    bool truncateFileAtOffset(uint64_t offset, Error* error = nullptr);

    void closeFile();

private:
    bool fail(Error* error, int code, std::string_view operation) const;

    int m_fd = -1;
    std::filesystem::path m_path;
};

}
