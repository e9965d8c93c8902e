/*
 * Passes each read and write on to the shared JSON implementation and, when one fails, gives the
 * caller a copy of the error under the ad domain. Every call collects the error in a local first,
 * so the caller's pointer may be null and is written only on failure.
 */
#include "clients/ads/Adk_PvJSON.h"

namespace {

// `error` and its underlying chain, moved into the ad client's JSON domain.
os::Error inAdDomain(const os::Error& error)
{
    std::shared_ptr<const os::Error> underlying;
    // The links are pointers to const, so the chain is rebuilt from its far end instead of being
    // changed in place.
    if (error.underlying)
        underlying = std::make_shared<const os::Error>(inAdDomain(*error.underlying));
    return os::Error(std::string(Adk_PvJSON::ErrorDomain), error.code, error.userInfo, std::move(underlying));
}

template<typename Result>
Result withAdError(Result result, const os::Error& error, os::Error* out)
{
    // On success `*out` keeps its old content: callers must test the result, not the error.
    if (!result && out)
        *out = inAdDomain(error);
    return result;
}

}

Adk_PvJSON::Adk_PvJSON()
{
    m_json.setWritesTextForms(true);
}

std::optional<os::Value> Adk_PvJSON::objectWithString(std::optional<std::string_view> text, os::Error* error)
{
    os::Error failure;
    // `failure` goes by reference and is read only inside withAdError, after the parse has filled
    // it, whatever order the arguments are evaluated in.
    return withAdError(m_json.objectWithString(text, &failure), failure, error);
}

std::optional<os::Value> Adk_PvJSON::fragmentWithString(std::optional<std::string_view> text, os::Error* error)
{
    os::Error failure;
    return withAdError(m_json.fragmentWithString(text, &failure), failure, error);
}

std::optional<std::string> Adk_PvJSON::stringWithObject(const os::Value& value, os::Error* error)
{
    os::Error failure;
    return withAdError(m_json.stringWithObject(value, &failure), failure, error);
}

std::optional<std::string> Adk_PvJSON::stringWithFragment(const os::Value& value, os::Error* error)
{
    os::Error failure;
    return withAdError(m_json.stringWithFragment(value, &failure), failure, error);
}
