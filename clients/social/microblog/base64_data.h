#pragma once

#include "os/core/Value.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

// Base64 (RFC 4648, standard alphabet and padding) for the microblog
// client: the Basic authorisation header and the share screen's picture
// upload.

namespace microblog {

// The Base64 text of `data`. With a non-zero `lineLength`, "\n" follows each
// group of four characters that brings the line to `lineLength` or more (so
// lines are the next multiple of 4 long, and a break can end the text); 0
// means no line breaks. Empty data gives "".
std::string base64EncodingWithLineLength(std::span<const uint8_t> data, unsigned lineLength);

// The bytes of a Base64 text. Characters outside the alphabet (white space,
// line breaks, anything else) are skipped; the first "=" ends the text, and
// one or two characters pending before it give one byte, three give two. A
// text that ends without padding keeps its tail too: two or three
// characters give their one or two bytes (a single one holds no whole
// byte). No text gives no bytes.
os::Bytes dataWithBase64EncodedString(std::optional<std::string_view> text);

}
