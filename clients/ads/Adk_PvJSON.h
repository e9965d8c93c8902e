#pragma once

#include "clients/social/PvJSON.h"

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <optional>
#include <string>
#include <string_view>

// The ad client's JSON reader and writer: the social client's parser and
// writer (same grammar, codes and messages), with two differences. Errors
// come in the ad client's JSON domain (the underlying errors too), and the
// writer writes data and dates as strings of their text form. Reals that
// are not finite still fail with code 1. One instance serves one call at a
// time; the nesting limit starts at 512.
class Adk_PvJSON {
public:
    static constexpr std::string_view ErrorDomain = "org.vesperine.ads.json";

    Adk_PvJSON();

    bool humanReadable() const { return m_json.humanReadable(); }
    void setHumanReadable(bool humanReadable) { m_json.setHumanReadable(humanReadable); }
    bool sortKeys() const { return m_json.sortKeys(); }
    void setSortKeys(bool sortKeys) { m_json.setSortKeys(sortKeys); }
    uint32_t maxDepth() const { return m_json.maxDepth(); }
    void setMaxDepth(uint32_t maxDepth) { m_json.setMaxDepth(maxDepth); }

    // The array or object `text` holds (any value with the fragment form).
    // Nullopt on failure, with the error in `*error` when given.
    std::optional<os::Value> objectWithString(std::optional<std::string_view> text, os::Error* error = nullptr);
    std::optional<os::Value> fragmentWithString(std::optional<std::string_view> text, os::Error* error = nullptr);

    // The JSON text of an array or a dictionary (any value with the fragment
    // form). Nullopt on failure, with the error in `*error` when given.
    std::optional<std::string> stringWithObject(const os::Value& value, os::Error* error = nullptr);
    std::optional<std::string> stringWithFragment(const os::Value& value, os::Error* error = nullptr);

private:
    PvJSON m_json;
};
