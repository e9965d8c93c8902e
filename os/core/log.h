#pragma once

#include <string>
#include <string_view>
#include <vector>

// The platform log line: one line on standard error, prefixed with the local
// time to the millisecond, the program name, the process id and the thread
// id, e.g. "2012-03-04 05:06:07.089 vesperine[4242:4243] sp_proc3 finished".
// The text is the caller's own, unchanged; a newline is added unless it
// already ends with one.

namespace os {

// printf-style formatting of the caller's text ("%d %d", "failed to open %s").
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Logs `text` as it stands (no format processing, '%' is literal).
void logText(std::string_view text);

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
    friend void logText(std::string_view);
    void append(std::string_view text);
    std::vector<std::string> m_lines;
};

}
