/*
 * Converts between bytes and Base64 text. Encoding takes three bytes at a time and leaves the
 * padding of a short last group to the shared group encoder; decoding collects 6 bits per
 * character and writes three bytes whenever four characters are complete, then deals with the
 * rest.
 */
#include "clients/social/microblog/base64_data.h"

#include "clients/social/base64.h"

namespace microblog {

namespace {

// The value of a Base64 character; -1 for any other byte.
int sextet(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}

std::string base64EncodingWithLineLength(std::span<const uint8_t> data, unsigned lineLength)
{
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4 + (lineLength ? data.size() / lineLength + 1 : 0));
    size_t column = 0;
    for (size_t i = 0; i < data.size(); i += 3) {
        char group[4];
        // The last group may have only one or two bytes, so the count is capped to keep the read
        // inside the data.
        oauth::base64_encode_group(data.data() + i, std::min<size_t>(3, data.size() - i), group);
        text.append(group, 4);
        column += 4;
        if (lineLength && column >= lineLength) {
            text += '\n';
            column = 0;
        }
    }
    return text;
}

os::Bytes dataWithBase64EncodedString(std::optional<std::string_view> text)
{
    os::Bytes data;
    if (!text)
        return data;
    // Enough for the complete groups plus the two bytes that a tail can add at most.
    data.reserve(text->size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int pending = 0;
    bool padded = false;
    for (char c : *text) {
        if (c == '=') {
            padded = true;
            break;
        }
        int value = sextet(c);
        if (value < 0)
            continue;
        bits = bits << 6 | uint32_t(value);
        if (++pending == 4) {
            data.push_back(uint8_t(bits >> 16));
            data.push_back(uint8_t(bits >> 8));
            data.push_back(uint8_t(bits));
            bits = 0;
            pending = 0;
        }
    }
    // Two pending characters make one byte, three make two. Before "=" a
    // single one makes a byte too, of its 6 bits and two zero bits.
    if (pending == 2 || (pending == 1 && padded)) {
        // Shifts the pending bits up to where a full group would have them, then takes the top
        // byte. "YQ" gives 24 and 16, so bits is 1552, and 1552 << 12 >> 16 is 97, "a".
        data.push_back(uint8_t(bits << (6 * (4 - pending)) >> 16));
    } else if (pending == 3) {
        // Three characters hold 18 bits: the top 8, then the next 8, with the last 2 dropped.
        data.push_back(uint8_t(bits >> 10));
        data.push_back(uint8_t(bits >> 2));
    }
    return data;
}

}
