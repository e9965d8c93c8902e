#pragma once

#include "clients/social/PvJsonBase.h"

#include "os/core/Value.h"

#include <optional>
#include <string>

// Writes os::Value trees as JSON text.
//
// Dictionaries, arrays, strings, numbers (integers, exact decimals, finite
// reals), booleans and null can be written; data and dates cannot (code 1),
// nor reals that are not finite, which have no JSON form. Strings are
// written as they are except the quote, the backslash and the control
// characters, which are escaped ("\n", "\u0001"); the slash and non-ASCII
// text stay unchanged.
//
// With humanReadable, every element and member starts a new line indented by
// two spaces per level and members read `"key" : value`; with sortKeys,
// members are written in byte order of their keys instead of the
// dictionary's own order.
class PvJsonWriter : public PvJsonBase {
public:
    bool humanReadable() const { return m_humanReadable; }
    void setHumanReadable(bool humanReadable) { m_humanReadable = humanReadable; }
    bool sortKeys() const { return m_sortKeys; }
    void setSortKeys(bool sortKeys) { m_sortKeys = sortKeys; }
    // With writesTextForms, data and dates are written as strings of their
    // text form (os::Value::description: "<01020304 05>",
    // "2001-01-01 00:00:00 +0000") instead of failing.
    bool writesTextForms() const { return m_writesTextForms; }
    void setWritesTextForms(bool writesTextForms) { m_writesTextForms = writesTextForms; }

    // The text of an array or a dictionary; nullopt for any other value (code
    // 4 "Not valid type for JSON") or one that cannot be written. On failure
    // the last error of the trace is stored in `*error` when given.
    std::optional<std::string> stringWithObject(const os::Value& value, os::Error* error = nullptr);

    // The text of any value that can be written, scalars included.
    std::optional<std::string> stringWithFragment(const os::Value& value);

private:
    bool appendValue(const os::Value& value, std::string& out);
    bool appendArray(const os::Array& array, std::string& out);
    bool appendDictionary(const os::Dictionary& dictionary, std::string& out);
    void appendIndentation(std::string& out) const;

    bool m_humanReadable = false;
    bool m_sortKeys = false;
    bool m_writesTextForms = false;
};

// Appends `text` as a quoted JSON string.
void appendJsonString(std::string_view text, std::string& out);
