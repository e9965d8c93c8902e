#pragma once

#include "clients/social/PvJsonParser.h"
#include "clients/social/PvJsonWriter.h"

// One parser and one writer behind one object, with error-slot variants of
// their operations. errorTrace() is the trace of the most recent failed call
// (a successful call leaves it as it was).
class PvJSON : public PvJsonBase {
public:
    PvJSON();

    // Sets the limit of the parser and of the writer.
    void setMaxDepth(uint32_t maxDepth) override;

    bool humanReadable() const { return m_writer.humanReadable(); }
    void setHumanReadable(bool humanReadable) { m_writer.setHumanReadable(humanReadable); }
    bool sortKeys() const { return m_writer.sortKeys(); }
    void setSortKeys(bool sortKeys) { m_writer.setSortKeys(sortKeys); }
    bool writesTextForms() const { return m_writer.writesTextForms(); }
    void setWritesTextForms(bool writesTextForms) { m_writer.setWritesTextForms(writesTextForms); }

    // The parsed value: only an array or an object unless `allowScalar`.
    // On failure: nullopt, the parser's trace becomes this object's trace,
    // and its last error goes to `*error` when given.
    std::optional<os::Value> objectWithString(
        std::optional<std::string_view> text, bool allowScalar, os::Error* error = nullptr);
    std::optional<os::Value> objectWithString(std::optional<std::string_view> text, os::Error* error = nullptr)
    {
        return objectWithString(text, false, error);
    }
    std::optional<os::Value> fragmentWithString(std::optional<std::string_view> text, os::Error* error = nullptr)
    {
        return objectWithString(text, true, error);
    }

    // The written text: only of an array or a dictionary unless
    // `allowScalar`; failures as above.
    std::optional<std::string> stringWithObject(const os::Value& value, bool allowScalar, os::Error* error = nullptr);
    std::optional<std::string> stringWithObject(const os::Value& value, os::Error* error = nullptr)
    {
        return stringWithObject(value, false, error);
    }
    std::optional<std::string> stringWithFragment(const os::Value& value, os::Error* error = nullptr)
    {
        return stringWithObject(value, true, error);
    }

private:
    void takeTrace(const PvJsonBase& from, os::Error* error);

    PvJsonParser m_parser;
    PvJsonWriter m_writer;
};

// One-call conversions, each with a fresh parser or writer. On failure they
// return nullopt and write the log line
// "-<operation> failed. Error trace is: <trace>".

// The JSON text of an array or a dictionary.
std::optional<std::string> JSONRepresentation(const os::Value& value);
// The JSON text of any value that can be written.
std::optional<std::string> JSONFragment(const os::Value& value);
// The array or object that `text` holds.
std::optional<os::Value> JSONValue(std::string_view text);
// Any value `text` holds.
std::optional<os::Value> JSONFragmentValue(std::string_view text);
