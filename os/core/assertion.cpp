/*
 * Handles failed assertions according to a process-wide mode: print and abort, print and return,
 * or record in a shared list. A capture object switches the mode, remembers where the list ended
 * and reads from there on. The list is guarded by a mutex and the mode is atomic, so threads may
 * fail at the same time.
 */
#include "os/core/assertion.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace os {

namespace {

std::atomic<AssertionMode> s_mode{AssertionMode::Abort};
std::mutex s_mutex;
std::vector<AssertionFailure> s_captured;

}

std::string AssertionFailure::message() const
{
    return "Assertion failed: (" + expression + "), function " + function + ", file " + file + ", line " +
        std::to_string(line) + ".";
}

void assertionFailed(const char* expression, const char* function, const char* file, int line)
{
    AssertionFailure failure{expression, function, file, line};
    // Read once, so one failure is handled under a single mode even if another thread changes it
    // meanwhile.
    AssertionMode mode = s_mode.load();
    if (mode == AssertionMode::Capture) {
        std::lock_guard lock(s_mutex);
        s_captured.push_back(std::move(failure));
        return;
    }
    std::fprintf(stderr, "%s\n", failure.message().c_str());
    std::fflush(stderr);
    if (mode == AssertionMode::Abort)
        std::abort();
}

void setAssertionMode(AssertionMode mode)
{
    s_mode.store(mode);
}

AssertionMode assertionMode()
{
    return s_mode.load();
}

AssertionCapture::AssertionCapture()
    : m_previousMode(s_mode.exchange(AssertionMode::Capture))
{
    std::lock_guard lock(s_mutex);
    // With 2 failures already held by an outer capture, this one starts at index 2 and does not
    // report them.
    m_firstIndex = s_captured.size();
}

AssertionCapture::~AssertionCapture()
{
    std::lock_guard lock(s_mutex);
    // Drops what was recorded since construction and keeps an outer capture's earlier failures.
    // Nested captures must therefore end in reverse order.
    s_captured.resize(m_firstIndex);
    s_mode.store(m_previousMode);
}

std::vector<AssertionFailure> AssertionCapture::failures() const
{
    std::lock_guard lock(s_mutex);
    // Returns a copy made under the lock, which later failures cannot invalidate.
    return {s_captured.begin() + static_cast<std::ptrdiff_t>(m_firstIndex), s_captured.end()};
}

}
