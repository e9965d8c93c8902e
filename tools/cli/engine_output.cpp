#include "tools/cli/engine_output.h"

#include "os/core/fd_io.h"
#include "os/core/readable_text.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

EngineOutput::EngineOutput(bool verbose)
    : m_verbose(verbose)
{
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return; // nothing captured: the lines go where they always went
    std::fflush(stdout);
    std::fflush(stderr);
    // Unbuffered, so that the lines of both streams arrive in the order they
    // were written (some engine lines end in a spelling of a line break).
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    m_savedOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    m_savedErr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    ::close(pipeEnds[1]);
    m_read = pipeEnds[0];
    m_reader = std::thread([this] { forward(); });
}

EngineOutput::~EngineOutput()
{
    stop();
}

std::FILE* EngineOutput::result()
{
    if (m_read < 0)
        return stdout;
    if (!m_result) {
        const int fd = ::fcntl(m_savedOut, F_DUPFD_CLOEXEC, 3);
        m_result = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
        if (!m_result) {
            if (fd >= 0)
                ::close(fd);
            return stdout;
        }
        std::setvbuf(m_result, nullptr, _IOLBF, BUFSIZ);
    }
    return m_result;
}

void EngineOutput::stop()
{
    if (m_read < 0)
        return;
    if (m_result) {
        std::fclose(m_result);
        m_result = nullptr;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Giving the descriptors back closes the pipe's last write ends, so the
    // reader meets the end of the captured text.
    ::dup2(m_savedOut, STDOUT_FILENO);
    ::dup2(m_savedErr, STDERR_FILENO);
    m_reader.join();
    ::close(m_read);
    ::close(m_savedOut);
    ::close(m_savedErr);
    m_read = m_savedOut = m_savedErr = -1;
}

void EngineOutput::forward()
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_read, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0 && !m_verbose)
            continue;
        if (n > 0) {
            pending.append(buffer, static_cast<size_t>(n));
            // Whole lines only: a spelling of a line break never holds a real one.
            const size_t end = pending.rfind('\n');
            if (end == std::string::npos)
                continue;
            os::writeAll(m_savedErr, os::readableText(std::string_view(pending).substr(0, end + 1)));
            pending.erase(0, end + 1);
            continue;
        }
        std::string rest = os::readableText(pending);
        if (!rest.empty() && rest.back() != '\n')
            rest += '\n';
        os::writeAll(m_savedErr, rest);
        return;
    }
}

} // namespace cli
