#include "os/data/atomic_file.h"

#include "os/core/fd_io.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

std::mutex s_hookMutex;
std::function<bool(const std::filesystem::path&)> s_interruption;

bool fail(Error* error, int code, const std::string& operation, const std::filesystem::path& path)
{
    setError(error,
        Error::withMessage(
            std::string(FileErrorDomain), code, operation + " " + path.string() + ": " + std::strerror(code)));
    return false;
}

constexpr char TemporaryLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t TemporarySuffixLength = 8;

// Whether `name` is that of a temporary file made by createTemporary:
// "." + a target's name + "." + eight letters or digits.
bool isTemporaryName(std::string_view name)
{
    if (name.size() < TemporarySuffixLength + 3 || name.front() != '.')
        return false;
    std::string_view suffix = name.substr(name.size() - TemporarySuffixLength);
    return name[name.size() - TemporarySuffixLength - 1] == '.' &&
        suffix.find_first_not_of(TemporaryLetters) == std::string_view::npos;
}

// Removes the temporary files of writers that died (a live writer holds a
// lock on its own), the first time this process writes into `directory`.
void removeStaleTemporaries(const std::filesystem::path& directory)
{
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        std::lock_guard lock(mutex);
        if (!swept.insert(directory.string()).second)
            return;
    }
    DIR* listing = ::opendir(directory.c_str());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        if (!isTemporaryName(entry->d_name))
            continue;
        const std::filesystem::path path = directory / entry->d_name;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info { };
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
    ::closedir(listing);
}

// The mode the temporary file for `target` is made with, and the mode it is
// then given when that is fixed (owner only, or an existing target's).
struct TemporaryMode {
    mode_t create = 0666;
    std::optional<mode_t> exact;
};

TemporaryMode temporaryMode(const std::filesystem::path& target, FileAccess access)
{
    if (access == FileAccess::OwnerOnly)
        return {0600, 0600};
    if (struct stat existing{}; ::stat(target.c_str(), &existing) == 0)
        return {0600, existing.st_mode & 07777};
    return {};
}

// Opens `name` as a new file with `mode`, gives it the target's mode when
// asked and locks it (the mark of a live writer). -1 with errno on a
// failure; EAGAIN when a sweep removed it before the lock was taken.
int createLocked(const std::string& name, const TemporaryMode& mode)
{
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode.create);
    if (fd < 0)
        return -1;
    struct stat info { };
    if ((mode.exact && ::fchmod(fd, *mode.exact) != 0) || ::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &info) != 0) {
        int code = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = code;
        return -1;
    }
    if (info.st_nlink == 0) {
        ::close(fd);
        errno = EAGAIN;
        return -1;
    }
    return fd;
}

// Creates a new file beside `path` with a random name.
int createTemporary(const std::filesystem::path& directory, const std::filesystem::path& path,
    const TemporaryMode& mode, std::string& name)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (size_t i = 0; i < TemporarySuffixLength; ++i)
            suffix += TemporaryLetters[random() % 36];
        name = (directory / ("." + path.filename().string() + "." + suffix)).string();
        int fd = createLocked(name, mode);
        if (fd >= 0 || (errno != EEXIST && errno != EAGAIN))
            return fd;
    }
    return -1;
}

// Opens "<target><suffix>", emptied, with the mode it is to have. The file
// is not made anew: a caller may have opened it by name already (a library
// that writes there itself).
int createNamedTemporary(const std::string& name, const TemporaryMode& mode)
{
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode.create);
    if (fd >= 0 && mode.exact && ::fchmod(fd, *mode.exact) != 0) {
        int code = errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

// Symbolic links followed before the chain counts as a loop (as the kernel
// counts them).
constexpr int MaxSymbolicLinks = 40;

// `path` is what `target` (a link to it, or the same) leads to.
bool refuseNonRegular(
    Error* error, const std::filesystem::path& target, const std::filesystem::path& path, const struct stat& info)
{
    const int code = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    const std::string what = path == target ? path.string() : target.string() + " (a link to " + path.string() + ")";
    setError(error,
        Error::withMessage(std::string(FileErrorDomain), code, "cannot replace " + what + ": not a regular file"));
    return false;
}

// The file a write to `target` replaces: `target` itself, or the end of its
// chain of symbolic links (which may not exist yet). Nullopt, with the error,
// when that is anything but a regular file (a directory, a device, a pipe, a
// socket) or the links loop.
std::optional<std::filesystem::path> replaceableTarget(const std::filesystem::path& target, Error* error)
{
    std::filesystem::path path = target;
    for (int links = 0;; ++links) {
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
            return path; // a new file, or one to replace; a failure is reported when it is opened
        if (!S_ISLNK(info.st_mode)) {
            refuseNonRegular(error, target, path, info);
            return std::nullopt;
        }
        if (links == MaxSymbolicLinks) {
            fail(error, ELOOP, "cannot follow the links of", target);
            return std::nullopt;
        }
        std::error_code readError;
        std::filesystem::path next = std::filesystem::read_symlink(path, readError);
        if (readError) {
            fail(error, readError.value(), "cannot read the link", path);
            return std::nullopt;
        }
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
}

}

void setAtomicWriteInterruption(std::function<bool(const std::filesystem::path&)> hook)
{
    std::lock_guard lock(s_hookMutex);
    s_interruption = std::move(hook);
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

bool AtomicFileWriter::open(
    const std::filesystem::path& requestedTarget, Error* error, std::string_view temporarySuffix, FileAccess access)
{
    const std::optional<std::filesystem::path> replaced = replaceableTarget(requestedTarget, error);
    if (!replaced)
        return false;
    const std::filesystem::path& target = *replaced;
    const std::filesystem::path directory = target.parent_path().empty() ? "." : target.parent_path();
    removeStaleTemporaries(directory);
    const TemporaryMode mode = temporaryMode(target, access);
    std::string temporary;
    int fd = -1;
    if (temporarySuffix.empty()) {
        fd = createTemporary(directory, target, mode, temporary);
    } else {
        temporary = target.string() + std::string(temporarySuffix);
        fd = createNamedTemporary(temporary, mode);
    }
    if (fd < 0)
        return fail(error, errno, "cannot create a temporary file for", target);
    m_fd = fd;
    m_target = target;
    m_temporary = temporary;
    return true;
}

bool AtomicFileWriter::write(std::string_view bytes, Error* error)
{
    if (writeAll(m_fd, bytes))
        return true;
    return fail(error, errno ? errno : EIO, "cannot write", m_target);
}

bool AtomicFileWriter::write(std::span<const uint8_t> bytes, Error* error)
{
    return write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error);
}

void AtomicFileWriter::discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(m_temporary.c_str());
    m_fd = -1;
}

bool AtomicFileWriter::commit(Error* error, Durability durability)
{
    auto abandon = [&](int code, const char* operation) {
        discard();
        return fail(error, code, operation, m_target);
    };
    if (durability == Durability::Durable && ::fsync(m_fd) != 0)
        return abandon(errno, "cannot flush");
    // What stands at the target may have changed since the writer opened.
    if (struct stat current{}; ::lstat(m_target.c_str(), &current) == 0 && !S_ISREG(current.st_mode)) {
        discard();
        return refuseNonRegular(error, m_target, m_target, current);
    }
    {
        std::lock_guard lock(s_hookMutex);
        if (s_interruption && !s_interruption(m_target))
            return abandon(EINTR, "interrupted before renaming");
    }
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(m_temporary.c_str());
        return fail(error, code, "cannot close", m_target);
    }
    if (::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        int code = errno;
        ::unlink(m_temporary.c_str());
        return fail(error, code, "cannot rename over", m_target);
    }
    if (durability == Durability::Replaceable)
        return true;
    // Make the rename itself durable.
    const std::filesystem::path directory = m_target.parent_path().empty() ? "." : m_target.parent_path();
    int directoryFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
    return true;
}

bool writeFileAtomically(
    const std::filesystem::path& path, std::string_view bytes, Error* error, Durability durability, FileAccess access)
{
    AtomicFileWriter out;
    return out.open(path, error, {}, access) && out.write(bytes, error) && out.commit(error, durability);
}

bool writeFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> bytes, Error* error,
    Durability durability, FileAccess access)
{
    return writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error, durability, access);
}

bool moveFileAtomically(const std::filesystem::path& from, const std::filesystem::path& requestedTo, Error* error)
{
    const std::optional<std::filesystem::path> replaced = replaceableTarget(requestedTo, error);
    if (!replaced)
        return false;
    const std::filesystem::path& to = *replaced;
    {
        std::lock_guard lock(s_hookMutex);
        if (s_interruption && !s_interruption(to))
            return fail(error, EINTR, "interrupted before moving " + from.string() + " to", to);
    }
    if (::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (errno != EXDEV)
        return fail(error, errno, "cannot move " + from.string() + " to", to);
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return fail(error, errno, "cannot open", from);
    AtomicFileWriter out;
    bool copied = out.open(to, error);
    uint8_t buffer[65536];
    while (copied) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            copied = fail(error, errno, "cannot read", from);
        if (n <= 0)
            break;
        copied = out.write(std::string_view(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n)), error);
    }
    ::close(in);
    if (!copied || !out.commit(error))
        return false;
    ::unlink(from.c_str());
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
