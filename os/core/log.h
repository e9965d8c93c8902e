#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The platform log line: one line prefixed with the local time to the
// millisecond, the program name, the process id and the thread id, e.g.
// "2012-03-04 05:06:07.089 vesperine[4242:4243] sp_proc3 finished". The
// text is the caller's own, unchanged; a newline is added unless it already
// ends with one.
//
// Lines go to standard error, until a program opens a log file
// (openLogFile): then the lines go to the file, and standard error shows
// only warnings (logWarning), or everything when asked to (a verbose run).
//
// Three levels: warnings (logWarning) for what the user should see; lines
// (log, logText) that help find a fault afterwards: a failure, something
// left out or repaired, an outcome the user asked for; and debug lines
// (logDebug) that trace the program's doings step by step. A log file
// takes debug lines only in a verbose run; without a log file (developer
// tools, tests) every line goes to standard error.

namespace os {

// printf-style formatting of the caller's text ("%d %d", "failed to open %s").
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs `text` as it stands (no format processing, '%' is literal).
void logText(std::string_view text);

// A line that traces the program's doings (see above: kept in a verbose run).
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A line that the user should see: a failure or something missing. On
// standard error also when a log file takes the other lines.
void logWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct LogFileOptions {
    // When a write finds the file at this size or more, the file becomes
    // "<name>.1" (replacing an older one) and a new file is begun.
    size_t rotateAtBytes = 4 * 1024 * 1024;
    // A verbose run: every line, debug lines too, into the file and on
    // standard error as well. Otherwise the file takes no debug lines,
    // standard error shows only warnings, and what the program prints on
    // standard output (the engine's progress notes) is carried into the
    // file as debug lines, save those that report a failure.
    bool everythingOnStandardError = false;
};

// Opens (appending; made with its folder when missing) the log file at
// `path` for the rest of the process. False with `error` set when it cannot
// be opened; lines then still go to standard error. One file per process.
bool openLogFile(const std::filesystem::path& path, const LogFileOptions& options, std::string& error);
// Closes the log file: lines go to standard error again (and standard
// output is given back). For tests.
void closeLogFile();

// Captures the texts of every log line written while it lives (on any
// thread), so tests can check what was logged. Lines still go to standard
// error. Captures nest; each one sees the lines written during its lifetime.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The texts logged so far, without prefix or trailing newline.
    std::vector<std::string> lines() const;
    bool contains(std::string_view text) const;
    void clear();

private:
    friend struct LogCaptureAccess;
    void append(std::string_view text);
    std::vector<std::string> m_lines;
};

}
