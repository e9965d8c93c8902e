#pragma once

#include <string>
#include <string_view>

// Percent escaping of UTF-8 text: each byte to escape becomes "%" and two
// upper-case hexadecimal digits.

namespace os {

// The sets of characters left as they are; every other byte is escaped.
enum class EscapeSet {
    // RFC 2396 legal URL characters: letters, digits, the marks
    // - _ . ! ~ * ' ( ) and the reserved ; / ? : @ & = + $ , are kept;
    // "%", space, "#", non-ASCII and the rest are escaped.
    UrlLegal,
    // RFC 3986 unreserved only: letters, digits, - . _ ~.
    Unreserved,
    // As Unreserved, but a space becomes "+" (form values).
    UnreservedSpaceAsPlus,
    // UrlLegal minus ; / ? : @ & = $ + { } < > , : letters, digits and
    // - _ . ! ~ * ' ( ).
    UrlLegalWithoutDelimiters,
    // Everything kept except control bytes (below 0x20), "%" and bytes above
    // 0x7E; the space is kept.
    ControlAndNonAscii,
};

// The value of one hexadecimal digit (either case), or -1 for any other
// character.
int hexValue(char c);

// `text` with the bytes outside `set` escaped; unchanged when none needs it.
std::string addPercentEscapes(std::string_view text, EscapeSet set);

// Replaces every "%" followed by two hexadecimal digits (either case) by the
// byte they give. A "%" without two hexadecimal digits after it is left as
// it stands. "+" is not touched. The result holds the decoded bytes, which
// need not be valid UTF-8 (see isValidUTF8 in utf16.h).
std::string removePercentEscapes(std::string_view text);

}
