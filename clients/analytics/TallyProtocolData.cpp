/*
 * Turns single values into the bytes of the report, appending to a buffer the caller owns.
 * Integers, the bit patterns of floating-point numbers, dates and length counts all end in one
 * big-endian writer, so byte order is decided in one place. Dates and intervals share one rounding
 * step before they are cut to milliseconds.
 */
#include "clients/analytics/TallyProtocolData.h"

#include "os/core/assertion.h"
#include "os/core/utf16.h"

#include <bit>
#include <cmath>

namespace {

constexpr size_t MaximumStringCharacters = 255;

// Goes from the top byte down: for 16 bits the shifts are 8 and 0, so 0x0203 gives 02 03. The
// shift is a signed int because the loop ends when it drops to -8.
template<typename Unsigned>
void appendBigEndian(Unsigned value, os::Bytes& data)
{
    for (int shift = (sizeof(Unsigned) - 1) * 8; shift >= 0; shift -= 8)
        data.push_back(static_cast<uint8_t>(value >> shift));
}

// Whole microseconds of a number of seconds.
int64_t microseconds(double seconds)
{
    // Rounding to the nearest microsecond absorbs floating-point error: a difference of 0.29999999
    // s becomes 300000, not 299999.
    return std::llround(seconds * 1e6);
}

}

void TallyProtocolData::appendBoolean(bool value, os::Bytes& data)
{
    data.push_back(value ? 1 : 0);
}

void TallyProtocolData::appendByte(int32_t value, os::Bytes& data)
{
    data.push_back(static_cast<uint8_t>(value));
}

void TallyProtocolData::appendUshort(uint32_t value, os::Bytes& data)
{
    appendBigEndian(static_cast<uint16_t>(value), data);
}

void TallyProtocolData::appendInt(int32_t value, os::Bytes& data)
{
    // The unsigned cast keeps the two's complement bits, so -2 is written as ff ff ff fe.
    appendBigEndian(static_cast<uint32_t>(value), data);
}

void TallyProtocolData::appendLong(int64_t value, os::Bytes& data)
{
    appendBigEndian(static_cast<uint64_t>(value), data);
}

void TallyProtocolData::appendFloat(float value, os::Bytes& data)
{
    appendBigEndian(std::bit_cast<uint32_t>(value), data);
}

void TallyProtocolData::appendDouble(double value, os::Bytes& data)
{
    appendBigEndian(std::bit_cast<uint64_t>(value), data);
}

void TallyProtocolData::appendTimestamp(std::optional<os::Date> date, os::Bytes& data)
{
    appendLong(date ? millisecondsSince1970(*date) : 0, data);
}

void TallyProtocolData::appendString(std::optional<std::string_view> text, os::Bytes& data)
{
    // Missing and empty text give the same two zero bytes; a reader cannot tell them apart.
    if (!text) {
        appendUshort(0, data);
        return;
    }
    // The cut comes before the count, so the count matches the bytes that follow.
    std::string limited = limitStringLength(*text);
    // 255 units of at most three bytes each: the count always fits.
    appendUshort(static_cast<uint32_t>(limited.size()), data);
    data.insert(data.end(), limited.begin(), limited.end());
}

void TallyProtocolData::appendShortData(std::span<const uint8_t> bytes, os::Bytes& data)
{
    // A longer run would get a count cut to 16 bits, and a reader would lose its place in all that
    // follows.
    OS_ASSERT(bytes.size() <= 0xFFFF);
    appendUshort(static_cast<uint32_t>(bytes.size()), data);
    data.insert(data.end(), bytes.begin(), bytes.end());
}

void TallyProtocolData::appendTinyData(std::span<const uint8_t> bytes, os::Bytes& data)
{
    appendByte(static_cast<int32_t>(bytes.size()), data);
    data.insert(data.end(), bytes.begin(), bytes.end());
}

std::string TallyProtocolData::limitStringLength(std::string_view text)
{
    // Every UTF-16 unit takes at least one byte: a text this short is within the limit.
    if (text.size() <= MaximumStringCharacters)
        return std::string(text);
    return os::utf16Prefix(text, MaximumStringCharacters);
}

int64_t TallyProtocolData::timeIntervalFrom(std::optional<os::Date> earlier, std::optional<os::Date> later)
{
    if (!earlier || !later)
        return 0;
    // Integer division drops the rest toward zero: 4.9999 s is 4999900 microseconds and gives
    // 4999, while -0.0005 s is -500 and gives 0.
    return microseconds(later->timeIntervalSince(*earlier)) / 1000;
}

int64_t TallyProtocolData::millisecondsSince1970(os::Date date)
{
    return microseconds(date.unixTime()) / 1000;
}
