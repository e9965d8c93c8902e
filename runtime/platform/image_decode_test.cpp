#include "runtime/platform/image_decode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "os/data/TemporaryHome.h"
#include "os/graphics/BitmapContext.h"
#include "runtime/platform/tga_test_util.h"

namespace runtime {
namespace {

using test::Bytes;
using test::concat;
using test::tgaHeader;

// Owns a decoded image's pixels.
struct Decoded : DecodedImage {
    Decoded()
        : DecodedImage{}
    {
    }
    ~Decoded() { releaseDecodedImage(this); }
    Bytes bytes() const { return Bytes(pixels, pixels + size_t(width) * height * bitsPerPixel / 8); }
};

// Decodes a copy of exactly `bytes`, so that the sanitizer build catches any
// read past them, and checks that skipping the record agrees.
int64_t decodeExact(const Bytes& bytes, DecodedImage* out, int64_t offset = 0)
{
    const Bytes exact(bytes);
    const int64_t decoded = decodeTgaRecord(out, exact.data(), exact.size(), offset);
    // Walking the record without decoding it ends where decoding does.
    EXPECT_EQ(skipTgaRecord(exact.data(), exact.size(), offset), decoded);
    return decoded;
}

TEST(TgaDecodeTest, TrueColorRecordSwapsToRgbAndReturnsTheNextOffset)
{
    // Two bytes before the record and one after it: the decoder starts at the
    // offset and stops at the end of the pixels.
    const Bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Bytes bytes = concat({{0xAA, 0xBB}, tgaHeader(2, 2, 2, 24), bgr, {0xCC}});
    Decoded image;
    EXPECT_EQ(decodeExact(bytes, &image, 2), 2 + 18 + 12);
    EXPECT_EQ(image.bitsPerPixel, 24u);
    EXPECT_EQ(image.width, 2u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.format, kImageFormatRgb);
    EXPECT_EQ(image.bytes(), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
}

TEST(TgaDecodeTest, RgbaAndGrayRecords)
{
    Decoded rgba;
    EXPECT_EQ(decodeExact(concat({tgaHeader(2, 2, 1, 32, 8), {1, 2, 3, 4, 5, 6, 7, 8}}), &rgba), 26);
    EXPECT_EQ(rgba.format, kImageFormatRgba);
    EXPECT_EQ(rgba.bytes(), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));

    Decoded gray;
    EXPECT_EQ(decodeExact(concat({tgaHeader(3, 3, 1, 8), {9, 8, 7}}), &gray), 21);
    EXPECT_EQ(gray.format, kImageFormatLuminance);
    EXPECT_EQ(gray.bitsPerPixel, 8u);
    EXPECT_EQ(gray.bytes(), (Bytes{9, 8, 7}));
}

TEST(TgaDecodeTest, RefusesHeadersItDoesNotRead)
{
    auto withByte = [](Bytes header, size_t at, uint8_t value) {
        header[at] = value;
        return header;
    };
    const Bytes valid = tgaHeader(2, 2, 2, 24);
    struct Case {
        const char* what;
        Bytes header;
    } cases[] = {
        {"image-ID length", withByte(valid, 0, 1)},
        {"colour map", withByte(valid, 1, 1)},
        {"colour-mapped type", withByte(valid, 2, 1)},
        {"x origin", withByte(valid, 8, 1)},
        {"zero width", tgaHeader(2, 0, 2, 24)},
        {"zero height", tgaHeader(2, 2, 0, 24)},
        {"gray at 24 bits", tgaHeader(3, 2, 2, 24)},
        {"true colour at 8 bits", tgaHeader(2, 2, 2, 8)},
        {"true colour at 16 bits", tgaHeader(2, 2, 2, 16)},
        {"run-length at 8 bits", tgaHeader(10, 2, 2, 8)},
        {"side above 16384", tgaHeader(10, 16385, 1, 24)},
        {"more than 64 Mi pixels", tgaHeader(10, 16384, 4097, 24)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded image;
        // Enough pixel bytes behind the header for a 2 x 2 image.
        EXPECT_EQ(decodeExact(concat({c.header, Bytes(64, 0)}), &image), -1);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST(TgaDecodeTest, RunLengthPackets)
{
    struct Case {
        const char* what;
        uint32_t width;
        uint8_t bits;
        Bytes body;
        Bytes expected;
    };
    Bytes raw128 = {0x7F};
    Bytes expected128;
    for (int i = 0; i < 128; ++i) {
        raw128.insert(raw128.end(), {uint8_t(i), 0, 1});
        expected128.insert(expected128.end(), {1, 0, uint8_t(i)});
    }
    const Case cases[] = {
        {"0x80 writes its pixel once", 1, 24, {0x80, 1, 2, 3}, {3, 2, 1}},
        {"0x82 writes it three times", 3, 24, {0x82, 1, 2, 3}, {3, 2, 1, 3, 2, 1, 3, 2, 1}},
        {"0x7F is followed by 128 raw pixels", 128, 24, raw128, expected128},
        {"raw then run, alpha kept", 3, 32, {0x00, 1, 2, 3, 4, 0x81, 5, 6, 7, 8}, {3, 2, 1, 4, 7, 6, 5, 8, 7, 6, 5, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes record = concat({tgaHeader(10, c.width, 1, c.bits), c.body});
        Decoded image;
        ASSERT_EQ(decodeExact(record, &image), int64_t(record.size()));
        EXPECT_EQ(image.format, c.bits == 32 ? kImageFormatRgba : kImageFormatRgb);
        EXPECT_EQ(image.bytes(), c.expected);
    }
}

TEST(TgaDecodeTest, RefusesRunLengthBodiesThatOvershootOrRunOut)
{
    const Bytes cases[] = {
        // The last run would write a fourth pixel into a 3-pixel image.
        concat({tgaHeader(10, 3, 1, 24), {0x80, 1, 2, 3, 0x82, 1, 2, 3}}),
        // Raw packet of two pixels in a 1-pixel image.
        concat({tgaHeader(10, 1, 1, 24), {0x01, 1, 2, 3, 4, 5, 6}}),
        // Raw packet announcing 4 pixels with 2 left in the bytes.
        concat({tgaHeader(10, 4, 1, 24), {0x03, 1, 2, 3, 4, 5, 6}, Bytes(2, 0)}),
        // Runs stop before the image is complete.
        concat({tgaHeader(10, 300, 1, 24), {0xFF, 1, 2, 3, 0xFF, 1, 2, 3}}),
        // A huge image whose body could never fill it is refused before any
        // buffer is made.
        concat({tgaHeader(10, 16384, 4096, 32), Bytes(1000, 0xFF)}),
    };
    for (const Bytes& record : cases) {
        Decoded image;
        EXPECT_EQ(decodeExact(record, &image), -1);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

TEST(TgaDecodeTest, EveryTruncationIsRefused)
{
    const Bytes records[] = {
        concat({tgaHeader(2, 3, 2, 24), test::patternPixels(3, 2, 3)}),
        concat({tgaHeader(2, 3, 2, 32), test::patternPixels(3, 2, 4)}),
        concat({tgaHeader(3, 3, 2, 8), test::patternPixels(3, 2, 1)}),
        concat({tgaHeader(10, 6, 1, 32), {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x82, 1, 2, 3, 4}}),
    };
    for (const Bytes& record : records) {
        Decoded whole;
        ASSERT_EQ(decodeExact(record, &whole), int64_t(record.size()));
        for (size_t cut = 0; cut < record.size(); ++cut) {
            Decoded image;
            EXPECT_EQ(decodeExact(Bytes(record.begin(), record.begin() + cut), &image), -1) << cut;
        }
        // Offsets beyond the bytes are refused too.
        Decoded image;
        EXPECT_EQ(decodeTgaRecord(&image, record.data(), record.size(), int64_t(record.size()) + 1), -1);
        EXPECT_EQ(decodeTgaRecord(&image, record.data(), record.size(), -1), -1);
    }
}

class TextureFileTest : public ::testing::Test {
protected:
    std::string path(const char* name) const { return (home.path() / name).string(); }

    os::TemporaryHome home;
};

TEST_F(TextureFileTest, ReadsTgaFilesOfEachType)
{
    struct Case {
        Bytes file;
        uint32_t bits;
        Bytes expected;
    } cases[] = {
        {concat({tgaHeader(2, 1, 2, 24), {1, 2, 3, 4, 5, 6}}), 24, {3, 2, 1, 6, 5, 4}},
        {concat({tgaHeader(10, 2, 1, 32), {0x81, 1, 2, 3, 4}}), 32, {3, 2, 1, 4, 3, 2, 1, 4}},
        {concat({tgaHeader(3, 2, 1, 8), {7, 9}}), 8, {7, 9}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(test::writeFile(path("image.tga"), c.file));
        Decoded image;
        ASSERT_EQ(loadTextureFile(&image, path("image.tga").c_str()), 1);
        EXPECT_EQ(image.bitsPerPixel, c.bits);
        EXPECT_EQ(image.bytes(), c.expected);
    }
}

TEST_F(TextureFileTest, MissingShortAndTruncatedFiles)
{
    Decoded image;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(loadTextureFile(&image, path("missing.tga").c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Could not open texture file\n" + path("missing.tga"));

    ASSERT_TRUE(test::writeFile(path("short.tga"), Bytes(11, 0)));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(loadTextureFile(&image, path("short.tga").c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    const Bytes whole = concat({tgaHeader(2, 2, 2, 32), test::patternPixels(2, 2, 4)});
    for (size_t cut : {size_t(12), size_t(17), size_t(18), whole.size() - 1}) {
        ASSERT_TRUE(test::writeFile(path("cut.tga"), Bytes(whole.begin(), whole.begin() + cut)));
        EXPECT_EQ(loadTextureFile(&image, path("cut.tga").c_str()), 0) << cut;
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// A 2 x 2 PNG: top row opaque red, translucent green (alpha 128); bottom row
// opaque blue, opaque white.
Bytes smallPng()
{
    auto context = os::BitmapContext::create(2, 2, os::PixelFormat::RGBA, os::Origin::TopLeft);
    context->fillRect(os::Rect(0, 0, 1, 1), {1, 0, 0, 1});
    context->fillRect(os::Rect(1, 0, 1, 1), {0, 1, 0, 128.0 / 255.0});
    context->fillRect(os::Rect(0, 1, 1, 1), {0, 0, 1, 1});
    context->fillRect(os::Rect(1, 1, 1, 1), {1, 1, 1, 1});
    return context->makeImage()->pngData();
}

TEST_F(TextureFileTest, OtherFilesGoThroughThePlatformDecoderBottomRowFirst)
{
    const Bytes png = smallPng();
    ASSERT_FALSE(png.empty());
    // A TGA header with an image-ID field is not read as TGA either; as it is
    // no PNG or JPEG, that decoder refuses it.
    ASSERT_TRUE(test::writeFile(path("face.png"), png));
    Bytes withId = concat({tgaHeader(2, 1, 1, 24), {1, 2, 3, 4}});
    withId[0] = 1;
    ASSERT_TRUE(test::writeFile(path("id.tga"), withId));

    ::testing::internal::CaptureStdout();
    Decoded image;
    ASSERT_EQ(loadTextureFile(&image, path("face.png").c_str()), 1);
    Decoded refused;
    EXPECT_EQ(loadTextureFile(&refused, path("id.tga").c_str()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
        "png_data length:" + std::to_string(png.size()) + "\x81_n" + "png_data length:22\x81_n");

    EXPECT_EQ(image.bitsPerPixel, 32u);
    EXPECT_EQ(image.format, kImageFormatRgba);
    ASSERT_EQ(image.width, 2u);
    ASSERT_EQ(image.height, 2u);
    // Premultiplied alpha: the translucent green is 128 over 128.
    EXPECT_EQ(image.bytes(),
        (Bytes{0, 0, 255, 255, 255, 255, 255, 255, //
            255, 0, 0, 255, 0, 128, 0, 128}));
}

} // namespace
} // namespace runtime
