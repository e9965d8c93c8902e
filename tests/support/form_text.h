#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test_support {

// The name/value pairs of form-encoded text ("a=1&b=x%20y"), in order,
// decoded as a server decodes a form ("+" is a space); a piece without "="
// is a name with the empty value, empty pieces are skipped.
std::vector<std::pair<std::string, std::string>> formPairs(std::string_view text);

}
