#pragma once

#include "os/core/Date.h"
#include "os/core/Value.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The field writers of the analytics report: each appends one field to a
// byte buffer. Every number of more than one byte is big-endian.
class TallyProtocolData {
public:
    // 1 byte: 0 or 1.
    static void appendBoolean(bool value, os::Bytes& data);
    // 1 byte: the low 8 bits (-1 is 0xFF).
    static void appendByte(int32_t value, os::Bytes& data);
    // 2 bytes: the low 16 bits.
    static void appendUshort(uint32_t value, os::Bytes& data);
    static void appendInt(int32_t value, os::Bytes& data);
    static void appendLong(int64_t value, os::Bytes& data);
    // IEEE 754 single and double precision, most significant byte first.
    static void appendFloat(float value, os::Bytes& data);
    static void appendDouble(double value, os::Bytes& data);
    // 8 bytes: milliseconds since 1970 (toward zero); a missing date is 0.
    static void appendTimestamp(std::optional<os::Date> date, os::Bytes& data);
    // A 16-bit count of UTF-8 bytes, then the bytes, of the text cut to its
    // first 255 characters (UTF-16 units, never splitting a pair); a
    // missing text is the count 0.
    static void appendString(std::optional<std::string_view> text, os::Bytes& data);
    // A 16-bit byte count, then the bytes. Requires: at most 65535 bytes.
    static void appendShortData(std::span<const uint8_t> bytes, os::Bytes& data);
    // One byte holding the low 8 bits of the count, then the bytes.
    static void appendTinyData(std::span<const uint8_t> bytes, os::Bytes& data);

    // The text unchanged when it has at most 255 characters, else its first 255.
    static std::string limitStringLength(std::string_view text);

    // Milliseconds from `earlier` to `later` (negative when `later` comes
    // first), truncated toward zero; 0 when either date is missing. The
    // difference is taken to the microsecond first, the precision of the
    // dates themselves, so that 1.5 s is 1500 and not 1499.
    static int64_t timeIntervalFrom(std::optional<os::Date> earlier, std::optional<os::Date> later);
    // Milliseconds since 1970 of `date`, truncated toward zero.
    static int64_t millisecondsSince1970(os::Date date);
};
