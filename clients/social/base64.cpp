#include "clients/social/base64.h"

namespace oauth {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t LineLength = 72;

}

size_t base64_encoded_length(size_t length)
{
    size_t text = (length + 2) / 3 * 4;
    return text / LineLength * (LineLength + 2) + text % LineLength;
}

bool base64_encode_lines(const uint8_t* input, size_t length, char* output, size_t* outputLength)
{
    size_t needed = base64_encoded_length(length);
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
    size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t group = uint32_t(input[i]) << 16 | uint32_t(input[i + 1]) << 8 | input[i + 2];
        out[0] = Alphabet[group >> 18];
        out[1] = Alphabet[(group >> 12) & 63];
        out[2] = Alphabet[(group >> 6) & 63];
        out[3] = Alphabet[group & 63];
        out += 4;
        endGroup();
    }
    if (size_t rest = length - i) {
        uint32_t group = uint32_t(input[i]) << 16 | (rest == 2 ? uint32_t(input[i + 1]) << 8 : 0);
        out[0] = Alphabet[group >> 18];
        out[1] = Alphabet[(group >> 12) & 63];
        out[2] = rest == 2 ? Alphabet[(group >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
        endGroup();
    }
    return true;
}

}
