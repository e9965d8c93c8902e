/*
 * Tests the encoders against header and pixel bytes worked out by hand, then sends one texture
 * through a file and back. Each test encodes into an Encoding, which joins a byte vector to the
 * write buffer the encoders expect. The refusal test also checks the printed message and that the
 * pixel storage keeps its fill.
 */
#include "engine/synthesis/tga_encode.h"

#include "os/data/TemporaryHome.h"
#include "runtime/platform/image_decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using Bytes = std::vector<uint8_t>;

// An encoding buffer of `capacity` bytes; header() and pixels() read it.
struct Encoding {
    explicit Encoding(size_t capacity)
        : storage(capacity)
        , buffer{{}, storage.data(), storage.size()}
    {
    }

    Bytes header() const { return Bytes(buffer.header, buffer.header + runtime::kTgaHeaderSize); }
    Bytes pixels(size_t n) const { return Bytes(storage.begin(), storage.begin() + static_cast<long>(n)); }

    // Declared before buffer, which takes its pointer and size from it during construction.
    // Resizing storage later, or copying an Encoding, would leave buffer pointing at the wrong
    // bytes.
    Bytes storage;
    runtime::TgaWriteBuffer buffer;
};

TEST(TgaEncode, RedSynthesisPixelBecomesBlueGreenRedAlpha)
{
    Encoding e(4);
    const uint32_t red = 0xFF0000FFu; // red 255, green 0, blue 0, alpha 255
    ASSERT_EQ(encodeTga32(&e.buffer, &red, 1, 1), 1);
    // Byte 2 is the image type, bytes 12 to 15 hold width and height with the low byte first, byte
    // 16 is the bits per pixel and byte 17 the descriptor.
    EXPECT_EQ(e.header(), (Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 0}));
    EXPECT_EQ(e.pixels(4), (Bytes{0, 0, 255, 255}));
}

TEST(TgaEncode, EveryPixelOfARowBecomesBlueGreenRedAlpha)
{
    // Widths around the runs of four pixels the encoder takes at a time.
    for (const int32_t width : {3, 4, 5, 8, 11}) {
        const int32_t height = 3;
        // Groups of four run on across row ends, so the total matters: width 3 gives 9 pixels, two
        // groups and one left over; width 5 gives 15, three groups and three left over; width 4
        // leaves none.
        const size_t count = static_cast<size_t>(width) * height;
        std::vector<uint32_t> words(count);
        Bytes expected;
        for (size_t i = 0; i < count; ++i) {
            // At most 33 pixels, so colours stay within 0 to 130 and alpha within 223 to 255. No
            // value wraps or repeats, and a swapped channel or misplaced pixel shows up.
            const auto r = static_cast<uint8_t>(4 * i), g = static_cast<uint8_t>(4 * i + 1);
            const auto b = static_cast<uint8_t>(4 * i + 2), a = static_cast<uint8_t>(255 - i);
            words[i] = uint32_t{r} << 24 | uint32_t{g} << 16 | uint32_t{b} << 8 | a;
            expected.insert(expected.end(), {b, g, r, a});
        }
        // Four spare bytes, zero from the vector's construction, reveal a write past the last
        // pixel.
        Encoding e(4 * count + 4);
        ASSERT_EQ(encodeTga32(&e.buffer, words.data(), width, height), 1);
        EXPECT_EQ(e.pixels(4 * count), expected) << "width " << width;
        EXPECT_EQ(e.storage[4 * count], 0) << "width " << width << ": a byte past the pixels";
    }
}

TEST(TgaEncode, OutFormatsOfOneSourcePixel)
{
    const uint8_t source[4] = {10, 20, 30, 40}; // red, green, blue, alpha
    // The gray case expects 30, the source's blue byte, not a mix of the three colours.
    const struct {
        uint32_t outFormat;
        uint8_t type;
        uint8_t bits;
        Bytes pixel;
    } cases[] = {{kTgaOut32, 2, 32, {30, 20, 10, 40}}, {kTgaOut24, 2, 24, {30, 20, 10}}, {kTgaOut8, 3, 8, {30}}};
    for (const auto& c : cases) {
        Encoding e(4);
        ASSERT_EQ(encodeTga(&e.buffer, source, 1, 1, c.outFormat), 1) << c.outFormat;
        EXPECT_EQ(e.header()[2], c.type) << c.outFormat;
        EXPECT_EQ(e.header()[16], c.bits) << c.outFormat;
        EXPECT_EQ(e.header()[17], 0) << c.outFormat;
        EXPECT_EQ(e.pixels(c.pixel.size()), c.pixel) << c.outFormat;
    }
}

TEST(TgaEncode, GrayImageIsWrittenAsEightBitGray)
{
    Encoding e(4);
    const uint8_t gray[2] = {200, 7};
    ASSERT_EQ(encodeTga8(&e.buffer, gray, 2, 1), 1);
    EXPECT_EQ(e.header(), (Bytes{0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0}));
    EXPECT_EQ(e.pixels(2), (Bytes{200, 7}));
}

// Apart from the too-wide row, which the buffer could not hold either, each row breaks one rule.
// That row expects the width message, which fixes the order of the checks. The last row's 3 bytes
// are too few even for the 4 that 2 x 2 gray pixels need, so all three encoders refuse it.
TEST(TgaEncode, RefusedArgumentsReturnAnErrorAndConvertNothing)
{
    const uint32_t words[4] = {};
    const uint8_t bytes[16] = {};
    const struct {
        const char* name;
        int32_t width;
        int32_t height;
        uint32_t outFormat;
        size_t capacity;
        const char* message;
    } cases[] = {
        {"width 0", 0, 1, kTgaOut32, 16, "Illegal width/height value."},
        {"negative height", 1, -2, kTgaOut32, 16, "Illegal width/height value."},
        {"wider than the header holds", 65536, 1, kTgaOut32, 16, "Illegal width/height value."},
        {"out format 4", 1, 1, 4, 16, "Illegal outFormat value."},
        {"out format 0", 1, 1, 0, 16, "Illegal outFormat value."},
        {"buffer too small", 2, 2, kTgaOut32, 3, "The TGA buffer is too small."},
    };
    for (const auto& c : cases) {
        Encoding e(c.capacity);
        // Assigning the same number of bytes keeps the vector's memory in place, so buffer.pixels
        // stays valid.
        e.storage.assign(c.capacity, 0xAB);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(encodeTga(&e.buffer, bytes, c.width, c.height, c.outFormat), 0) << c.name;
        // An exact comparison: the message ends without a line break.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message) << c.name;
        // The other two encoders take no format argument, so the rows with a bad format cannot
        // apply to them.
        if (c.outFormat == kTgaOut32) {
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(encodeTga32(&e.buffer, words, c.width, c.height), 0) << c.name;
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message) << c.name;
            ::testing::internal::CaptureStdout();
            EXPECT_EQ(encodeTga8(&e.buffer, bytes, c.width, c.height), 0) << c.name;
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message) << c.name;
        }
        EXPECT_EQ(e.storage, Bytes(c.capacity, 0xAB)) << c.name;
    }
}

TEST(TgaEncode, WrittenTextureReadsBackThroughTheRuntime)
{
    os::TemporaryHome home;
    const std::string path = (home.path() / "t.tga").string();
    // Two pixels, bottom row first: (1, 2, 3, 4) then (5, 6, 7, 8).
    const uint32_t words[2] = {0x01020304u, 0x05060708u};
    Encoding e(8);
    ASSERT_EQ(encodeTga32(&e.buffer, words, 2, 1), 1);
    std::string error;
    ASSERT_TRUE(writeTgaTexture(e.buffer, 2, 1, kTgaOut32, path.c_str(), error)) << error;

    runtime::DecodedImage image{};
    ASSERT_EQ(runtime::loadTextureFile(&image, path.c_str()), 1);
    EXPECT_EQ(image.bitsPerPixel, 32u);
    // The file holds 3, 2, 1, 4 for the first pixel; the loader hands back red, green, blue,
    // alpha.
    EXPECT_EQ(Bytes(image.pixels, image.pixels + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    runtime::releaseDecodedImage(&image);

    // The directory "missing" is never created, so the file cannot be opened for writing.
    const std::string unwritable = (home.path() / "missing" / "t.tga").string();
    EXPECT_FALSE(writeTgaTexture(e.buffer, 2, 1, kTgaOut32, unwritable.c_str(), error));
    EXPECT_NE(error.find(unwritable), std::string::npos) << error;
}

} // namespace
} // namespace engine
