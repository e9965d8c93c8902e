#include "os/core/log.h"

#include "os/core/fd_io.h"
#include "os/core/readable_text.h"
#include "os/core/secret_text.h"
#include "os/core/string_format.h"
#include "os/core/utf16.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <thread>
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

// The log file of the process, when one is open, and what the process
// prints on standard output carried into it through a pipe (the engine's
// printed lines need making readable on their way).
//
// The C library's stdout is pointed at the pipe, not descriptor 1: the
// pipe's write end is close-on-exec, so the programs the process starts
// (the web engine's processes, the mail program) keep the real standard
// output and never hold the pipe open. The reader ends at a word from the
// closing side, not at the end of the pipe's text, so nobody else can keep
// the process from ending.
struct LogFile {
    std::mutex mutex;
    std::filesystem::path path;
    LogFileOptions options;
    int fd = -1;
    FILE* savedStdout = nullptr;
    FILE* pipedStdout = nullptr;
    int stdoutPipe = -1;
    int stopReader = -1;
    std::thread stdoutReader;
};

LogFile& logFile()
{
    static auto* file = new LogFile;
    return *file;
}

// Requires: the file's mutex held and the file open.
void rotateIfFull(LogFile& file)
{
    struct stat info { };
    if (fstat(file.fd, &info) != 0 || static_cast<size_t>(info.st_size) < file.options.rotateAtBytes)
        return;
    std::filesystem::path older = file.path;
    older += ".1";
    if (rename(file.path.c_str(), older.c_str()) != 0)
        return; // keeps writing on: a log too long beats a log lost
    const int fd = open(file.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    close(file.fd);
    file.fd = fd;
}

enum class Level { Debug, Line, Warning };

// Writes `bytes` (whole lines) into the log file, or on standard error when
// none is open; a warning goes on standard error as well, a debug line only
// into the file of a verbose run.
void emit(std::string_view bytes, Level level)
{
    LogFile& file = logFile();
    std::lock_guard lock(file.mutex);
    if (file.fd < 0) {
        writeAll(STDERR_FILENO, bytes);
        return;
    }
    const bool verbose = file.options.everythingOnStandardError;
    if (level == Level::Debug && !verbose)
        return;
    rotateIfFull(file);
    writeAll(file.fd, bytes);
    if (level == Level::Warning || verbose)
        writeAll(STDERR_FILENO, bytes);
}

// Whether a line the engine printed reports a failure rather than progress
// ("error opening ...", "... no such file", "... not exists.").
bool reportsFailure(std::string_view line)
{
    static constexpr std::string_view kWords[] = {
        "error", "fail", "cannot", "can not", "can't", "not exist", "no such", "mismatch", "wrong", "invalid"};
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::any_of(std::begin(kWords), std::end(kWords),
        [&lower](std::string_view word) { return lower.find(word) != std::string::npos; });
}

// Hands the whole lines of `text` to the log file, each at its level.
void emitPrinted(std::string_view text)
{
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? text.size() : end + 1);
        emit(line, reportsFailure(line) ? Level::Line : Level::Debug);
        text.remove_prefix(line.size());
    }
}

// Writes the whole lines of `pending` into the log file and keeps the rest.
void emitWholeLines(std::string& pending)
{
    const size_t end = pending.rfind('\n');
    if (end == std::string::npos)
        return;
    emitPrinted(readableText(std::string_view(pending).substr(0, end + 1)));
    pending.erase(0, end + 1);
}

// Carries what the process prints on standard output into the log file,
// whole lines at a time, until `stop` is readable; then takes what the pipe
// still holds (its read end does not block) and ends.
void forwardStandardOutput(int readEnd, int stop)
{
    std::string pending;
    char buffer[4096];
    bool stopping = false;
    for (;;) {
        pollfd watched[2] = {{readEnd, POLLIN, 0}, {stop, POLLIN, 0}};
        if (!stopping && poll(watched, 2, -1) < 0 && errno != EINTR)
            break;
        stopping = stopping || watched[1].revents != 0;
        const ssize_t n = read(readEnd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (n < 0 && (stopping || errno != EAGAIN)))
            break;
        if (n > 0) {
            pending.append(buffer, static_cast<size_t>(n));
            emitWholeLines(pending);
        }
    }
    if (pending.empty())
        return;
    std::string rest = readableText(pending);
    if (rest.back() != '\n')
        rest.push_back('\n');
    emitPrinted(rest);
}

// Sends standard output into the log file. Requires: the file open, its
// mutex not held.
void takeStandardOutput(LogFile& file)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    const int stop = eventfd(0, EFD_CLOEXEC);
    FILE* piped = stop < 0 ? nullptr : fdopen(ends[1], "w");
    if (!piped) {
        close(ends[0]);
        close(ends[1]);
        if (stop >= 0)
            close(stop);
        return;
    }
    fcntl(ends[0], F_SETFL, O_NONBLOCK);
    // Line by line, so that printed lines and logged lines keep their order.
    std::setvbuf(piped, nullptr, _IOLBF, BUFSIZ);
    std::fflush(stdout);
    file.savedStdout = stdout;
    file.pipedStdout = piped;
    stdout = piped;
    file.stdoutPipe = ends[0];
    file.stopReader = stop;
    file.stdoutReader = std::thread(forwardStandardOutput, ends[0], stop);
}

void giveBackStandardOutput(LogFile& file)
{
    if (!file.pipedStdout)
        return;
    stdout = file.savedStdout;
    std::fclose(file.pipedStdout);
    const uint64_t word = 1;
    const ssize_t told = write(file.stopReader, &word, sizeof word);
    (void)told;
    file.stdoutReader.join();
    close(file.stdoutPipe);
    close(file.stopReader);
    file.pipedStdout = file.savedStdout = nullptr;
    file.stdoutPipe = file.stopReader = -1;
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

// Lets the log hand its lines to the captures.
struct LogCaptureAccess {
    static void append(LogCapture& capture, std::string_view text) { capture.append(text); }
};

namespace {

void logLine(std::string_view original, Level level)
{
    // Secrets in URLs and forms (a sign-in's token, a password) never reach
    // the log, whoever logs them.
    const std::string cut = textWithFormSecretsCut(original);
    std::string_view text = cut;
    std::string line = prefix();
    line.append(isValidUTF8(text) ? std::string(text) : readableText(text));
    if (line.back() != '\n')
        line.push_back('\n');
    emit(line, level);

    std::string_view captured = text;
    if (!captured.empty() && captured.back() == '\n')
        captured.remove_suffix(1);
    std::lock_guard lock(captureMutex());
    for (LogCapture* capture : captures())
        LogCaptureAccess::append(*capture, captured);
}

void logFormatted(Level level, const char* format, va_list arguments)
{
    logLine(formatStringV(format, arguments), level);
}

} // namespace

void log(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    logFormatted(Level::Line, format, arguments);
    va_end(arguments);
}

void logText(std::string_view text)
{
    logLine(text, Level::Line);
}

void logDebug(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    logFormatted(Level::Debug, format, arguments);
    va_end(arguments);
}

void logWarning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    logFormatted(Level::Warning, format, arguments);
    va_end(arguments);
}

bool openLogFile(const std::filesystem::path& path, const LogFileOptions& options, std::string& error)
{
    LogFile& file = logFile();
    {
        std::lock_guard lock(file.mutex);
        if (file.fd >= 0) {
            error = "a log file is open already";
            return false;
        }
        std::error_code made;
        std::filesystem::create_directories(path.parent_path(), made);
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = "cannot open the log file " + path.string() + ": " + std::strerror(errno);
            return false;
        }
        file.fd = fd;
        file.path = path;
        file.options = options;
    }
    if (!options.everythingOnStandardError)
        takeStandardOutput(file);
    return true;
}

void closeLogFile()
{
    LogFile& file = logFile();
    giveBackStandardOutput(file);
    std::lock_guard lock(file.mutex);
    if (file.fd < 0)
        return;
    close(file.fd);
    file.fd = -1;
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
