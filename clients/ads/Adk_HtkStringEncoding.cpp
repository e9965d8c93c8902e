/*
 * Converts bytes to text and back by moving bits through a small integer buffer, `shift` bits for
 * each character. The constructor builds a reverse table from the alphabet, and synonyms, ignored
 * characters and padding are then entered in that same table, so decoding needs one lookup per
 * character. Encoding reads the alphabet directly and is not affected by synonyms. The factories
 * set up an object fully before handing it out; the order matters there, because synonyms take
 * their values from entries already in the table.
 */
#include "clients/ads/Adk_HtkStringEncoding.h"

#include "os/core/assertion.h"
#include "os/core/string_format.h"
#include "os/core/utf16.h"

#include <numeric>

namespace {

// A character's position is its value: "A" is 0, "2" is 26 and "7" is 31.
constexpr std::string_view Base32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view Base32HexAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUV";
constexpr std::string_view CrockfordAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Each group starts with a character of the alphabet, whose value the rest take: "0" gives 0 to
// "o" and "O". "U" is in neither string, so decoding refuses it.
constexpr std::string_view CrockfordSynonyms = "0oO1iIlLAaBbCcDdEeFfGgHhJjKkMmNnPpQqRrSsTtVvWwXxYyZz";
constexpr std::string_view Base64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view Base64WebsafeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

bool isAscii(char c)
{
    return static_cast<unsigned char>(c) < 128;
}

// log2 of the length when it is a power of two from 2 to 128; 0 otherwise.
int bitsForLength(size_t length)
{
    // Stops at 7 because there are only 128 ASCII characters. A length of 64 gives 6; a length of
    // 1 gives 0, as one character can carry no bits.
    for (int shift = 1; shift <= 7; ++shift) {
        if (length == (size_t(1) << shift))
            return shift;
    }
    return 0;
}

}

// Requires a shift from 1 to 7, as zero would divide by zero. The padding length is the number of
// characters that fill whole bytes: lcm(8, 5) / 5 = 8 for base 32, and lcm(8, 6) / 6 = 4 for base
// 64.
Adk_HtkStringEncoding::Adk_HtkStringEncoding(std::string alphabet, int shift)
    : m_alphabet(std::move(alphabet))
    , m_shift(shift)
    , m_mask((1u << shift) - 1)
    , m_padLen(std::lcm(8, shift) / shift)
{
    m_reverse.fill(Invalid);
    for (size_t i = 0; i < m_alphabet.size(); ++i)
        m_reverse[static_cast<unsigned char>(m_alphabet[i])] = static_cast<int32_t>(i);
}

std::optional<Adk_HtkStringEncoding> Adk_HtkStringEncoding::stringEncodingWithString(std::string_view alphabet)
{
    int shift = bitsForLength(alphabet.size());
    if (shift == 0)
        return std::nullopt;
    std::array<bool, 128> seen{};
    for (char c : alphabet) {
        // The ASCII test comes first because it keeps the index inside the 128 entries. A repeated
        // character is refused since one table entry cannot hold two values.
        if (!isAscii(c) || seen[static_cast<unsigned char>(c)])
            return std::nullopt;
        seen[static_cast<unsigned char>(c)] = true;
    }
    return Adk_HtkStringEncoding(std::string(alphabet), shift);
}

// Does not check the alphabet, unlike stringEncodingWithString, so it is only for constants known
// to be valid.
Adk_HtkStringEncoding Adk_HtkStringEncoding::prepared(std::string_view alphabet)
{
    return Adk_HtkStringEncoding(std::string(alphabet), bitsForLength(alphabet.size()));
}

Adk_HtkStringEncoding Adk_HtkStringEncoding::preparedWithPadding(std::string_view alphabet)
{
    Adk_HtkStringEncoding encoding = prepared(alphabet);
    encoding.setPaddingChar('=');
    encoding.setDoPad(true);
    return encoding;
}

Adk_HtkStringEncoding Adk_HtkStringEncoding::binaryStringEncoding()
{
    return prepared("01");
}

Adk_HtkStringEncoding Adk_HtkStringEncoding::hexStringEncoding()
{
    Adk_HtkStringEncoding encoding = prepared("0123456789ABCDEF");
    encoding.addDecodeSynonyms("AaBbCcDdEeFf");
    return encoding;
}

Adk_HtkStringEncoding Adk_HtkStringEncoding::rfc4648Base32StringEncoding()
{
    return preparedWithPadding(Base32Alphabet);
}

Adk_HtkStringEncoding Adk_HtkStringEncoding::rfc4648Base32HexStringEncoding()
{
    return preparedWithPadding(Base32HexAlphabet);
}

Adk_HtkStringEncoding Adk_HtkStringEncoding::crockfordBase32StringEncoding()
{
    Adk_HtkStringEncoding encoding = prepared(CrockfordAlphabet);
    encoding.addDecodeSynonyms(CrockfordSynonyms);
    return encoding;
}

Adk_HtkStringEncoding Adk_HtkStringEncoding::rfc4648Base64StringEncoding()
{
    return preparedWithPadding(Base64Alphabet);
}

Adk_HtkStringEncoding Adk_HtkStringEncoding::rfc4648Base64WebsafeStringEncoding()
{
    return preparedWithPadding(Base64WebsafeAlphabet);
}

void Adk_HtkStringEncoding::addDecodeSynonyms(std::string_view synonyms)
{
    // Synonyms that come before any mapped character take Invalid and so stay unmapped.
    int32_t last = Invalid;
    for (char c : synonyms) {
        if (!isAscii(c))
            continue;
        int32_t& entry = m_reverse[static_cast<unsigned char>(c)];
        if (entry == Invalid)
            entry = last;
        else
            last = entry;
    }
}

void Adk_HtkStringEncoding::ignoreCharacters(std::string_view characters)
{
    for (char c : characters) {
        if (!isAscii(c))
            continue;
        int32_t& entry = m_reverse[static_cast<unsigned char>(c)];
        OS_ASSERT(entry == Invalid && "Character already mapped");
        entry = Ignored;
    }
}

void Adk_HtkStringEncoding::setPaddingChar(char c)
{
    m_paddingChar = c;
    if (isAscii(c))
        m_reverse[static_cast<unsigned char>(c)] = Padding;
}

std::string Adk_HtkStringEncoding::encode(std::span<const uint8_t> bytes) const
{
    if (bytes.empty())
        return {};
    // One byte in base 64 gives (8 + 5) / 6 = 2 characters, which padding rounds up to 4.
    size_t length = (bytes.size() * 8 + static_cast<size_t>(m_shift) - 1) / static_cast<size_t>(m_shift);
    size_t paddedLength = length;
    if (m_doPad)
        paddedLength = (length + static_cast<size_t>(m_padLen) - 1) / static_cast<size_t>(m_padLen) *
            static_cast<size_t>(m_padLen);
    // Filled with the padding character from the start; the loop overwrites only the first
    // `length` places.
    std::string text(paddedLength, m_paddingChar);

    uint32_t buffer = 0;
    int available = 0;
    size_t next = 0;
    for (size_t out = 0; out < length; ++out) {
        if (available < m_shift) {
            if (next < bytes.size()) {
                buffer = (buffer << 8) | bytes[next++];
                available += 8;
            } else {
                // Out of bytes: zero bits fill the last character. In base 64 the byte 0x4D gives
                // 19, "T", then its last two bits and four zeros give 16, "Q", so the padded text
                // is "TQ==".
                buffer <<= m_shift - available;
                available = m_shift;
            }
        }
        available -= m_shift;
        text[out] = m_alphabet[(buffer >> available) & m_mask];
    }
    return text;
}

std::string Adk_HtkStringEncoding::encodeString(std::string_view text) const
{
    return encode(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::optional<os::Bytes> Adk_HtkStringEncoding::decode(std::string_view text) const
{
    // An upper bound, as padding and ignored characters count too: "TQ==" reserves 3 bytes and is
    // cut to 1 at the end.
    os::Bytes bytes(text.size() * static_cast<size_t>(m_shift) / 8);
    size_t written = 0;
    uint32_t buffer = 0;
    int available = 0;
    bool padding = false;
    for (char c : text) {
        if (!isAscii(c))
            return std::nullopt;
        int32_t value = m_reverse[static_cast<unsigned char>(c)];
        if (value == Ignored)
            continue;
        if (value == Invalid)
            return std::nullopt;
        if (value == Padding) {
            padding = true;
            continue;
        }
        if (padding)
            return std::nullopt;
        buffer = (buffer << m_shift) | static_cast<uint32_t>(value);
        available += m_shift;
        if (available >= 8) {
            available -= 8;
            bytes[written++] = static_cast<uint8_t>(buffer >> available);
            // Keeps only the unused bits, so the buffer cannot overflow and the final test sees
            // just the remainder. "TQ" leaves four zero bits and passes; "TR" leaves a 1 and is
            // refused.
            buffer &= (1u << available) - 1;
        }
    }
    // A whole character past the last byte, or bits set in what is left, is
    // no encoding of these bytes.
    if (available >= m_shift || buffer != 0)
        return std::nullopt;
    bytes.resize(written);
    return bytes;
}

std::optional<std::string> Adk_HtkStringEncoding::stringByDecoding(std::string_view text) const
{
    std::optional<os::Bytes> bytes = decode(text);
    if (!bytes)
        return std::nullopt;
    std::string decoded(bytes->begin(), bytes->end());
    // Base 64 "/w==" decodes to the single byte 0xFF, which is not valid UTF-8, so it gives
    // nullopt here although decode accepts it.
    if (!os::isValidUTF8(decoded))
        return std::nullopt;
    return decoded;
}

std::string Adk_HtkStringEncoding::description() const
{
    return os::formatString("<Base%d StringEncoder: %s>", 1 << m_shift, m_alphabet.c_str());
}
