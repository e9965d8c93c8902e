#pragma once

#include "os/core/Error.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Error domain of the JSON parser and writer.
inline constexpr std::string_view PvJsonErrorDomain = "org.vesperine.json";

// Error codes of the JSON parser and writer.
enum PvJsonErrorCode : int64_t {
    PvJsonErrorUnsupportedType = 1,  // writer: value, key or member it cannot write
    PvJsonErrorBadNumber = 2,        // parser: malformed number
    PvJsonErrorExpected = 3,         // parser: unexpected character where a value, key or ':' belongs
    PvJsonErrorNotJson = 4,          // top level is not an array or an object
    PvJsonErrorControlCharacter = 5, // parser: raw control byte in a string
    PvJsonErrorBrokenUnicode = 6,    // parser: bad \u escape or surrogate pair
    PvJsonErrorNestedTooDeep = 7,    // both: deeper than maxDepth
    PvJsonErrorIllegalEscape = 8,    // parser: unknown escape
    PvJsonErrorTrailingComma = 9,    // parser: comma before ']' or '}'
    PvJsonErrorGarbage = 10,         // parser: text after the value
    PvJsonErrorEndOfInput = 11,      // parser: input ends inside a value
    PvJsonErrorNoInput = 12,         // parser: no text at all
};

// What the parser and the writer share: the nesting limit and the error
// trace of the last run.
//
// Every failure appends an error to the trace; each error but the first has
// the one before it as its underlying error, so the last error of a trace
// names the outermost failing step and leads back to the first.
class PvJsonBase {
public:
    static constexpr uint32_t DefaultMaxDepth = 512;
    // Containers nest at most this deep whatever maxDepth says (0 included):
    // the values built are freed recursively, so an unlimited depth would let
    // hostile input overflow the stack.
    static constexpr uint32_t SafetyDepthLimit = 1024;

    PvJsonBase() = default;
    virtual ~PvJsonBase() = default;

    uint32_t maxDepth() const { return m_maxDepth; }
    // 0 switches the caller's limit off (SafetyDepthLimit still holds).
    virtual void setMaxDepth(uint32_t maxDepth) { m_maxDepth = maxDepth; }

    // The errors of the current or last run, oldest first; empty when it
    // succeeded.
    const std::vector<os::Error>& errorTrace() const { return m_errorTrace; }
    void clearErrorTrace() { m_errorTrace.clear(); }
    void addErrorWithCode(int64_t code, std::string description);

    // "(first error description, second error description)" for log lines.
    static std::string traceDescription(const std::vector<os::Error>& trace);

protected:
    // Enters one more level of nesting; false (and "Nested too deep" in the
    // trace) when that passes the limit. The depth grows in any case.
    bool enterContainer();
    void leaveContainer() { --m_depth; }

    std::vector<os::Error> m_errorTrace;
    uint32_t m_depth = 0;

private:
    uint32_t m_maxDepth = DefaultMaxDepth;
};
