#pragma once

#include "clients/social/PvJsonBase.h"

#include "os/core/Value.h"

#include <optional>
#include <string_view>

// A strict JSON reader with one leniency: the comma between the elements of
// an array or the members of an object may be left out ("[1 2]", "[1-2]").
//
// Values come out as os::Value: objects as dictionaries (a repeated key
// keeps the last value, in the place of the first), arrays, strings (UTF-8),
// numbers as exact decimals, booleans and null. No leading "+" or "0", no
// trailing commas, only the standard escapes, no raw control bytes in
// strings, no comments.
//
// Every failure returns nullopt and leaves the reason in errorTrace(); the
// input is never trusted to be well formed. One instance serves one run at a
// time; it can be reused.
class PvJsonParser : public PvJsonBase {
public:
    // The array or object that `text` holds. nullopt for no text (code 12),
    // malformed text, or a top-level value that is neither (code 4 "Valid
    // fragment, but not JSON"). On failure the last error of the trace is
    // stored in `*error` when `error` is given.
    std::optional<os::Value> objectWithString(std::optional<std::string_view> text, os::Error* error = nullptr);

    // Any value `text` holds, scalars included.
    std::optional<os::Value> fragmentWithString(std::optional<std::string_view> text);

private:
    bool scanValue(os::Value& out);
    bool scanNumber(os::Value& out);
    bool scanRestOfString(std::string& out);
    bool scanUnicodeEscape(std::string& out);
    bool scanHexQuad(uint32_t& out);
    bool scanRestOfArray(os::Value& out);
    bool scanRestOfObject(os::Value& out);
    bool scanLiteral(std::string_view rest, const char* error);
    void skipWhitespace();
    bool atEnd() const { return m_c == m_end; }

    // The cursor and the end of the input; valid during one run only.
    const char* m_c = nullptr;
    const char* m_end = nullptr;
};
