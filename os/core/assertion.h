#pragma once

#include <string>
#include <vector>

// Assertions for broken preconditions. A failure names the expression, the
// function, the file and the line:
//   Assertion failed: (side == ZU_SIDE_RIGHT || side == ZU_SIDE_LEFT), function zuSetEye, file runtime/lib/eye.cpp,
//   line 42.
// By default the message goes to standard error and the process aborts.
// Tests can switch to logging and continuing, or to capturing the failures.
//
// OS_ASSERT is always compiled in (release builds too): the check is the
// contract, not a debugging aid.

#define OS_ASSERT(expression)                                                                                          \
    ((expression) ? static_cast<void>(0) : ::os::assertionFailed(#expression, __func__, __FILE__, __LINE__))

namespace os {

enum class AssertionMode {
    Abort,          // print the message and abort (default)
    LogAndContinue, // print the message and return to the caller
    Capture,        // record the failure silently (tests)
};

struct AssertionFailure {
    std::string expression;
    std::string function;
    std::string file;
    int line = 0;

    std::string message() const;
};

void assertionFailed(const char* expression, const char* function, const char* file, int line);

void setAssertionMode(AssertionMode mode);
AssertionMode assertionMode();

// Switches to Capture mode for its lifetime and collects the failures of
// every thread; restores the previous mode afterwards.
class AssertionCapture {
public:
    AssertionCapture();
    ~AssertionCapture();
    AssertionCapture(const AssertionCapture&) = delete;
    AssertionCapture& operator=(const AssertionCapture&) = delete;

    std::vector<AssertionFailure> failures() const;

private:
    AssertionMode m_previousMode;
    size_t m_firstIndex;
};

}
