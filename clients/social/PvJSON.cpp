/*
 * Puts one parser and one writer behind a single object and adds one-call conversions that log
 * their failures. The member functions pick the strict or the scalar-accepting operation and, on
 * failure, copy the trace of the part that failed into the facade. The free functions build a
 * fresh parser or writer, so no depth setting or trace carries over between calls.
 */
#include "clients/social/PvJSON.h"

#include "os/core/log.h"

PvJSON::PvJSON()
{
    setMaxDepth(DefaultMaxDepth);
}

void PvJSON::setMaxDepth(uint32_t maxDepth)
{
    // The base call keeps maxDepth() of this object in step with the limits of the two parts.
    PvJsonBase::setMaxDepth(maxDepth);
    m_parser.setMaxDepth(maxDepth);
    m_writer.setMaxDepth(maxDepth);
}

void PvJSON::takeTrace(const PvJsonBase& from, os::Error* error)
{
    // The whole trace is replaced, so errors of an earlier failure, even of the other part, are
    // gone.
    m_errorTrace = from.errorTrace();
    if (error && !m_errorTrace.empty())
        *error = m_errorTrace.back();
}

std::optional<os::Value> PvJSON::objectWithString(
    std::optional<std::string_view> text, bool allowScalar, os::Error* error)
{
    std::optional<os::Value> value = allowScalar ? m_parser.fragmentWithString(text) : m_parser.objectWithString(text);
    if (!value)
        takeTrace(m_parser, error);
    return value;
}

std::optional<std::string> PvJSON::stringWithObject(const os::Value& value, bool allowScalar, os::Error* error)
{
    std::optional<std::string> text =
        allowScalar ? m_writer.stringWithFragment(value) : m_writer.stringWithObject(value);
    if (!text)
        takeTrace(m_writer, error);
    return text;
}

namespace {

template<typename Result>
Result logFailure(Result result, const char* operation, const PvJsonBase& from)
{
    // A parsed JSON null is a present value, so it does not count as a failure here.
    if (!result)
        os::logText(std::string("-") + operation +
            " failed. Error trace is: " + PvJsonBase::traceDescription(from.errorTrace()));
    return result;
}

}

std::optional<std::string> JSONRepresentation(const os::Value& value)
{
    PvJsonWriter writer;
    return logFailure(writer.stringWithObject(value), "JSONRepresentation", writer);
}

std::optional<std::string> JSONFragment(const os::Value& value)
{
    PvJsonWriter writer;
    return logFailure(writer.stringWithFragment(value), "JSONFragment", writer);
}

std::optional<os::Value> JSONValue(std::string_view text)
{
    PvJsonParser parser;
    return logFailure(parser.objectWithString(text), "JSONValue", parser);
}

std::optional<os::Value> JSONFragmentValue(std::string_view text)
{
    PvJsonParser parser;
    return logFailure(parser.fragmentWithString(text), "JSONFragmentValue", parser);
}
