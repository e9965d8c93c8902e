/*
 * Splits form-encoded text at "&" and at the first "=" of each piece while it is still escaped,
 * and decodes names and values only afterwards, so an escaped separator stays part of the data.
 */
#include "tests/support/form_text.h"

#include "os/core/percent_escape.h"

#include <algorithm>

namespace test_support {

namespace {

std::string formDecode(std::string_view text)
{
    std::string plain(text);
    // Plus signs are replaced before unescaping: a "%2B" becomes a real plus in the next step and
    // must not turn into a space.
    std::replace(plain.begin(), plain.end(), '+', ' ');
    return os::removePercentEscapes(plain);
}

}

std::vector<std::pair<std::string, std::string>> formPairs(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!text.empty()) {
        size_t end = text.find('&');
        std::string_view piece = text.substr(0, end);
        if (!piece.empty()) {
            size_t equals = piece.find('=');
            std::string_view name = piece.substr(0, equals);
            std::string_view value = equals == std::string_view::npos ? "" : piece.substr(equals + 1);
            pairs.emplace_back(formDecode(name), formDecode(value));
        }
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return pairs;
}

}
