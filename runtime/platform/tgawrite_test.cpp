/*
 * Pins the writer's output byte by byte for one-pixel images in all nine format pairings, then its
 * refusals with their messages, the side fields of the header, and files read back through
 * loadTextureFile. Expected converted pixels are spelled out blue first, the TGA order, so swapped
 * channels show up as a mismatch. The file tests write below a TemporaryHome and check the raw
 * header and size as well as the decoded pixels.
 */
#include "runtime/platform/tgawrite.h"

#include <gtest/gtest.h>

#include <string>

#include "os/data/TemporaryHome.h"
#include "runtime/platform/tga_test_util.h"

namespace runtime {
namespace {

using test::Bytes;

TEST(TgaWriteTest, ConvertsEveryInputToEveryOutput)
{
    // One pixel in each input format: RGBA (10, 20, 30, 40), RGB (10, 20, 30), gray 50.
    const Bytes inputs[] = {{10, 20, 30, 40}, {10, 20, 30}, {50}};
    struct Case {
        int32_t in, out;
        Bytes expected;
    } cases[] = {
        {TGA_FORMAT_RGBA, TGA_FORMAT_RGBA, {30, 20, 10, 40}},
        {TGA_FORMAT_RGB, TGA_FORMAT_RGBA, {30, 20, 10, 255}},
        {TGA_FORMAT_GRAY, TGA_FORMAT_RGBA, {50, 50, 50, 255}},
        {TGA_FORMAT_RGBA, TGA_FORMAT_RGB, {30, 20, 10}},
        {TGA_FORMAT_RGB, TGA_FORMAT_RGB, {30, 20, 10}},
        {TGA_FORMAT_GRAY, TGA_FORMAT_RGB, {50, 50, 50}},
        {TGA_FORMAT_RGBA, TGA_FORMAT_GRAY, {30}},
        {TGA_FORMAT_RGB, TGA_FORMAT_GRAY, {30}},
        {TGA_FORMAT_GRAY, TGA_FORMAT_GRAY, {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in << " to " << c.out);
        // The formats count from 1, so c.in - 1 picks the matching input: TGA_FORMAT_GRAY (3)
        // takes inputs[2], the single byte 50. The order of `inputs` must follow the enum.
        const Bytes image = test::tgaImage(inputs[c.in - 1], 1, 1, c.in, c.out);
        // Stops the test on a wrong size, because the next lines step 18 bytes into the image and
        // index its header.
        ASSERT_EQ(image.size(), 18 + c.expected.size());
        EXPECT_EQ(Bytes(image.begin() + 18, image.end()), c.expected);
        // Byte 2 is the image type, byte 16 the bits per pixel (three expected bytes give 24) and
        // byte 17 the descriptor, whose low four bits count the alpha bits.
        EXPECT_EQ(image[2], c.out == TGA_FORMAT_GRAY ? 3 : 2);
        EXPECT_EQ(image[16], c.expected.size() * 8);
        EXPECT_EQ(image[17], c.out == TGA_FORMAT_RGBA ? 8 : 0);
    }
}

TEST(TgaWriteTest, RefusesIllegalArguments)
{
    uint8_t pixels[4] = {};
    uint8_t out[4] = {};
    TgaWriteBuffer buffer{{}, out, sizeof out};
    struct Case {
        int32_t width, height, in, out;
        const char* message;
    } cases[] = {
        {0, 1, 1, 1, "Illegal width/height value."},
        {1, -1, 1, 1, "Illegal width/height value."},
        {65536, 1, 1, 1, "Illegal width/height value."}, // the header holds 16 bits
        {1, 1, 0, 1, "Illegal inFormat value."},
        {1, 1, 4, 1, "Illegal inFormat value."},
        {1, 1, 1, 0, "Illegal outFormat value."},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        // One argument is illegal in each row, so the message tells which check refused it.
        EXPECT_EQ(writeTGA(&buffer, pixels, c.width, c.height, c.in, c.out), 0);
        // The comparison is exact, so a line break after the message would fail too.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
    }
}

TEST(TgaWriteTest, WritesWideImagesWithLittleEndianSides)
{
    // 300 is 1 x 256 + 44, so byte 12 must be 44 and byte 13 must be 1; a side below 256 would
    // leave the high byte untested.
    const Bytes image = test::tgaImage(Bytes(300 * 2, 9), 300, 2, TGA_FORMAT_GRAY, TGA_FORMAT_GRAY);
    EXPECT_EQ(image[12], 300 & 255);
    EXPECT_EQ(image[13], 300 >> 8);
    EXPECT_EQ(image[14], 2);
    EXPECT_EQ(image[15], 0);
}

TEST(SaveTgaFileTest, WritesThirtyTwoBitFilesTheReaderReadsBack)
{
    os::TemporaryHome home;
    const std::string path = (home.path() / "out.tga").string();
    struct Case {
        uint32_t bits;
        Bytes pixels;  // 2 x 1
        Bytes decoded; // read back, red first
    } cases[] = {
        {8, {7, 200}, {7, 7, 7, 255, 200, 200, 200, 255}},
        {24, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 255, 4, 5, 6, 255}},
        {32, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Bytes pixels = c.pixels;
        const DecodedImage image{pixels.data(), c.bits, 2, 1, 0};
        // All three cases use the same path, so the second and third also replace an existing
        // file.
        ASSERT_EQ(saveTgaFile(&image, path.c_str()), 1);
        const Bytes file = test::readFile(path);
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), test::tgaHeader(2, 2, 1, 32, 8));
        // Two pixels of 4 bytes follow the header whatever the input depth, and nothing comes
        // after them.
        ASSERT_EQ(file.size(), 18u + 8u);

        DecodedImage back{};
        ASSERT_EQ(loadTextureFile(&back, path.c_str()), 1);
        EXPECT_EQ(back.bitsPerPixel, 32u);
        EXPECT_EQ(Bytes(back.pixels, back.pixels + 8), c.decoded);
        releaseDecodedImage(&back);
    }
}

TEST(SaveTgaFileTest, ReportsWhatItCannotWrite)
{
    os::TemporaryHome home;
    uint8_t pixel[2] = {};
    const DecodedImage gray{pixel, 8, 1, 1, 0};
    // The parent directories do not exist in the new home, so the file cannot be created.
    EXPECT_EQ(saveTgaFile(&gray, (home.path() / "no" / "such" / "dir.tga").c_str()), 0);
    const DecodedImage sixteen{pixel, 16, 1, 1, 0};
    // 16 bits is not a depth the writer converts, and the refusal must leave no file behind.
    EXPECT_EQ(saveTgaFile(&sixteen, (home.path() / "sixteen.tga").c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(home.path() / "sixteen.tga"));
}

} // namespace
} // namespace runtime
