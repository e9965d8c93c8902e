#include "os/core/log.h"

#include "os/core/fd_io.h"
#include "os/core/string_format.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/time.h>
#include <unistd.h>

namespace os {

namespace {

std::mutex& captureMutex()
{
    // Never destroyed, like the list below: threads may log while the process exits.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::vector<LogCapture*>& captures()
{
    static auto* list = new std::vector<LogCapture*>;
    return *list;
}

std::string prefix()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    localtime_r(&tv.tv_sec, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char line[128];
    snprintf(line, sizeof line, "%s.%03d %s[%d:%d] ", stamp, static_cast<int>(tv.tv_usec / 1000),
        program_invocation_short_name, static_cast<int>(getpid()), static_cast<int>(gettid()));
    return line;
}

}

void log(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatStringV(format, arguments);
    va_end(arguments);
    logText(text);
}

void logText(std::string_view text)
{
    std::string line = prefix();
    line.append(text);
    if (line.back() != '\n')
        line.push_back('\n');
    writeAll(STDERR_FILENO, line);

    std::string_view captured = text;
    if (!captured.empty() && captured.back() == '\n')
        captured.remove_suffix(1);
    std::lock_guard lock(captureMutex());
    for (LogCapture* capture : captures())
        capture->append(captured);
}

LogCapture::LogCapture()
{
    std::lock_guard lock(captureMutex());
    captures().push_back(this);
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(captureMutex());
    std::erase(captures(), this);
}

void LogCapture::append(std::string_view text)
{
    m_lines.emplace_back(text);
}

std::vector<std::string> LogCapture::lines() const
{
    std::lock_guard lock(captureMutex());
    return m_lines;
}

bool LogCapture::contains(std::string_view text) const
{
    std::lock_guard lock(captureMutex());
    return std::find(m_lines.begin(), m_lines.end(), text) != m_lines.end();
}

void LogCapture::clear()
{
    std::lock_guard lock(captureMutex());
    m_lines.clear();
}

}
