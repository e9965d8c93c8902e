#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The text encodings of OAuth 1.0 signing. Escapes are "%" and two
// upper-case hexadecimal digits of a UTF-8 byte.

namespace oauth {

// Escapes every byte but the letters, digits and - . _ ~ (RFC 3986
// unreserved), after first decoding the escapes `text` already holds: so a
// text encoded once before comes out encoded exactly once.
std::string URLEncodedString(std::string_view text);

// Escapes every byte but the unreserved ones, without decoding first.
std::string stringURLEncodedString(std::string_view text);

// Every escape replaced by the byte it stands for.
std::string URLDecodedString(std::string_view text);

// The text of `url` up to its first "?".
std::string URLStringWithoutQuery(std::string_view url);

// The pairs of a form text "a=1&b=2", split at "&" and then at the first "="
// and left as they stand. A pair without "=" has an empty value; empty
// pieces ("a=1&&b=2") are skipped.
std::vector<std::pair<std::string, std::string>> splitFormPairs(std::string_view text);

}
