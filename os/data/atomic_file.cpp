#include "os/data/atomic_file.h"

#include "os/core/fd_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

std::mutex s_hookMutex;
std::function<bool(const std::filesystem::path&)> s_interruption;

bool fail(Error* error, int code, const char* operation, const std::filesystem::path& path)
{
    setError(error,
        Error::withMessage(std::string(FileErrorDomain), code,
            std::string(operation) + " " + path.string() + ": " + std::strerror(code)));
    return false;
}

// Creates a new file beside `path` with a random name; the kernel applies
// the umask to mode 0666 as for any new file.
int createTemporary(const std::filesystem::path& directory, const std::filesystem::path& path, std::string& name)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 8; ++i)
            suffix += letters[random() % 36];
        name = (directory / ("." + path.filename().string() + "." + suffix)).string();
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

}

void setAtomicWriteInterruption(std::function<bool(const std::filesystem::path&)> hook)
{
    std::lock_guard lock(s_hookMutex);
    s_interruption = std::move(hook);
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, Error* error)
{
    std::filesystem::path directory = path.parent_path().empty() ? "." : path.parent_path();
    std::string temporary;
    int fd = createTemporary(directory, path, temporary);
    if (fd < 0)
        return fail(error, errno, "cannot create a temporary file for", path);

    auto abandon = [&](int code, const char* operation) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return fail(error, code, operation, path);
    };
    if (!writeAll(fd, bytes))
        return abandon(errno ? errno : EIO, "cannot write");
    if (struct stat existing{}; ::stat(path.c_str(), &existing) == 0 && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return abandon(errno, "cannot set the mode of");
    if (::fsync(fd) != 0)
        return abandon(errno, "cannot flush");
    {
        std::lock_guard lock(s_hookMutex);
        if (s_interruption && !s_interruption(path))
            return abandon(EINTR, "interrupted before renaming");
    }
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return fail(error, code, "cannot close", path);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        int code = errno;
        ::unlink(temporary.c_str());
        return fail(error, code, "cannot rename over", path);
    }
    // Make the rename itself durable.
    int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
    return true;
}

std::optional<Bytes> readFile(const std::filesystem::path& path, Error* error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        fail(error, errno, "cannot open", path);
        return std::nullopt;
    }
    Bytes content;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        content.reserve(static_cast<size_t>(info.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int code = errno;
            ::close(fd);
            fail(error, code, "cannot read", path);
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.insert(content.end(), buffer, buffer + n);
    }
    ::close(fd);
    return content;
}

}
