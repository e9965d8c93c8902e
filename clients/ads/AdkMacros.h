#pragma once

#include "os/core/Value.h"

#include <optional>
#include <string>
#include <string_view>

// Receives every developer-log line before it is written (not owned).
class AdkLogChecker {
public:
    virtual ~AdkLogChecker() = default;
    virtual void message(const std::string& text) = 0;
};

// The ad client's developer log and JSON conveniences.
class AdkMacros {
public:
    static constexpr std::string_view LogPrefix = "<Provider> ";

    // Hands `text` to the log checker when one is set, then writes the log
    // line "<Provider> " + text.
    static void pubLog(std::string_view text);
    // Null clears it. The checker must outlive its registration.
    static void setLogChecker(AdkLogChecker* checker);

    // Nullopt for no value; the JSON text otherwise, empty when the writer
    // fails. Each call uses a fresh Adk_PvJSON.
    static std::optional<std::string> jsonifyDictionary(const os::Dictionary* dictionary);
    static std::optional<std::string> jsonifyArray(const os::Array* array);
    // `json` as a script's text: the line and paragraph separators (U+2028,
    // U+2029), which end a line in scripts of engines before ES2019 even
    // inside a string, written as their escapes.
    static std::string scriptText(std::string json);

    // The object (the array) `text` holds; nullopt for no text, text that
    // does not read, or a value of the other kind.
    static std::optional<os::Dictionary> readJsonIntoDictionary(std::optional<std::string_view> text);
    static std::optional<os::Array> readJsonIntoArray(std::optional<std::string_view> text);
};
