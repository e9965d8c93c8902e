#pragma once

#include <string>

namespace test_support {

// Whether all of `text` matches `pattern`, a POSIX extended regular
// expression (no \d or \S: [0-9], [^ ]). The C library's matcher keeps
// <regex>, one of the slowest headers to compile, out of the tests. A
// pattern that does not compile matches nothing.
bool matchesWhole(const std::string& text, const std::string& pattern);

}
