/*
 * Anchors the pattern at both ends before matching.
 */
#include "tests/support/whole_match.h"

#include <regex.h>

namespace test_support {

bool matchesWhole(const std::string& text, const std::string& pattern)
{
    regex_t compiled;
    // The parentheses keep alternatives inside the anchors: "a|b" becomes "^(a|b)$".
    if (regcomp(&compiled, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0)
        return false;
    const bool matched = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
    return matched;
}

}
