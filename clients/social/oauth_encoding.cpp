/*
 * Thin wrappers around the percent-escape helpers, plus two splitters that cut a URL or form text
 * at its separators and leave the escapes in the pieces untouched.
 */
#include "clients/social/oauth_encoding.h"

#include "os/core/percent_escape.h"

namespace oauth {

std::string URLEncodedString(std::string_view text)
{
    return os::addPercentEscapes(os::removePercentEscapes(text), os::EscapeSet::Unreserved);
}

std::string stringURLEncodedString(std::string_view text)
{
    return os::addPercentEscapes(text, os::EscapeSet::Unreserved);
}

std::string URLDecodedString(std::string_view text)
{
    return os::removePercentEscapes(text);
}

std::string URLStringWithoutQuery(std::string_view url)
{
    // Without a "?" find gives npos, and substr then keeps the whole url.
    return std::string(url.substr(0, url.find('?')));
}

std::vector<std::pair<std::string, std::string>> splitFormPairs(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!text.empty()) {
        size_t end = text.find('&');
        std::string_view pair = text.substr(0, end);
        // The last piece has no "&" behind it, so the rest must be set to empty here: npos + 1
        // wraps to 0 and would hand the same text back on each turn.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (pair.empty())
            continue;
        size_t equals = pair.find('=');
        if (equals == std::string_view::npos)
            pairs.emplace_back(std::string(pair), std::string());
        else
            pairs.emplace_back(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    }
    return pairs;
}

}
