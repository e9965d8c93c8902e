#pragma once

#include <string>
#include <string_view>

// Text conversions of numbers for ad requests and the ad-response cache.
class AdkNumberUtilities {
public:
    // `value` widened to double and written with "%f", then without its
    // trailing zeros, and without the point when nothing follows it:
    // 2.0 gives "2", -0.25 "-0.25", 1.0000001 "1" (six decimals first).
    static std::string stringWithFloat(float value);

    // The MD5 digest of `text`'s bytes up to its first zero byte, as 32
    // lower-case hexadecimal digits.
    static std::string md5OfString(std::string_view text);
};
