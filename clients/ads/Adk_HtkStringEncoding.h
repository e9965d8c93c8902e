#pragma once

#include "os/core/Value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Bytes to text and back with an alphabet of 2, 4, 8, 16, 32, 64 or 128
// ASCII characters (binary, hexadecimal, RFC 4648 base 32 and base 64,
// Crockford's base 32). One object is one encoding: its alphabet, the
// characters decoding also accepts (synonyms) or skips (ignored), and the
// padding character.
//
// Decoding is strict about what it reads and lax about padding: every
// character must be in the table; padding characters may stand anywhere
// (no value character after the first); the bits left after the last whole
// byte must be fewer than one character's and all zero. So any text that
// decodes is the encoding of its bytes, up to padding and synonyms.
class Adk_HtkStringEncoding {
public:
    static Adk_HtkStringEncoding binaryStringEncoding();
    // Upper-case digits; decoding takes lower case too.
    static Adk_HtkStringEncoding hexStringEncoding();
    static Adk_HtkStringEncoding rfc4648Base32StringEncoding();
    static Adk_HtkStringEncoding rfc4648Base32HexStringEncoding();
    // Decoding takes lower case, "o"/"O" for 0 and "i"/"I"/"l"/"L" for 1.
    static Adk_HtkStringEncoding crockfordBase32StringEncoding();
    static Adk_HtkStringEncoding rfc4648Base64StringEncoding();
    static Adk_HtkStringEncoding rfc4648Base64WebsafeStringEncoding();

    // An encoder of `alphabet`: ASCII, a power of two from 2 to 128 long,
    // no character twice; nullopt otherwise. Padding off.
    static std::optional<Adk_HtkStringEncoding> stringEncodingWithString(std::string_view alphabet);

    // Walks `synonyms` remembering the value of the last character already
    // in the alphabet; each character not yet mapped takes that value
    // ("AaBb": "a" decodes as "A", "b" as "B"). Non-ASCII characters are
    // skipped.
    void addDecodeSynonyms(std::string_view synonyms);
    // Decoding skips these characters. Requires: none of them is mapped yet.
    void ignoreCharacters(std::string_view characters);
    // Decoding treats `c` as padding; encoding pads with it when doPad.
    void setPaddingChar(char c);
    bool doPad() const { return m_doPad; }
    void setDoPad(bool doPad) { m_doPad = doPad; }

    // ceil(8n / bits per character) characters, padded to a multiple of
    // padLen when doPad.
    std::string encode(std::span<const uint8_t> bytes) const;
    std::string encodeString(std::string_view text) const;
    // The bytes `text` stands for; nullopt for non-ASCII text, a character
    // outside the table, a value after padding or bits left over.
    std::optional<os::Bytes> decode(std::string_view text) const;
    // As decode, as UTF-8 text; nullopt when the bytes are not UTF-8.
    std::optional<std::string> stringByDecoding(std::string_view text) const;

    // "<Base64 StringEncoder: ABC...>"
    std::string description() const;

    int bitsPerCharacter() const { return m_shift; }
    int padLen() const { return m_padLen; }

private:
    static constexpr int32_t Invalid = -1;
    static constexpr int32_t Padding = -2;
    static constexpr int32_t Ignored = -3;

    explicit Adk_HtkStringEncoding(std::string alphabet, int shift);
    static Adk_HtkStringEncoding prepared(std::string_view alphabet);
    static Adk_HtkStringEncoding preparedWithPadding(std::string_view alphabet);

    std::string m_alphabet;
    std::array<int32_t, 128> m_reverse;
    int m_shift;
    uint32_t m_mask;
    bool m_doPad = false;
    char m_paddingChar = '\0';
    int m_padLen;
};
