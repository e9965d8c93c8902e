/*
 * Holds the encoder to exact strings in both directions, over the prepared alphabets (1, 4, 5 and
 * 6 bits a character) and over alphabets given by the caller. Tables encode each text and decode
 * the result again, so both halves answer to the same expected value. Single checks then fix what
 * decoding accepts: leftover bits, padding, letter case, look-alike characters and ignored ones.
 * Each test makes its own encoders, so a changed setting stays within its test.
 */
#include "clients/ads/Adk_HtkStringEncoding.h"

#include <gtest/gtest.h>

namespace {

using Encoding = Adk_HtkStringEncoding;

os::Bytes bytesOf(std::string_view text)
{
    return os::Bytes(text.begin(), text.end());
}

TEST(Adk_HtkStringEncoding, Base64LengthsWithAndWithoutPadding)
{
    Encoding padded = Encoding::rfc4648Base64StringEncoding();
    Encoding unpadded = Encoding::rfc4648Base64StringEncoding();
    unpadded.setDoPad(false);
    struct Case {
        std::string_view bytes;
        const char* padded;
        const char* unpadded;
    };
    // Lengths 0 to 4 cover every remainder of a division by 3. "foob" is 32 bits, so 6 characters
    // and 2 of padding. The bytes FB FF split into 62, 63 and 60 ("+", "/", "8"), which reaches
    // the two characters that the web-safe alphabet replaces.
    const Case cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foob", "Zm9vYg==", "Zm9vYg"},
        {"\xfb\xff", "+/8=", "+/8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(padded.encodeString(c.bytes), c.padded);
        EXPECT_EQ(unpadded.encodeString(c.bytes), c.unpadded);
        EXPECT_EQ(padded.decode(c.padded), bytesOf(c.bytes)) << c.padded;
        // Padding is optional on input even for an encoder that writes it.
        EXPECT_EQ(padded.decode(c.unpadded), bytesOf(c.bytes)) << c.unpadded;
    }
    EXPECT_EQ(Encoding::rfc4648Base64WebsafeStringEncoding().encodeString("\xfb\xff"), "-_8=");
}

TEST(Adk_HtkStringEncoding, EveryPreparedAlphabet)
{
    struct Case {
        Encoding encoding;
        const char* encoded; // of "foobar" (RFC 4648's test vectors where it has them)
        const char* description;
    };
    // "foobar" is 48 bits: 10 characters of 5 bits with 2 bits left over, 12 of 4 bits, or 48 of 1
    // bit. The first two pad their 10 characters to 16; the Crockford form stays at 10.
    const Case cases[] = {
        {Encoding::rfc4648Base32StringEncoding(),
            "MZXW6YTBOI======", "<Base32 StringEncoder: ABCDEFGHIJKLMNOPQRSTUVWXYZ234567>"},
        {Encoding::rfc4648Base32HexStringEncoding(),
            "CPNMUOJ1E8======", "<Base32 StringEncoder: 0123456789ABCDEFGHIJKLMNOPQRSTUV>"},
        {Encoding::crockfordBase32StringEncoding(), "CSQPYRK1E8",
            "<Base32 StringEncoder: 0123456789ABCDEFGHJKMNPQRSTVWXYZ>"},
        {Encoding::hexStringEncoding(), "666F6F626172", "<Base16 StringEncoder: 0123456789ABCDEF>"},
        {Encoding::binaryStringEncoding(), "011001100110111101101111011000100110000101110010",
            "<Base2 StringEncoder: 01>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.encoding.encodeString("foobar"), c.encoded);
        EXPECT_EQ(c.encoding.stringByDecoding(c.encoded), "foobar") << c.encoded;
        EXPECT_EQ(c.encoding.description(), c.description);
    }
}

TEST(Adk_HtkStringEncoding, DecodingRules)
{
    Encoding base64 = Encoding::rfc4648Base64StringEncoding();
    Encoding hex = Encoding::hexStringEncoding();
    Encoding crockford = Encoding::crockfordBase32StringEncoding();
    // Two characters carry 12 bits: one byte and 4 over. "B" has the value 1, so "AB" leaves 0001,
    // while "AA" leaves 0000.
    EXPECT_FALSE(base64.decode("AB"));            // leftover bits not zero
    EXPECT_EQ(base64.decode("AA"), os::Bytes{0}); // leftover bits zero
    EXPECT_EQ(base64.decode("AA=="), os::Bytes{0});
    EXPECT_EQ(base64.decode("AA======"), os::Bytes{0}); // any number of "=" at the end
    EXPECT_EQ(base64.decode("A=A="), std::nullopt);     // a value after padding
    EXPECT_FALSE(base64.decode("A=A"));
    EXPECT_FALSE(base64.decode("AAAAA"));        // a whole character past the last byte
    EXPECT_FALSE(base64.decode("Zm9v YmFy"));    // outside the alphabet
    EXPECT_FALSE(base64.decode("Zm9v\xc3\xa9")); // not ASCII
    EXPECT_EQ(hex.decode("ff"), os::Bytes{0xFF});
    EXPECT_EQ(hex.decode("fF"), os::Bytes{0xFF});
    // A single digit is half a byte. "0" fails as well, so zero bits do not excuse a whole
    // leftover character.
    EXPECT_FALSE(hex.decode("f"));
    EXPECT_FALSE(hex.decode("0"));
    EXPECT_EQ(crockford.decode("oOiIlLoo"), crockford.decode("00111100"));
    // Two failed decodes would also compare equal above; this shows that there was a real result.
    EXPECT_TRUE(crockford.decode("00111100"));
    EXPECT_FALSE(Encoding::binaryStringEncoding().decode("0101"));
    // The text decodes to the single byte FF, so it is the conversion to a string that fails, not
    // the decoding.
    EXPECT_FALSE(base64.stringByDecoding("/w==")); // bytes that are not UTF-8

    // Padding is accepted also by an encoder that does not pad.
    Encoding unpadded = Encoding::rfc4648Base64StringEncoding();
    unpadded.setDoPad(false);
    EXPECT_EQ(unpadded.decode("Zg=="), bytesOf("f"));
}

TEST(Adk_HtkStringEncoding, AlphabetsOfTheirOwn)
{
    // Refused are lengths below 2 or not a power of two, repeated characters, and bytes outside
    // ASCII. The last text is four bytes long, so its length alone would pass.
    for (std::string_view bad : {"", "0", "abc", "aa", "abca", "ab\xc3\xa9"})
        EXPECT_FALSE(Encoding::stringEncodingWithString(bad)) << bad;

    // The largest alphabet that ASCII allows. At 7 bits a character, 8 characters are the smallest
    // group that fills whole bytes (56 bits), hence the pad length of 8.
    std::string all128;
    for (int c = 0; c < 128; ++c)
        all128 += static_cast<char>(c);
    std::optional<Encoding> wide = Encoding::stringEncodingWithString(all128);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->bitsPerCharacter(), 7);
    EXPECT_EQ(wide->padLen(), 8);
    EXPECT_EQ(wide->decode(wide->encodeString("seven bits")), bytesOf("seven bits"));

    std::optional<Encoding> octal = Encoding::stringEncodingWithString("01234567");
    ASSERT_TRUE(octal);
    // "A" is 01000001, read in threes as 010, 000 and 01 filled up with a zero: "202", then padded
    // to 8 characters. Decoding skips the ignored blank and dash, and takes three padding
    // characters as readily as five.
    octal->ignoreCharacters(" -");
    octal->setPaddingChar('*');
    octal->setDoPad(true);
    EXPECT_EQ(octal->encodeString("A"), "202*****");
    EXPECT_EQ(octal->decode("2-0 2***"), bytesOf("A"));
}

}
