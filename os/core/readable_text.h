#pragma once

#include <string>
#include <string_view>

// Text printed by the engine and the face runtime holds bytes of other
// encodings (Shift-JIS marks, "¥n" written for a line break); logs and
// terminals show it as UTF-8.

namespace os {

// `bytes` as valid UTF-8 that reads as the engine meant it: UTF-8 stays, the
// line-break spellings "¥n", "\x81\x5Fn" (Shift-JIS) and "\xB4n" become "\n",
// other Shift-JIS characters become their UTF-8 form, and any other byte
// that is not UTF-8 becomes "\xNN".
std::string readableText(std::string_view bytes);

} // namespace os
