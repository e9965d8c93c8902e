/*
 * Encodes bytes as base64 text, with "\r\n" after each full line of 72 characters and no zero at
 * the end. base64_encode_lines takes the size from base64_encoded_length, then has
 * base64_encode_group turn three bytes at a time into four characters.
 */
#include "clients/social/base64.h"

#include <algorithm>

namespace oauth {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t LineLength = 72;

}

void base64_encode_group(const uint8_t* group, size_t count, char* out)
{
    // Missing bytes stay zero in the 24 bits; `count` then decides where "=" stands.
    uint32_t bits = uint32_t(group[0]) << 16;
    if (count > 1)
        bits |= uint32_t(group[1]) << 8;
    if (count > 2)
        bits |= group[2];
    out[0] = Alphabet[bits >> 18];
    out[1] = Alphabet[(bits >> 12) & 63];
    out[2] = count > 1 ? Alphabet[(bits >> 6) & 63] : '=';
    out[3] = count > 2 ? Alphabet[bits & 63] : '=';
}

size_t base64_encoded_length(size_t length)
{
    // 55 bytes make 19 groups or 76 characters: one full line of 74 with its end, plus 4, is 78.
    size_t text = (length + 2) / 3 * 4;
    return text / LineLength * (LineLength + 2) + text % LineLength;
}

bool base64_encode_lines(const uint8_t* input, size_t length, char* output, size_t* outputLength)
{
    size_t needed = base64_encoded_length(length);
    // A short buffer fails before anything is written, and *outputLength keeps its value.
    if (*outputLength < needed)
        return false;
    *outputLength = needed;

    char* out = output;
    size_t column = 0;
    auto endGroup = [&] {
        // A line holds 18 groups exactly, so a group never straddles two.
        column += 4;
        if (column == LineLength) {
            *out++ = '\r';
            *out++ = '\n';
            column = 0;
        }
    };
    for (size_t i = 0; i < length; i += 3) {
        base64_encode_group(input + i, std::min<size_t>(3, length - i), out);
        out += 4;
        endGroup();
    }
    return true;
}

}
