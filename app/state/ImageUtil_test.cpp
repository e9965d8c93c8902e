/*
 * Checks the image helpers on synthetic pictures; where pixels name their own column and row, a
 * sampled value shows which source pixel it came from. The samplers are tested against hand-worked
 * results, then rotation and zoom against referenceSample, which applies the same four-neighbour
 * formula one channel at a time. Flipping, byte orders and the masked centre cut follow. Pictures
 * are tightly packed at four bytes a pixel, and each case builds its own, so the cases do not
 * depend on their order.
 */
#include "app/state/ImageUtil.h"

#include "os/graphics/BitmapContext.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

using Pixels = std::vector<uint8_t>;

// The cast widens y before the multiplication, so a large picture does not overflow int. The range
// is not checked: x must be below width and y inside the buffer. In a picture 4 wide, (1, 2)
// starts at byte (2 x 4 + 1) x 4 = 36.
uint8_t* at(Pixels& pixels, int width, int x, int y)
{
    return pixels.data() + (static_cast<size_t>(y) * width + x) * 4;
}

// Each pixel: column and row low bytes, a constant, opaque.
Pixels pattern(int width, int height)
{
    Pixels pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = at(pixels, width, x, y);
            pixel[0] = static_cast<uint8_t>(x);
            pixel[1] = static_cast<uint8_t>(y);
            pixel[2] = 77;
            pixel[3] = 255;
        }
    }
    return pixels;
}

// Neighbours outside the picture count as zero in all four channels, so colour and alpha fade
// together: at x = -0.5 the edge column weighs 0.5, and 77 gives 38.5, cut to 38. NaN and 1e30
// cannot be turned into a pixel index and must yield zeros.
TEST(ImageUtil, FloatSamplerWeighsNeighboursAndFadesPastTheBorder)
{
    Pixels source = pattern(4, 4);
    struct Case {
        float x, y;
        uint8_t expected[4];
    };
    const Case cases[] = {
        {1, 2, {1, 2, 77, 255}},    // on a pixel: that pixel
        {1.5f, 2, {1, 2, 77, 255}}, // (1 x 0.5 + 2 x 0.5) truncated
        {2.25f, 1.75f, {2, 1, 77, 255}},
        {-0.5f, 0, {0, 0, 38, 127}}, // half of the edge pixel
        {3.5f, 3, {1, 1, 38, 127}},  // half of the last column
        {-3, -3, {0, 0, 0, 0}},
        {NAN, 1, {0, 0, 0, 0}},
        {1e30f, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        uint8_t sample[4];
        ImageUtil::getInterpoPixelRGBAFrom(source.data(), sample, c.x, c.y, 4, 4);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(sample[channel], c.expected[channel]) << channel;
    }
}

// Coordinates carry eight fraction bits: 256 is one pixel, 384 one and a half. The base pixel is
// held between 0 and size - 2, which leaves a right and a lower neighbour to read, so points
// outside keep full alpha instead of fading.
TEST(ImageUtil, FixedPointSamplersClampTheirBase)
{
    Pixels source = pattern(4, 3);
    struct Case {
        int32_t x, y;
        uint8_t expected[4];
    };
    const Case cases[] = {
        {1 << 8, 1 << 8, {1, 1, 77, 255}},
        {(1 << 8) + 128, 1 << 8, {1, 1, 77, 255}}, // (1 + 2) / 2 = 1.5 truncated
        {256 * 4, 0, {2, 0, 77, 255}},             // beyond the right edge: column w - 2, fraction 0
        {-300, -1, {0, 0, 77, 255}},
    };
    for (const Case& c : cases) {
        uint8_t rgba[4];
        uint8_t rgb[3] = {9, 9, 9};
        ImageUtil::igetInterpoPixelRGBAFrom(source.data(), rgba, c.x, c.y, 4, 3);
        ImageUtil::igetInterpoPixelRGBFrom(source.data(), rgb, c.x, c.y, 4, 3);
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(rgba[channel], c.expected[channel]) << c.x << " channel " << channel;
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(rgb[channel], c.expected[channel]);
    }
    // For x = 9.5 the base column is held at 2 but the fraction stays 0.5, so red is (2 + 3) / 2 =
    // 2.5, cut to 2. A fraction measured from the held base would be 7.5 and give 9.
    uint8_t rgb[3];
    ImageUtil::getInterpoPixelRGBFrom(source.data(), rgb, 9.5f, 1.5f, 4, 3); // clamped base, unclamped fraction
    EXPECT_EQ(rgb[0], 2);
    EXPECT_EQ(rgb[1], 1);
}

// Each destination pixel fetches its colour from the point turned back about (256, 256). After a
// quarter turn, (256, 300), 44 below the centre, reads the point 44 to its right, (300, 256),
// where the mark is.
TEST(ImageUtil, RotationTurnsAboutTheCentre)
{
    const int side = 512;
    Pixels original(static_cast<size_t>(side) * side * 4, 0);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            at(original, side, x, y)[3] = static_cast<uint8_t>((x * 7 + y * 13) & 255);
    }
    at(original, side, 300, 256)[0] = 255; // one marked pixel

    Pixels unturned = original;
    ImageUtil::rotateImageRGBA(unturned.data(), side, side, 0);
    EXPECT_EQ(unturned, original);

    Pixels turned = original;
    // The float nearest to pi / 2 has a cosine that is tiny but not 0, so the fetched point can
    // miss the marked pixel by a sliver and blend in a little of its neighbours.
    ImageUtil::rotateImageRGBA(turned.data(), side, side, std::numbers::pi_v<float> / 2);
    EXPECT_GE(at(turned, side, 256, 300)[0], 250); // from the source point (300, 256), up to rounding
    EXPECT_EQ(at(turned, side, 300, 256)[0], 0);
}

// The sampler as the formula states it, one channel at a time.
void referenceSample(const Pixels& source, int width, int height, float x, float y, uint8_t* out)
{
    // A plain cast would turn -0.5 into column 0 with fraction -0.5; floor gives column -1 with
    // fraction 0.5. The coordinates must be finite and fit an int.
    int ix = static_cast<int>(std::floor(x));
    int iy = static_cast<int>(std::floor(y));
    float ax = x - static_cast<float>(ix);
    float ay = y - static_cast<float>(iy);
    // The 1.0 is a double, so three weights are worked out in double and then rounded to float,
    // while the last is a float product. A last-bit difference in a weight can carry a sum across
    // a whole number and change the truncated byte.
    float weights[4] = {static_cast<float>((1.0 - ay) * (1.0 - ax)), static_cast<float>((1.0 - ay) * ax),
        static_cast<float>(ay * (1.0 - ax)), ay * ax};
    int columns[4] = {ix, ix + 1, ix, ix + 1};
    int rows[4] = {iy, iy, iy + 1, iy + 1};
    for (int c = 0; c < 4; ++c) {
        float sum = 0;
        for (int n = 0; n < 4; ++n) {
            if (columns[n] >= 0 && columns[n] < width && rows[n] >= 0 && rows[n] < height)
                sum += weights[n] *
                    static_cast<float>(source[(static_cast<size_t>(rows[n]) * width + columns[n]) * 4 + c]);
        }
        out[c] = static_cast<uint8_t>(static_cast<int>(sum));
    }
}

// Demands identical bytes, with no tolerance, so the order of the float operations is part of the
// test: merging the two divisions by 1.7f into one, for instance, can shift a rounding and fail
// it.
TEST(ImageUtil, RotationAndZoomMatchTheFormulaByteForByte)
{
    const int width = 97, height = 61;
    Pixels source(static_cast<size_t>(width) * height * 4);
    for (size_t n = 0; n < source.size(); ++n)
        source[n] = static_cast<uint8_t>((n * 2654435761u) >> 24);
    const float cx = 0.5f * width, cy = 0.5f * height;
    for (float angle : {0.3f, -1.1f, 2.9f}) {
        Pixels turned = source;
        ImageUtil::rotateImageRGBA(turned.data(), width, height, angle);
        float s = std::sin(angle), k = std::cos(angle);
        for (int i = 0; i < height; ++i) {
            for (int j = 0; j < width; ++j) {
                uint8_t expected[4];
                float fj = static_cast<float>(j), fi = static_cast<float>(i);
                referenceSample(source, width, height, cx + k * (fj - cx) + s * (fi - cy),
                    cy - s * (fj - cx) + k * (fi - cy), expected);
                ASSERT_EQ(0, std::memcmp(expected, at(turned, width, j, i), 4)) << angle << " at " << j << "," << i;
            }
        }
    }
    Pixels zoomed = source;
    ImageUtil::zoomMoveImageRGBA(zoomed.data(), width, height, 3.5f, -2.25f, 1.7f);
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            uint8_t expected[4];
            float fj = static_cast<float>(j), fi = static_cast<float>(i);
            referenceSample(source, width, height, cx + (fj - cx) / 1.7f - 3.5f / 1.7f,
                cy + (fi - cy) / 1.7f - -2.25f / 1.7f, expected);
            ASSERT_EQ(0, std::memcmp(expected, at(zoomed, width, j, i), 4)) << j << "," << i;
        }
    }
}

// At zoom 2, column x reads source column 32 + (x - 32) / 2 = 16 + x / 2. Only even pixels are
// checked, since odd ones fall halfway between source pixels.
TEST(ImageUtil, ZoomAndMove)
{
    const int side = 64;
    Pixels source = pattern(side, side);
    Pixels zoomed = source;
    ImageUtil::zoomMoveImageRGBA(zoomed.data(), side, side, 0, 0, 2);
    for (int y = 0; y < side; y += 2) {
        for (int x = 0; x < side; x += 2) {
            EXPECT_EQ(at(zoomed, side, x, y)[0], 16 + x / 2);
            EXPECT_EQ(at(zoomed, side, x, y)[1], 16 + y / 2);
        }
    }

    Pixels moved = source;
    // Column x now reads column x - 10: column 63 gets 53, and columns 0 to 9 read outside the
    // picture.
    ImageUtil::zoomMoveImageRGBA(moved.data(), side, side, 10, 0, 1);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(at(moved, side, x, y)[3], 0); // a transparent strip at the left
        EXPECT_EQ(at(moved, side, 10, y)[0], 0);
        EXPECT_EQ(at(moved, side, 63, y)[0], 53);
    }
    Pixels unchanged = source;
    ImageUtil::zoomMoveImageRGBA(unchanged.data(), side, side, 0, 0, 0); // no zoom of 0
    EXPECT_EQ(unchanged, source);
}

TEST(ImageUtil, Flip)
{
    // One row, an even count, and an odd count whose middle row stays put: at height 5, row 2 gets
    // 5 - 1 - 2 = 2.
    for (int height : {1, 4, 5}) {
        Pixels source = pattern(3, height);
        Pixels flipped = source;
        ImageUtil::invertImageDataUpsideDown4(flipped.data(), 3, height);
        for (int y = 0; y < height; ++y)
            EXPECT_EQ(at(flipped, 3, 2, y)[1], height - 1 - y);
        ImageUtil::invertImageDataUpsideDown4(flipped.data(), 3, height);
        EXPECT_EQ(flipped, source);
    }
}

// The checked pixel holds four different values, so each byte position shows which channel landed
// there. Reading the bytes back under the same bitmapInfo then catches a reader and a writer that
// disagree.
TEST(ImageUtil, BuffersAndImagesRoundTripInEachByteOrder)
{
    Pixels rgba = pattern(5, 3);
    auto image = ImageUtil::UIImageFromData2(rgba.data(), 5, 3, 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 5);
    struct Case {
        uint32_t bitmapInfo;
        int order[4]; // where R, G, B, A land
    };
    for (const Case& c : {Case{1, {0, 1, 2, 3}}, Case{0x2001, {3, 2, 1, 0}}, Case{0x2002, {2, 1, 0, 3}}}) {
        SCOPED_TRACE(c.bitmapInfo);
        PixelBytes bytes = ImageUtil::dataFromUIImage2(*image, c.bitmapInfo);
        ASSERT_TRUE(bytes);
        const uint8_t* pixel = bytes.get() + (2 * 5 + 4) * 4; // column 4, row 2
        EXPECT_EQ(pixel[c.order[0]], 4);
        EXPECT_EQ(pixel[c.order[1]], 2);
        EXPECT_EQ(pixel[c.order[2]], 77);
        EXPECT_EQ(pixel[c.order[3]], 255);
        auto back = ImageUtil::UIImageFromData2(bytes.get(), 5, 3, c.bitmapInfo);
        PixelBytes again = ImageUtil::dataFromUIImage0(*back);
        EXPECT_EQ(Pixels(again.get(), again.get() + rgba.size()), rgba);
    }
    EXPECT_FALSE(ImageUtil::dataFromUIImage2(*image, 0x1234));
    EXPECT_FALSE(ImageUtil::UIImageFromData2(rgba.data(), 0, 3, 1));

    // Drawn at 0.99: the top row and the right column stay empty.
    auto big = ImageUtil::UIImageFromData2(pattern(100, 100).data(), 100, 100, 1);
    // The 100 pixels shrink to 99 and sit in the lower left corner, so column 0 of the last row is
    // opaque.
    PixelBytes shrunk = ImageUtil::dataFromUIImage(*big);
    EXPECT_EQ(shrunk[(0 * 100 + 50) * 4 + 3], 0);
    EXPECT_EQ(shrunk[(50 * 100 + 99) * 4 + 3], 0);
    EXPECT_EQ(shrunk[(99 * 100 + 0) * 4 + 3], 255);
}

// The square output takes the centred 320 x 320 part, which starts at row (480 - 320) / 2 = 80.
// With 320 / 64 = 5 source pixels to each output pixel, pixel (j, i) has red j and green 16 + i
// before scaling.
TEST(ImageUtil, CutOutSamplesTheCentreAndAppliesTheMask)
{
    // A 320 x 480 picture whose pixels name their column / 5 and row / 5.
    const int width = 320, height = 480;
    Pixels source(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = at(source, width, x, y);
            pixel[0] = static_cast<uint8_t>(x / 5);
            pixel[1] = static_cast<uint8_t>(y / 5);
            // Blue is 0 at the expected sample points, where column and row are multiples of 5; a
            // sample one row off has at least 10, still 9 after scaling.
            pixel[2] = static_cast<uint8_t>(x % 5 + 10 * (y % 5));
            pixel[3] = 255;
        }
    }
    auto image = ImageUtil::UIImageFromData2(source.data(), width, height, 1);
    Pixels maskPixels(64 * 64 * 4, 255);
    for (int x = 0; x < 64; ++x)
        at(maskPixels, 64, x, 0)[1] = 0; // top row: green 0
    auto mask = ImageUtil::UIImageFromData2(maskPixels.data(), 64, 64, 1);

    auto cut = ImageUtil::cutOutImageCenterWithAlphaImage(*image, width, height, 64, 64, mask.get());
    ASSERT_TRUE(cut);
    PixelBytes out = ImageUtil::dataFromUIImage2(*cut, 0x2001); // A, B, G, R
    for (int i = 1; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            const uint8_t* pixel = out.get() + (static_cast<size_t>(i) * 64 + j) * 4;
            ASSERT_EQ(pixel[0], 255);
            // Column 5 j, row 80 + 5 i, each colour scaled by 255 / 256.
            ASSERT_EQ(pixel[3], (j * 255) >> 8) << j;
            ASSERT_EQ(pixel[2], ((16 + i) * 255) >> 8) << i;
            ASSERT_EQ(pixel[1], 0);
        }
    }
    for (int j = 0; j < 64; ++j)
        EXPECT_EQ(out[j * 4], 0); // green 0 in the mask: transparent

    // At least twice as wide as the output: reduced; else the centre as it is.
    Pixels square = pattern(100, 100);
    auto narrow = ImageUtil::UIImageFromData2(square.data(), 100, 100, 1);
    // A width of 100 is below 2 x 64 = 128, so nothing is reduced, and the first output pixel is
    // source pixel (18, 18).
    auto kept = ImageUtil::cutOutImageCenterWithAlphaImage(*narrow, 100, 100, 64, 64, nullptr);
    PixelBytes keptBytes = ImageUtil::dataFromUIImage2(*kept, 0x2001);
    EXPECT_EQ(keptBytes[3], (18 * 255) >> 8); // column 18 = 50 - 32
    EXPECT_EQ(keptBytes[2], (18 * 255) >> 8); // row 18

    // A caller that claims a larger source reads nothing past the image.
    auto claimed = ImageUtil::cutOutImageCenterWithAlphaImage(*narrow, 1000, 1000, 64, 64, nullptr);
    ASSERT_TRUE(claimed);
}

}
