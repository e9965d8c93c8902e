/*
 * Exercises the decoders and encoders from three sides: pixels that must come out exactly or
 * nearly right, Exif orientation, and input that must be refused. Most PNG expectations are
 * computed here by independent arithmetic on premultiplied bytes, while JPEG, being lossy, is held
 * to a mean error. Many checks run through Image, so the signature sniffing and the wrapping of
 * surfaces are covered along with the codecs. The refusal tests build broken files from small
 * valid ones and look at the error's code and text.
 */
#include "os/graphics/image_codec.h"

#include "os/data/atomic_file.h"
#include "os/graphics/Image.h"
#include "os/graphics/png_test_util.h"
#include "os/graphics/surface.h"
#include "os/graphics/test_pixels.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

namespace os {
namespace {

using test::appendToBytes;
using test::Bytes;
using test::pixelsOf;
using test::PngSpec;
using test::writePng;

// Straight R, G, B, A to the premultiplied R, G, B, A the decoder gives.
Bytes premultiplied(Bytes rgba)
{
    // Adding 127 before dividing by 255 rounds to the nearest value: at alpha 1, a colour of 200
    // gives 327 / 255 = 1 and a colour of 100 gives 227 / 255 = 0. Alpha itself is left as it is.
    for (size_t i = 0; i < rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<uint8_t>((rgba[i + c] * rgba[i + 3] + 127) / 255);
    return rgba;
}

std::shared_ptr<Image> decode(const Bytes& bytes, Error* error = nullptr)
{
    // Goes through Image and not a decoder directly, so format detection and orientation mapping
    // take part in each test that uses it.
    return Image::fromData(bytes, error);
}

// Gray levels that 2-bit samples hold exactly, and one transparent pixel
// whose (white) colour serves as the tRNS key.
const Bytes kGrayPicture = {
    0,
    0,
    0,
    255,
    85,
    85,
    85,
    255,
    170,
    170,
    170,
    255,
    255,
    255,
    255,
    0,
    170,
    170,
    170,
    255,
    0,
    0,
    0,
    255,
    85,
    85,
    85,
    255,
    0,
    0,
    0,
    255,
    85,
    85,
    85,
    255,
    255,
    255,
    255,
    0,
    0,
    0,
    0,
    255,
    170,
    170,
    170,
    255,
};

TEST(PngDecode, EveryColourTypeOfOnePictureGivesTheSamePixels)
{
    const PngSpec specs[] = {
        {"gray 2-bit with key", PNG_COLOR_TYPE_GRAY, 2},
        {"gray 8-bit with key", PNG_COLOR_TYPE_GRAY, 8},
        {"gray 16-bit with key", PNG_COLOR_TYPE_GRAY, 16},
        {"gray+alpha 8-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {"gray+alpha 16-bit", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
        {"palette 4-bit with transparency", PNG_COLOR_TYPE_PALETTE, 4},
        {"palette 8-bit with transparency", PNG_COLOR_TYPE_PALETTE, 8},
        {"RGB 8-bit with key", PNG_COLOR_TYPE_RGB, 8},
        {"RGB 16-bit with key", PNG_COLOR_TYPE_RGB, 16},
        {"RGBA 8-bit", PNG_COLOR_TYPE_RGBA, 8},
        {"RGBA 16-bit", PNG_COLOR_TYPE_RGBA, 16},
        {"RGBA 8-bit interlaced", PNG_COLOR_TYPE_RGBA, 8, true},
        {"gray 8-bit interlaced", PNG_COLOR_TYPE_GRAY, 8, true},
    };
    // The transparent white pixels become four zeros once premultiplied, so the colour used as the
    // key does not show in the comparison.
    Bytes expected = premultiplied(kGrayPicture);
    for (const PngSpec& spec : specs) {
        SCOPED_TRACE(spec.name);
        Bytes png = writePng(spec, kGrayPicture, 4, 3);
        ASSERT_FALSE(png.empty());
        Error error;
        auto image = decode(png, &error);
        ASSERT_TRUE(image) << error.description();
        EXPECT_EQ(image->pixelWidth(), 4);
        EXPECT_EQ(image->pixelHeight(), 3);
        EXPECT_EQ(pixelsOf(*image), expected);
        // The byte decoder has to agree with the surface decoder for each of these types,
        // interlaced ones included.
        const RgbaDecodeResult bytes = decodePngRgba(png.data(), png.size());
        EXPECT_EQ(bytes.width, 4);
        EXPECT_EQ(bytes.height, 3);
        EXPECT_EQ(bytes.rgba, expected);
    }
}

TEST(PngDecode, LargePicturesDecodeReducedToBlockMeans)
{
    // Every pixel different, some translucent; odd sides leave partial
    // blocks at the right and bottom edges.
    constexpr int kWidth = 2051;
    constexpr int kHeight = 1101;
    Bytes picture(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &picture[(size_t(y) * kWidth + x) * 4];
            p[0] = uint8_t(x * 7 + y);
            p[1] = uint8_t(y * 3);
            p[2] = uint8_t(x ^ y);
            // Pixels where x + y divides by 3 get a varying alpha. Averaging straight colour and
            // averaging premultiplied colour then give different results, so the test can tell
            // them apart.
            p[3] = (x + y) % 3 == 0 ? uint8_t(x + 2 * y) : 255;
        }
    const Bytes whole = premultiplied(picture);
    // The denominator is the largest of 1, 2, 4 and 8 that keeps the short side, 1101, at or above
    // the minimum. Rounded up, its reductions are 551, 276 and 138: a minimum of 512 allows only
    // 2, 200 allows 4 because 138 would be too few, and 100 allows 8. A minimum of 1 still stops
    // at 8.
    struct Case {
        int minimumShortSide;
        int denominator;
        PngSpec spec;
    } cases[] = {
        {0, 1, {"RGBA", PNG_COLOR_TYPE_RGBA, 8}},
        {1101, 1, {"RGBA", PNG_COLOR_TYPE_RGBA, 8}},
        {512, 2, {"RGBA", PNG_COLOR_TYPE_RGBA, 8}},
        {200, 4, {"RGBA", PNG_COLOR_TYPE_RGBA, 8}},
        {100, 8, {"RGBA", PNG_COLOR_TYPE_RGBA, 8}},
        {1, 8, {"RGBA", PNG_COLOR_TYPE_RGBA, 8}},
        {200, 4, {"RGBA interlaced", PNG_COLOR_TYPE_RGBA, 8, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.spec.name) + " to " + std::to_string(c.minimumShortSide));
        const Bytes png = writePng(c.spec, picture, kWidth, kHeight);
        ASSERT_FALSE(png.empty());
        const RgbaDecodeResult decoded = decodePngRgba(png.data(), png.size(), c.minimumShortSide);
        const int d = c.denominator;
        // Rounded up so that a partial block at the edge still gets a pixel: at 8 the picture is
        // 257 x 138.
        const int width = (kWidth + d - 1) / d;
        const int height = (kHeight + d - 1) / d;
        ASSERT_EQ(decoded.width, width);
        ASSERT_EQ(decoded.height, height);
        EXPECT_EQ(decoded.fileWidth, kWidth);
        EXPECT_EQ(decoded.fileHeight, kHeight);
        EXPECT_DOUBLE_EQ(decoded.scale, 1.0 / d);
        ASSERT_EQ(decoded.rgba.size(), size_t(width) * height * 4);
        // The rounded mean of each block's premultiplied pixels.
        Bytes expected(decoded.rgba.size());
        for (int by = 0; by < height; ++by)
            for (int bx = 0; bx < width; ++bx)
                for (int ch = 0; ch < 4; ++ch) {
                    unsigned sum = 0, count = 0;
                    // The blocks are clipped to the picture. At a denominator of 2 the last column
                    // covers only x = 2050, so its blocks hold two pixels, and the corner block
                    // one; count follows the pixels really summed.
                    for (int y = by * d; y < std::min(kHeight, by * d + d); ++y)
                        for (int x = bx * d; x < std::min(kWidth, bx * d + d); ++x, ++count)
                            sum += whole[(size_t(y) * kWidth + x) * 4 + ch];
                    // Half the count is added first so that the division rounds: a sum of 10 over
                    // 4 pixels gives 12 / 4 = 3.
                    expected[(size_t(by) * width + bx) * 4 + ch] = uint8_t((sum + count / 2) / count);
                }
        EXPECT_TRUE(decoded.rgba == expected);
        // The surface decode reduces alike: the same pixels and scale.
        DecodeResult surface = decodeImage(png.data(), png.size(), c.minimumShortSide);
        ASSERT_TRUE(surface.surface);
        EXPECT_DOUBLE_EQ(surface.scale, 1.0 / d);
        // The surface is moved into an image because pixelsOf reads images; its bytes must match
        // the byte decoder's reduced result.
        const auto image = Image::fromSurface(std::move(surface.surface), surface.scale, ImageOrientation::Up);
        ASSERT_TRUE(image);
        EXPECT_TRUE(pixelsOf(*image) == expected);
    }
}

TEST(PngDecode, ColourAndPartialAlphaAgreeAcrossTypes)
{
    // A 3 x 2 picture with alphas from 0 to 255. Gray types cannot hold its colours, and a single
    // key colour can only be fully transparent, so the types below are ones that carry partial
    // alpha: a palette with an alpha for each entry, or a full alpha channel.
    const Bytes picture = {
        255,
        0,
        0,
        255,
        0,
        255,
        0,
        128,
        0,
        0,
        255,
        64,
        200,
        100,
        50,
        1,
        10,
        20,
        30,
        0,
        255,
        255,
        255,
        255,
    };
    const PngSpec specs[] = {
        {"palette 8-bit with transparency", PNG_COLOR_TYPE_PALETTE, 8},
        {"RGBA 8-bit", PNG_COLOR_TYPE_RGBA, 8},
        {"RGBA 16-bit", PNG_COLOR_TYPE_RGBA, 16},
        {"RGBA 16-bit interlaced", PNG_COLOR_TYPE_RGBA, 16, true},
    };
    // Premultiplied and rounded: (0, 128, 0, 128), (0, 0, 64, 64), (1, 0, 0, 1), all zero.
    Bytes expected = {
        255,
        0,
        0,
        255,
        0,
        128,
        0,
        128,
        0,
        0,
        64,
        64,
        1,
        0,
        0,
        1,
        0,
        0,
        0,
        0,
        255,
        255,
        255,
        255,
    };
    for (const PngSpec& spec : specs) {
        SCOPED_TRACE(spec.name);
        auto image = decode(writePng(spec, picture, 3, 2));
        ASSERT_TRUE(image);
        EXPECT_EQ(pixelsOf(*image), expected);
    }
}

// The file stores straight colour, so each pixel is divided by its alpha on writing and multiplied
// again on reading. The test demands that this returns the very same premultiplied bytes at both
// compression settings.
TEST(PngEncode, RoundTripKeepsPremultipliedPixelsExactly)
{
    Bytes pixels;
    // A premultiplied channel cannot exceed its alpha, so c stops at a, and a - c and c / 2 stay
    // within it as well. Alpha 0 contributes a single pixel of zeros.
    for (int a = 0; a < 256; a += 15)
        for (int c = 0; c <= a; c += 17)
            pixels.insert(pixels.end(), {uint8_t(c), uint8_t(a - c), uint8_t(c / 2), uint8_t(a)});
    // The pixels are laid out as a picture one row high, so their number is its width.
    int width = static_cast<int>(pixels.size() / 4);
    auto image = test::imageOf(pixels, width, 1);
    ASSERT_TRUE(image);
    for (PngCompression compression : {PngCompression::Small, PngCompression::Fast}) {
        SCOPED_TRACE(compression == PngCompression::Fast ? "fast" : "small");
        EncodeResult png = encodePng(image->surface(), compression);
        ASSERT_FALSE(png.bytes.empty()) << png.error.description();
        auto back = decode(png.bytes);
        ASSERT_TRUE(back);
        EXPECT_EQ(pixelsOf(*back), pixels);
    }
}

// --- JPEG ------------------------------------------------------------------

std::shared_ptr<Image> astronaut()
{
    // ASSERT macros need a function returning void, so a failed load is recorded with EXPECT and
    // null is returned; callers test for it.
    Error error;
    auto image = Image::fromFile(test_support::testDataPath("astronaut.png"), &error);
    EXPECT_TRUE(image) << error.description();
    return image;
}

double meanAbsoluteDifference(const Bytes& a, const Bytes& b)
{
    // The mean is taken over bytes, not pixels. b must be at least as long as a, and an empty a
    // gives 0 / 0, which is NaN and fails the EXPECT_LT checks made on it.
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
}

TEST(Jpeg, RoundTripStaysCloseToTheOriginal)
{
    auto original = astronaut();
    ASSERT_TRUE(original);
    Bytes originalPixels = pixelsOf(*original, PixelFormat::RGBX);

    struct Case {
        double quality;
        double maxMeanError;
    };
    // These starting values let the first quality pass. The second must then produce a larger file
    // and a smaller error, so the cases have to stay in order of rising quality.
    size_t previousSize = 0;
    double previousError = 1e9;
    for (Case c : {Case{0.9, 2.5}, Case{1.0, 1.5}}) {
        SCOPED_TRACE(c.quality);
        Error error;
        Bytes jpeg = original->jpegData(c.quality, &error);
        ASSERT_FALSE(jpeg.empty()) << error.description();
        EXPECT_EQ(imageFileType(jpeg.data(), jpeg.size()), ImageFileType::Jpeg);
        auto decoded = decode(jpeg, &error);
        ASSERT_TRUE(decoded) << error.description();
        ASSERT_EQ(decoded->pixelWidth(), original->pixelWidth());
        ASSERT_EQ(decoded->pixelHeight(), original->pixelHeight());
        // The sizes were asserted equal just above, which the byte-by-byte comparison depends on.
        double meanError = meanAbsoluteDifference(pixelsOf(*decoded, PixelFormat::RGBX), originalPixels);
        EXPECT_LT(meanError, c.maxMeanError);
        EXPECT_LT(meanError, previousError);
        EXPECT_GT(jpeg.size(), previousSize);
        previousError = meanError;
        previousSize = jpeg.size();
    }
}

TEST(Jpeg, LargePicturesDecodeReducedToTheShortSideAskedFor)
{
    auto original = astronaut(); // 512 x 512
    ASSERT_TRUE(original);
    Error error;
    const Bytes jpeg = original->jpegData(0.9, &error);
    ASSERT_FALSE(jpeg.empty()) << error.description();
    // The full decode serves as the reference for the block means worked out below.
    const Bytes full = pixelsOf(*decode(jpeg, &error), PixelFormat::RGBX);
    struct Case {
        int minimumShortSide;
        int side;
        double scale;
    };
    // The sides to choose from are 512, 256, 128 and 64. A minimum of 300 stays at 512 because 256
    // is too small, 256 is met exactly by half size, 100 takes 128 because 64 falls short, and 1
    // gets the smallest, 64.
    for (Case c : {Case{0, 512, 1.0}, Case{512, 512, 1.0}, Case{300, 512, 1.0}, Case{256, 256, 0.5},
             Case{100, 128, 0.25}, Case{1, 64, 0.125}}) {
        SCOPED_TRACE(c.minimumShortSide);
        DecodeResult reduced = decodeJpeg(jpeg.data(), jpeg.size(), c.minimumShortSide);
        ASSERT_TRUE(reduced.surface) << reduced.error.description();
        auto image = Image::fromSurface(std::move(reduced.surface), reduced.scale);
        EXPECT_EQ(image->pixelWidth(), c.side);
        EXPECT_EQ(image->pixelHeight(), c.side);
        EXPECT_DOUBLE_EQ(image->scale(), c.scale);
        // The lowered scale cancels the reduction: 128 pixels at 0.25 pixels per point are again
        // 512 points.
        EXPECT_DOUBLE_EQ(image->size().width, 512.0) << "the size still tells the file's picture";
        const RgbaDecodeResult bytes = decodeJpegRgba(jpeg.data(), jpeg.size(), c.minimumShortSide);
        EXPECT_EQ(bytes.width, c.side);
        EXPECT_EQ(bytes.fileWidth, 512);
        EXPECT_EQ(bytes.rgba, pixelsOf(*image, PixelFormat::RGBA)) << "the same pixels as the surface";
        if (c.side == 256) {
            // Each pixel close to the mean of its 2 x 2 block of the full decode.
            const Bytes half = pixelsOf(*image, PixelFormat::RGBX);
            Bytes mean(half.size());
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    for (int k = 0; k < 4; ++k) {
                        // Reads channel k of one pixel in the 2 x 2 block that belongs to (x, y).
                        // For x = 3, y = 1 the block starts at column 6 of row 2, and dx = 1 picks
                        // pixel 2 * 512 + 7 = 1031.
                        auto at = [&](int dx, int dy) { return full[((2 * y + dy) * 512 + 2 * x + dx) * 4 + k]; };
                        mean[(y * 256 + x) * 4 + k] =
                            static_cast<uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
                    }
            // A tolerance is needed because scaling inside the DCT comes near to averaging pixels
            // but is not the same calculation.
            EXPECT_LT(meanAbsoluteDifference(half, mean), 2.0);
        }
    }
}

TEST(Jpeg, QualityOutsideZeroToOneIsRefused)
{
    auto image = test::imageOf(Bytes(16, 255), 2, 2);
    ASSERT_TRUE(image);
    // NaN is a case apart from the other two: it fails each ordered comparison, so a test for
    // below 0 or above 1 alone would let it through.
    for (double quality : {-0.1, 1.5, std::nan("")}) {
        Error error;
        EXPECT_TRUE(image->jpegData(quality, &error).empty());
        EXPECT_EQ(error.code, int64_t(GraphicsErrorCode::InvalidArgument));
        EXPECT_NE(error.localizedDescription().find("quality"), std::string::npos);
    }
}

// A JPEG with an APP1 Exif block right after the start marker.
Bytes withExifOrientation(const Bytes& jpeg, int orientation, bool bigEndian)
{
    // The TIFF header: byte order mark, the number 42, and the offset of the first directory,
    // which is 8 because the directory follows directly.
    Bytes tiff = bigEndian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8} : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
    // Appends a 16-bit value in the block's own byte order.
    auto u16 = [&](int v) {
        if (bigEndian)
            tiff.insert(tiff.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            tiff.insert(tiff.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    u16(1);                 // one entry
    u16(0x0112);            // orientation
    u16(3);                 // SHORT
    // The count is a 32-bit number written as two halves, so the half holding the 1 comes last in
    // big-endian order and first in little-endian.
    u16(bigEndian ? 0 : 1); // count 1 (as 32 bits)
    u16(bigEndian ? 1 : 0);
    // A SHORT sits at the start of the four-byte value field in either byte order, so the padding
    // follows it.
    u16(orientation);
    u16(0);
    tiff.insert(tiff.end(), {0, 0, 0, 0}); // no next directory
    Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    // A segment's length counts its own two bytes but not the marker. Here that is 6 bytes of Exif
    // name, 26 of TIFF data and 2 more, 34 in total, stored high byte first whatever order the
    // TIFF part uses.
    size_t length = app1.size() + 2;
    // The first two bytes are the start marker, which has to stay in front; the new segment goes
    // between it and the rest.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(), {0xff, 0xe1, uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

TEST(Jpeg, ExifOrientationBecomesTheImageOrientation)
{
    Bytes pixels(4 * 6 * 4, 200);
    Bytes jpeg = test::imageOf(pixels, 6, 4)->jpegData(0.9);
    struct Case {
        int exif;
        bool bigEndian;
        ImageOrientation orientation;
        Size size;
    };
    // Both byte orders appear among the cases. 6 and 8 are quarter turns and exchange the 6 x 4
    // size, while 9 lies outside the Exif range and reads as Up.
    const Case cases[] = {
        {6, false, ImageOrientation::Right, {4, 6}},
        {8, true, ImageOrientation::Left, {4, 6}},
        {3, true, ImageOrientation::Down, {6, 4}},
        {1, false, ImageOrientation::Up, {6, 4}},
        {9, false, ImageOrientation::Up, {6, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exif);
        Error error;
        auto image = decode(withExifOrientation(jpeg, c.exif, c.bigEndian), &error);
        ASSERT_TRUE(image) << error.description();
        EXPECT_EQ(image->orientation(), c.orientation);
        // The bitmap stays 6 wide even for quarter turns, as the orientation is recorded and not
        // applied to the pixels.
        EXPECT_EQ(image->pixelWidth(), 6);
        EXPECT_EQ(image->size(), c.size);
    }
}

TEST(Jpeg, MalformedExifBlocksReadAsUpright)
{
    // The first block has no bytes at all, so its data pointer may be null and the length must be
    // looked at before reading. The last announces one entry, which takes 12 bytes, but only 7
    // follow.
    const Bytes blocks[] = {
        {}, {'E', 'x', 'i', 'f', 0, 0},
        {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 0xff, 0xff, 0, 0},                         // directory past the end
        {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 0x20, 0},                      // 32 entries, none there
        {'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 42, 0, 8, 0, 0, 0, 0, 0},                         // no byte order
        {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1, 3, 0, 1, 0, 0}, // cut entry
    };
    for (const Bytes& block : blocks)
        EXPECT_EQ(exifOrientation(block.data(), block.size()), 1) << block.size();
}

// --- Refusals ----------------------------------------------------------------

Bytes smallPng()
{
    return writePng({"RGBA", PNG_COLOR_TYPE_RGBA, 8}, premultiplied(kGrayPicture), 4, 3);
}

Bytes smallJpeg()
{
    auto image = astronaut();
    // Without the photo this gives empty bytes, which the callers' own checks then report as a
    // failure.
    return image ? image->jpegData(0.9) : Bytes{};
}

TEST(ImageRefusal, TruncatedFilesGiveAnErrorAndNoImage)
{
    for (const Bytes& whole : {smallPng(), smallJpeg()}) {
        // More than 60 bytes ensures that the fixed lengths below fall inside the file and really
        // shorten it.
        ASSERT_GT(whole.size(), 60u);
        // Two bytes are fewer than either signature needs, so that cut is an unknown format; the
        // code is therefore checked only from 12 bytes on. Losing just the final byte must still
        // count as truncation.
        for (size_t length : {size_t(2), size_t(12), size_t(30), whole.size() / 2, whole.size() - 1}) {
            SCOPED_TRACE(length);
            Bytes cut(whole.begin(), whole.begin() + static_cast<long>(length));
            Error error;
            EXPECT_FALSE(decode(cut, &error));
            EXPECT_EQ(error.domain, GraphicsErrorDomain);
            if (length >= 12) {
                EXPECT_EQ(error.code, int64_t(GraphicsErrorCode::Truncated));
                EXPECT_NE(error.localizedDescription().find("truncated"), std::string::npos) << error.description();
            }
        }
    }
}

TEST(ImageRefusal, DamagedBytesGiveAnImageOrAnErrorNeverAFault)
{
    // Deterministic damage to small files: runs the decoders' error paths
    // under the sanitizers, which catch any read outside the buffer.
    auto photo = astronaut();
    ASSERT_TRUE(photo);
    auto crop = photo->subImage({200, 200, 48, 40});
    for (const Bytes& whole : {crop->pngData(), crop->jpegData(0.9)}) {
        // The fixed seed makes each run damage the same bytes, so a failing trial can be repeated.
        uint32_t seed = 12345;
        // A linear congruential generator whose 32-bit state wraps around. Callers shift the
        // result down because the low bits of such a generator repeat after short periods.
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
        for (int trial = 0; trial < 150; ++trial) {
            Bytes damaged = whole;
            // Gives one to four changes. A change may hit the same byte twice or write the value
            // already there, so a damaged copy can still decode, and either outcome is accepted.
            int changes = 1 + static_cast<int>(next() >> 16) % 4;
            for (int i = 0; i < changes; ++i)
                damaged[(next() >> 8) % damaged.size()] = static_cast<uint8_t>(next() >> 24);
            Error error;
            auto image = decode(damaged, &error);
            if (!image) {
                EXPECT_EQ(error.domain, GraphicsErrorDomain);
                EXPECT_FALSE(error.localizedDescription().empty());
            }
            // The reduced byte decoders get the same damage; 16 is low enough for the 48 x 40 crop
            // to be halved to 24 x 20. Bytes whose signature was destroyed go to the JPEG decoder,
            // which must refuse them itself.
            const RgbaDecodeResult bytes = imageFileType(damaged.data(), damaged.size()) == ImageFileType::Png
                ? decodePngRgba(damaged.data(), damaged.size(), 16)
                : decodeJpegRgba(damaged.data(), damaged.size(), 16);
            // A failed decode must leave no pixels and a width of 0; a successful one must have
            // exactly four bytes for each pixel.
            EXPECT_EQ(bytes.rgba.empty(), bytes.width == 0) << bytes.error.description();
            EXPECT_EQ(bytes.rgba.size(), size_t(bytes.width) * size_t(bytes.height) * 4);
        }
    }
}

// Signature and header of a PNG that claims the given size, with nothing after.
Bytes pngHeaderClaiming(png_uint_32 width, png_uint_32 height)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, appendToBytes, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    // Writes the signature and header through appendToBytes. The writer is destroyed without any
    // rows being written, so the claimed size has no data behind it.
    png_write_info(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The JPEG with the frame size in its start-of-frame header replaced.
Bytes jpegClaiming(Bytes jpeg, int width, int height)
{
    // Starts after the two-byte start marker and looks for FF C0, the baseline frame header. The
    // bound keeps i + 8, the last byte written, inside the buffer.
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) {
            // Two marker bytes, two of length and one of precision come first, then the height
            // before the width, each high byte first: 9000 is stored as 0x23, 0x28.
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            return jpeg;
        }
    }
    // Reached when no baseline frame header was found, as with empty input.
    ADD_FAILURE() << "no start-of-frame header";
    return {};
}

TEST(ImageRefusal, HeadersClaimingAHugeSizeAreRefusedBeforeDecoding)
{
    const auto badinput = os::readFile(test_support::testDataPath("badinput/huge-header-small-body.png"));
    ASSERT_TRUE(badinput);
    // 20000 x 10 is only 200000 pixels, so it must be refused for its side alone, while 8192 x
    // 8192 has shorter sides and must be refused for its 67108864 pixels.
    const Bytes files[] = {
        pngHeaderClaiming(20000, 10),
        pngHeaderClaiming(10000, 10000),
        pngHeaderClaiming(999999, 999999),
        pngHeaderClaiming(8192, 8192),
        *badinput, // 16384 x 4096 in 68 bytes
        jpegClaiming(smallJpeg(), 60000, 60000),
        jpegClaiming(smallJpeg(), 9000, 9000),
        jpegClaiming(smallJpeg(), 16384, 4096),
    };
    for (const Bytes& file : files) {
        Error error;
        EXPECT_FALSE(decode(file, &error));
        EXPECT_EQ(error.code, int64_t(GraphicsErrorCode::TooLarge));
        EXPECT_NE(error.localizedDescription().find("too large"), std::string::npos) << error.description();
    }
}

TEST(ImageRefusal, TheBudgetHoldsTheLargestPhotoTakenIn)
{
    // An accepted size gives no message. 16384 x 3000 is 49152000 pixels and passes, while 16384 x
    // 4096 has the same longer side but 67108864 pixels and does not, so the area decides between
    // them.
    EXPECT_EQ(checkImageSize(8000, 6000), "");
    EXPECT_EQ(checkImageSize(16384, 3000), "");
    // Starts as a different code so that the check below shows it was really set.
    GraphicsErrorCode code = GraphicsErrorCode::Corrupt;
    EXPECT_NE(checkImageSize(16384, 4096, &code), "");
    EXPECT_EQ(code, GraphicsErrorCode::TooLarge);
}

TEST(ImageRefusal, UnknownFormatsAndMissingFilesAreNamed)
{
    struct Case {
        Bytes bytes;
        GraphicsErrorCode code;
        const char* message;
    };
    // FF D8 is one byte short of the JPEG signature and stays unknown. With FF D9 added it is
    // recognised, so the fault comes from the JPEG decoder, which meets the end marker before any
    // picture.
    const Case cases[] = {
        {{}, GraphicsErrorCode::UnknownFormat, "no image data"},
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, GraphicsErrorCode::UnknownFormat, "unknown image format"},
        {{0xff, 0xd8}, GraphicsErrorCode::UnknownFormat, "unknown image format"},
        {{0xff, 0xd8, 0xff, 0xd9}, GraphicsErrorCode::Corrupt, "JPEG: "},
    };
    for (const Case& c : cases) {
        Error error;
        EXPECT_FALSE(decode(c.bytes, &error));
        EXPECT_EQ(error.code, int64_t(c.code));
        EXPECT_NE(error.localizedDescription().find(c.message), std::string::npos) << error.description();
    }
    // The second path exists but is a folder; both are turned away by the file type check in
    // fromFile, before anything is read.
    for (const char* path : {"/nonexistent/picture.png", "/"}) {
        Error error;
        EXPECT_FALSE(Image::fromFile(path, &error));
        EXPECT_EQ(error.code, int64_t(GraphicsErrorCode::CannotRead));
        EXPECT_NE(error.localizedDescription().find("cannot open"), std::string::npos) << error.description();
    }
}

} // namespace
} // namespace os
