/*
 * Delivers a request body from a list of parts, with the read position kept as a part index and an
 * offset within that part. Appending adds to the parts and to the total length, and read() walks
 * them, filling one buffer across part borders where it can. At most one file is open at a time,
 * from the first read of its part until the part ends, fails or the stream closes.
 */
#include "os/net/PartsInputStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace os {

namespace {

constexpr std::string_view ErrorDomain = "os.file";

}

PartsInputStream::~PartsInputStream()
{
    closeFile();
}

void PartsInputStream::appendBytes(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // Neighbouring bytes join one part, so "he" and "ad" become "head". bytesInMemory() relies on
    // this, as it accepts a single part at most.
    if (m_parts.empty() || !m_parts.back().file.empty())
        m_parts.emplace_back();
    Part& part = m_parts.back();
    part.bytes.insert(part.bytes.end(), bytes.begin(), bytes.end());
    part.length = part.bytes.size();
    m_length += bytes.size();
}

void PartsInputStream::appendBytes(const Bytes& bytes)
{
    appendBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool PartsInputStream::appendFile(const std::filesystem::path& path, Error* error)
{
    std::error_code failure;
    uint64_t length = std::filesystem::file_size(path, failure);
    if (failure) {
        setError(error,
            Error::withMessage(std::string(ErrorDomain), failure.value(),
                "cannot read the length of " + path.string() + ": " + failure.message()));
        return false;
    }
    // An empty file adds no part, so a body that is otherwise in memory still counts as such, and
    // the file is never opened.
    if (length > 0) {
        m_parts.push_back(Part{{}, path, length});
        m_length += length;
    }
    return true;
}

std::optional<Bytes> PartsInputStream::bytesInMemory() const
{
    if (m_parts.empty())
        return Bytes();
    if (m_parts.size() == 1 && m_parts.front().file.empty())
        return m_parts.front().bytes;
    return std::nullopt;
}

int64_t PartsInputStream::read(uint8_t* buffer, size_t maxLength)
{
    if (status() == Status::Error)
        return -1;
    if (status() != Status::Open && status() != Status::AtEnd)
        return status() == Status::Closed ? 0 : -1;
    size_t copied = 0;
    while (copied < maxLength && m_part < m_parts.size()) {
        const Part& part = m_parts[m_part];
        // Asking for no more than the part has left keeps bytes added to a file later out of the
        // body. The minimum is taken in 64 bits, before narrowing to size_t.
        size_t wanted = static_cast<size_t>(std::min<uint64_t>(maxLength - copied, part.length - m_offsetInPart));
        int64_t count = wanted;
        if (part.file.empty())
            std::memcpy(buffer + copied, part.bytes.data() + m_offsetInPart, wanted);
        else
            count = readFile(part, buffer + copied, wanted);
        // A failure after some bytes of this read: those go first, the
        // failure comes with the next read.
        if (count < 0)
            return copied > 0 ? static_cast<int64_t>(copied) : -1;
        copied += static_cast<size_t>(count);
        m_offsetInPart += static_cast<uint64_t>(count);
        if (m_offsetInPart == part.length) {
            closeFile();
            ++m_part;
            m_offsetInPart = 0;
        }
        // A file read short of what was asked: hand on what there is.
        if (static_cast<size_t>(count) < wanted)
            break;
    }
    // The read that copies the last byte already sets AtEnd, though it returns a positive count;
    // the next read returns 0.
    if (m_part == m_parts.size())
        setStatus(Status::AtEnd);
    return static_cast<int64_t>(copied);
}

int64_t PartsInputStream::readFile(const Part& part, uint8_t* buffer, size_t maxLength)
{
    // The descriptor stays open between reads, so its own file position keeps step with
    // m_offsetInPart and no seek is needed.
    if (m_fd < 0) {
        m_fd = ::open(part.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0) {
            // Saved at once, because building the message or closing the file may change errno.
            int code = errno;
            return fail(code, "cannot open " + part.file.string() + ": " + std::strerror(code));
        }
    }
    for (;;) {
        ssize_t count = ::read(m_fd, buffer, maxLength);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            int code = errno;
            return fail(code, "cannot read " + part.file.string() + ": " + std::strerror(code));
        }
        if (count == 0 && maxLength > 0)
            return fail(ENODATA, part.file.string() + " became shorter while it was sent");
        return count;
    }
}

// Leaves the stream in the Error state, which makes later reads return -1. That is how a failure
// held back behind copied bytes still reaches the caller.
int64_t PartsInputStream::fail(int code, std::string message)
{
    closeFile();
    m_error = Error::withMessage(std::string(ErrorDomain), code, std::move(message));
    setStatus(Status::Error);
    return -1;
}

void PartsInputStream::close()
{
    closeFile();
    InputStream::close();
}

void PartsInputStream::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

}
