#include "tools/cli/engine_output.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

namespace cli {
namespace {

bool writeAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Length of the valid UTF-8 sequence at the start of `bytes`, or 0.
size_t utf8Length(std::string_view bytes)
{
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    size_t length = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    else
        return 0;
    if (bytes.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80)
            return 0;
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    if ((lead == 0xE0 && at(1) < 0xA0) || (lead == 0xED && at(1) >= 0xA0) || (lead == 0xF0 && at(1) < 0x90) ||
        (lead == 0xF4 && at(1) >= 0x90))
        return 0;
    return length;
}

bool isShiftJisLead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

bool isShiftJisTrail(unsigned char c)
{
    return c >= 0x40 && c <= 0xFC && c != 0x7F;
}

// The two-byte Shift-JIS character as UTF-8, or empty.
std::string fromShiftJis(char lead, char trail)
{
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    char in[2] = {lead, trail};
    char out[8];
    char* inPointer = in;
    char* outPointer = out;
    size_t inLeft = sizeof in;
    size_t outLeft = sizeof out;
    const size_t converted = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(converter);
    if (converted == static_cast<size_t>(-1) || inLeft != 0)
        return {};
    return std::string(out, sizeof out - outLeft);
}

} // namespace

std::string readableText(std::string_view bytes)
{
    static constexpr std::string_view kLineBreaks[] = {"\xC2\xA5n", "\x81\x5Fn", "\xB4n"};
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        const std::string_view rest = bytes.substr(i);
        bool lineBreak = false;
        for (std::string_view spelling : kLineBreaks) {
            if (rest.substr(0, spelling.size()) == spelling) {
                text += '\n';
                i += spelling.size();
                lineBreak = true;
                break;
            }
        }
        if (lineBreak)
            continue;
        if (const size_t length = utf8Length(rest)) {
            text += rest.substr(0, length);
            i += length;
            continue;
        }
        const auto lead = static_cast<unsigned char>(rest[0]);
        if (rest.size() >= 2 && isShiftJisLead(lead) && isShiftJisTrail(static_cast<unsigned char>(rest[1]))) {
            const std::string character = fromShiftJis(rest[0], rest[1]);
            if (!character.empty()) {
                text += character;
                i += 2;
                continue;
            }
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        text += "\\x";
        text += kHex[lead >> 4];
        text += kHex[lead & 15];
        ++i;
    }
    return text;
}

bool isValidUtf8(std::string_view bytes)
{
    while (!bytes.empty()) {
        const size_t length = utf8Length(bytes);
        if (length == 0)
            return false;
        bytes.remove_prefix(length);
    }
    return true;
}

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
            writeAll(m_savedErr, readableText(std::string_view(pending).substr(0, end + 1)));
            pending.erase(0, end + 1);
            continue;
        }
        std::string rest = readableText(pending);
        if (!rest.empty() && rest.back() != '\n')
            rest += '\n';
        writeAll(m_savedErr, rest);
        return;
    }
}

} // namespace cli
