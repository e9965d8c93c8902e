// Any body with any content type (the text before the first line feed is
// the type, the rest the body) goes through the fetcher's debug-log
// formatting: no crash, text within a fixed multiple of the body, and the
// value of a JSON answer's "access_token" or "refresh_token" never in it.
#include "clients/fetch/HtkHTTPFetcher.h"
#include "clients/social/PvJsonWriter.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>

using fuzz::check;

namespace {

bool isTokenKey(std::string_view key)
{
    return key == "access_token" || key == "refresh_token";
}

// Moves the string values of token members out of `value` (at any depth),
// removing the members.
void takeTokens(os::Value& value, std::vector<std::string>& tokens)
{
    if (value.isArray()) {
        for (auto& element : value.asArray())
            takeTokens(element, tokens);
        return;
    }
    if (!value.isDictionary())
        return;
    os::Dictionary kept;
    for (auto& [key, member] : value.asDictionary()) {
        if (isTokenKey(key)) {
            if (member.isString())
                tokens.push_back(member.asString());
            continue;
        }
        takeTokens(member, tokens);
        kept.set(key, member);
    }
    value = std::move(kept);
}

// A token the output must not hold: long enough, one word, and neither in
// the rest of the answer nor in the words the cut itself writes.
bool isDistinctive(const std::string& token, const std::string& rest)
{
    if (token.size() < 8)
        return false;
    bool oneWord = std::all_of(
        token.begin(), token.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '.'; });
    std::string_view written = "access_token refresh_token _snip_ JSON bytes";
    return oneWord && rest.find(token) == std::string::npos && written.find(token) == std::string_view::npos;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input = fuzz::text(data, size);
    size_t newline = input.find('\n');
    std::string type(newline == std::string_view::npos ? std::string_view() : input.substr(0, newline));
    std::string_view bodyText = newline == std::string_view::npos ? input : input.substr(newline + 1);
    std::span<const uint8_t> body(reinterpret_cast<const uint8_t*>(bodyText.data()), bodyText.size());

    auto formatted = HtkHTTPFetcher::formattedStringFromData(body, type);
    auto streamed = HtkHTTPFetcher::stringFromStreamData(body, type);
    size_t bound = 24 * body.size() + 64;
    check(!formatted || formatted->size() <= bound, "formatted text out of proportion to the body");
    check(!streamed || streamed->size() <= bound, "stream text out of proportion to the body");
    check(streamed.has_value() == !body.empty(), "a body without text, or text without a body");

    if (!type.starts_with("application/json") || body.size() <= 5)
        return 0;
    auto parsed = HtkHTTPFetcher::JSONObjectWithData(body);
    if (!parsed)
        return 0;
    std::vector<std::string> tokens;
    takeTokens(*parsed, tokens);
    PvJsonWriter writer;
    writer.setHumanReadable(true);
    std::string rest = writer.stringWithObject(*parsed).value_or(std::string());
    for (const auto& token : tokens) {
        if (!isDistinctive(token, rest))
            continue;
        check(formatted && formatted->find(token) == std::string::npos, "a token in the formatted answer");
        check(streamed && streamed->find(token) == std::string::npos, "a token in the stream text");
    }
    return 0;
}
