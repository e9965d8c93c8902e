#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Helpers for code that counts text in UTF-16 code units, as the platform's
// strings do (a character above U+FFFF counts two), while the text itself is
// kept in UTF-8. Invalid UTF-8 bytes are read as U+FFFD, one unit each.

namespace os {

// The number of UTF-16 units of `utf8`.
size_t utf16Length(std::string_view utf8);

// The text of the first `units` UTF-16 units. A cut that would split a
// surrogate pair leaves the whole character out, so the result is always
// valid text.
std::string utf16Prefix(std::string_view utf8, size_t units);

// The text of `count` units starting at unit `from`, with the same rule at
// both ends; empty when `from` is past the end.
std::string utf16Substring(std::string_view utf8, size_t from, size_t count);

std::u16string toUTF16(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string fromUTF16(std::u16string_view utf16);

// Appends the UTF-8 form of `codePoint` (surrogates and values above
// U+10FFFF become U+FFFD).
void appendUTF8(std::string& out, char32_t codePoint);

bool isValidUTF8(std::string_view text);

// Decodes the character at byte `i` of `utf8` and moves `i` past it. Invalid
// or truncated sequences, overlong forms and surrogates give U+FFFD and move
// one byte. Requires: i < utf8.size().
char32_t decodeUTF8(std::string_view utf8, size_t& i);

}
