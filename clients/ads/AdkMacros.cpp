/*
 * Writes developer log lines, passing each to an optional checker first, and converts between JSON
 * text and dictionaries or arrays. The conversions share two helpers that use a new Adk_PvJSON per
 * call; the public functions add the handling of null and the check of the value's kind.
 */
#include "clients/ads/AdkMacros.h"

#include "clients/ads/Adk_PvJSON.h"

#include "os/core/log.h"

#include <atomic>

namespace {

std::atomic<AdkLogChecker*> logChecker = nullptr;

std::optional<std::string> jsonify(const os::Value& value)
{
    Adk_PvJSON writer;
    // A writer failure becomes empty text, which keeps it apart from the nullopt that callers get
    // for a null input.
    return writer.stringWithObject(value).value_or(std::string());
}

std::optional<os::Value> readJson(std::optional<std::string_view> text)
{
    if (!text)
        return std::nullopt;
    Adk_PvJSON reader;
    return reader.objectWithString(text);
}

}

void AdkMacros::pubLog(std::string_view text)
{
    // Loaded once, so the pointer tested is the one called even if another thread clears it in
    // between.
    if (AdkLogChecker* checker = logChecker.load())
        checker->message(std::string(text));
    os::logText(std::string(LogPrefix) + std::string(text));
}

void AdkMacros::setLogChecker(AdkLogChecker* checker)
{
    logChecker = checker;
}

std::optional<std::string> AdkMacros::jsonifyDictionary(const os::Dictionary* dictionary)
{
    if (!dictionary)
        return std::nullopt;
    return jsonify(*dictionary);
}

std::optional<std::string> AdkMacros::jsonifyArray(const os::Array* array)
{
    if (!array)
        return std::nullopt;
    return jsonify(*array);
}

std::string AdkMacros::scriptText(std::string json)
{
    static constexpr std::string_view Separators[] = {"\u2028", "\u2029"};
    static constexpr std::string_view Escapes[] = {"\\u2028", "\\u2029"};
    for (size_t i = 0; i < 2; ++i) {
        // Each three-byte UTF-8 separator becomes a six-character escape, and the search resumes
        // behind it.
        for (size_t at = json.find(Separators[i]); at != std::string::npos;
             at = json.find(Separators[i], at + Escapes[i].size()))
            json.replace(at, Separators[i].size(), Escapes[i]);
    }
    return json;
}

std::optional<os::Dictionary> AdkMacros::readJsonIntoDictionary(std::optional<std::string_view> text)
{
    std::optional<os::Value> value = readJson(text);
    // Valid JSON of another kind, such as "[1]" here, is refused like unreadable text.
    if (!value || !value->isDictionary())
        return std::nullopt;
    return std::move(value->asDictionary());
}

std::optional<os::Array> AdkMacros::readJsonIntoArray(std::optional<std::string_view> text)
{
    std::optional<os::Value> value = readJson(text);
    if (!value || !value->isArray())
        return std::nullopt;
    return std::move(value->asArray());
}
