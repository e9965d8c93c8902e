#pragma once

#include <cstdint>
#include <string_view>

// Numbers read from the text of an answer's element the lenient way the
// platform's strings read them: leading white space is skipped, a sign and
// the decimal digits after it are read up to the first other character, a
// text without digits gives 0, and a value beyond the type's range gives
// its largest or smallest value.

namespace microblog {

int32_t intValue(std::string_view text);
int64_t longLongValue(std::string_view text);

}
