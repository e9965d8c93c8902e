/*
 * Replaces secret values by the snip mark, with one function for each format a log may hold. The
 * two JSON functions share one list of key names: one scans raw text, the other walks a parsed
 * value and changes it in place. The cookie functions share one pair cutter, which gets just the
 * first pair of a Set-Cookie value. Nothing is kept between calls.
 */
#include "clients/fetch/htk_log_snip.h"

#include "os/core/secret_text.h"
#include "os/core/utf16.h"
#include "os/net/HttpHeaderFields.h"

#include <array>

namespace {

constexpr std::string_view Snip = os::SecretMarker;

constexpr std::array<std::string_view, 4> JsonTokenKeys = {
    "access_token", "refresh_token", "id_token", "oauth_token_secret"};
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && os::equalsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// Replaces [from, to) of `text` by the snip mark.
void snipRange(std::string& text, size_t from, size_t to)
{
    text.replace(from, to - from, Snip);
}

}

std::string htkSnipFormSecrets(std::string_view text)
{
    return os::textWithFormSecretsCut(text);
}

std::string htkSnipQuotedJsonTokens(std::string_view text)
{
    std::string result(text);
    for (auto key : JsonTokenKeys) {
        std::string quoted = "\"" + std::string(key) + "\"";
        size_t search = 0;
        while ((search = result.find(quoted, search)) != std::string::npos) {
            size_t position = result.find_first_not_of(" \t\r\n", search + quoted.size());
            search += quoted.size();
            // The key's text without a colon after it is not a member name. The search already
            // stands past it, so the loop moves on.
            if (position == std::string::npos || result[position] != ':')
                continue;
            position = result.find_first_not_of(" \t\r\n", position + 1);
            if (position == std::string::npos || result[position] != '"')
                continue;
            // The string runs to the next quote that no backslash escapes.
            size_t end = position + 1;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // value. This can step past the end of the text, hence the min below; an unterminated
            // value is cut to the end.
            while (end < result.size() && result[end] != '"')
                end += result[end] == '\\' ? 2 : 1;
            snipRange(result, position + 1, std::min(end, result.size()));
            // Counted from the mark and not from `end`, which refers to the text before its length
            // changed.
            search = position + 1 + Snip.size();
        }
    }
    return result;
}

void htkSnipJsonTokens(os::Value& value)
{
    if (value.isArray()) {
        for (auto& element : value.asArray())
            htkSnipJsonTokens(element);
        return;
    }
    if (!value.isDictionary())
        return;
    for (auto& [key, member] : value.asDictionary()) {
        bool secret = false;
        for (auto token : JsonTokenKeys)
            secret = secret || key == token;
        // A secret member is replaced whole whatever its type, so an object or array under such a
        // key is not searched further.
        if (secret)
            member = std::string(Snip);
        else
            htkSnipJsonTokens(member);
    }
}

std::string htkSnipAuthorization(std::string_view value)
{
    // Schemes whose credential follows a name keep the name.
    for (std::string_view named : {"ProviderLogin auth=", "AuthSub token="}) {
        // The general rule below would cut at the space and lose the name: "AuthSub token=abc"
        // becomes "AuthSub token=_snip_".
        if (startsWithIgnoringCase(value, named))
            return std::string(value.substr(0, named.size())) + std::string(Snip);
    }
    // Any other scheme (Bearer, OAuth, Basic, Token, Digest, MAC, in any
    // case) keeps its name alone; a bare credential goes whole.
    size_t space = value.find(' ');
    if (space == std::string_view::npos)
        return value.empty() ? std::string() : std::string(Snip);
    return std::string(value.substr(0, space + 1)) + std::string(Snip);
}

std::string htkSnipCookieValues(std::string_view value)
{
    std::string result;
    size_t position = 0;
    while (position <= value.size()) {
        size_t end = value.find(';', position);
        std::string_view pair =
            value.substr(position, end == std::string_view::npos ? std::string_view::npos : end - position);
        size_t equals = pair.find('=');
        // The space after a semicolon belongs to the next pair's name part, so the spacing
        // survives.
        result.append(equals == std::string_view::npos ? pair : pair.substr(0, equals + 1));
        if (equals != std::string_view::npos)
            result.append(Snip);
        if (end == std::string_view::npos)
            break;
        result.push_back(';');
        position = end + 1;
    }
    return result;
}

std::string htkSnipSetCookieValue(std::string_view value)
{
    size_t end = value.find(';');
    std::string_view pair = value.substr(0, end);
    // The rest keeps its leading semicolon, and stays out of the cutter so that attributes such as
    // Path remain readable.
    std::string rest(end == std::string_view::npos ? std::string_view() : value.substr(end));
    return htkSnipCookieValues(pair) + rest;
}
