/*
 * Writes floats as short decimal text and digests text as hexadecimal, with no state kept between
 * calls.
 */
#include "clients/ads/AdkNumberUtilities.h"

#include "os/services/digest.h"

#include <cstdio>

std::string AdkNumberUtilities::stringWithFloat(float value)
{
    double widened = value;
    // The first call only measures; the second writes.
    int length = std::snprintf(nullptr, 0, "%f", widened);
    if (length <= 0)
        return {};
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", widened);

    // "100.000000" stops at the point and gives "100", so zeros before the point survive. "inf"
    // passes unchanged.
    size_t last = text.find_last_not_of('0');
    if (last == std::string::npos)
        return text;
    if (text[last] == '.')
        return text.substr(0, last);
    return text.substr(0, last + 1);
}

std::string AdkNumberUtilities::md5OfString(std::string_view text)
{
    std::string_view bytes = text.substr(0, text.find('\0'));
    os::Md5Digest digest = os::md5Digest(bytes);
    return os::lowercaseHex(digest);
}
