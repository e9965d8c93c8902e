/*
 * Wraps a POSIX file descriptor in an object that owns it until closeFile() or destruction. The
 * factories open or create the file and hand over the descriptor; reads, writes and truncation
 * then share the one offset the system keeps for it. Failures on a handle go through fail(), which
 * turns an errno value into an Error.
 */
#include "os/data/FileHandle.h"

#include "os/core/fd_io.h"
#include "os/data/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace os {

namespace {

Error fileError(int code, std::string_view operation, const std::filesystem::path& path)
{
    std::string message(operation);
    if (!path.empty())
        message += " " + path.string();
    return Error::withMessage(std::string(FileErrorDomain), code, message + ": " + std::strerror(code));
}

std::shared_ptr<FileHandle> openAtPath(const std::filesystem::path& path, int flags, Error* error)
{
    int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        setError(error, fileError(errno, "cannot open", path));
        return nullptr;
    }
    return std::make_shared<FileHandle>(fd, path);
}

}

std::shared_ptr<FileHandle> FileHandle::forReadingAtPath(const std::filesystem::path& path, Error* error)
{
    return openAtPath(path, O_RDONLY, error);
}

std::shared_ptr<FileHandle> FileHandle::forWritingAtPath(const std::filesystem::path& path, Error* error)
{
    return openAtPath(path, O_WRONLY, error);
}

std::shared_ptr<FileHandle> FileHandle::createUnique(
    const std::filesystem::path& directory, std::string_view prefix, Error* error)
{
    // mkostemp overwrites the six X's in place, so the name must be a writable string and holds
    // the real file name afterwards.
    std::string name = (directory / (std::string(prefix) + "XXXXXX")).string();
    // mkstemp creates with O_EXCL and mode 0600.
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        setError(error, fileError(errno, "cannot create a file in", directory));
        return nullptr;
    }
    return std::make_shared<FileHandle>(fd, name);
}

FileHandle::FileHandle(int fd, std::filesystem::path path)
    : m_fd(fd)
    , m_path(std::move(path))
{
}

FileHandle::~FileHandle()
{
    closeFile();
}

bool FileHandle::fail(Error* error, int code, std::string_view operation) const
{
    setError(error, fileError(code, operation, m_path));
    return false;
}

bool FileHandle::writeData(std::span<const uint8_t> bytes, Error* error)
{
    if (m_fd < 0)
        return fail(error, EBADF, "cannot write to");
    // A failed write that leaves errno at zero is reported as EIO, since code 0 would describe a
    // success.
    if (!writeAll(m_fd, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
        return fail(error, errno ? errno : EIO, "cannot write to");
    return true;
}

std::optional<Bytes> FileHandle::readData(size_t length, Error* error)
{
    Bytes bytes(length);
    size_t filled = 0;
    // read() may return less than asked, so the loop goes on until the length is filled or 0 marks
    // the end of the file. With 2 bytes left and a length of 100 it reads 2, then 0, and the
    // result shrinks to 2.
    while (filled < length) {
        ssize_t n = ::read(m_fd, bytes.data() + filled, length - filled);
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes read before the failure are dropped, though the offset has already moved past
        // them.
        if (n < 0) {
            fail(error, errno, "cannot read");
            return std::nullopt;
        }
        if (n == 0)
            break;
        filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

std::optional<uint64_t> FileHandle::offsetInFile(Error* error) const
{
    off_t offset = ::lseek(m_fd, 0, SEEK_CUR);
    if (offset < 0) {
        fail(error, errno, "cannot find the position in");
        return std::nullopt;
    }
    return static_cast<uint64_t>(offset);
}

bool FileHandle::seekToFileOffset(uint64_t offset, Error* error)
{
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0)
        return fail(error, errno, "cannot seek in");
    return true;
}

std::optional<uint64_t> FileHandle::seekToEndOfFile(Error* error)
{
    off_t offset = ::lseek(m_fd, 0, SEEK_END);
    if (offset < 0) {
        fail(error, errno, "cannot seek in");
        return std::nullopt;
    }
    return static_cast<uint64_t>(offset);
}

bool FileHandle::truncateFileAtOffset(uint64_t offset, Error* error)
{
    if (::ftruncate(m_fd, static_cast<off_t>(offset)) != 0)
        return fail(error, errno, "cannot truncate");
    // ftruncate leaves the offset alone. After cutting 11 bytes to 5, a write would otherwise land
    // at 11 and leave a gap of zeros.
    return seekToFileOffset(offset, error);
}

void FileHandle::closeFile()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    // Marks the handle closed so that the destructor does not close the same number again, which
    // the system may have given to another file by then.
    m_fd = -1;
}

}
