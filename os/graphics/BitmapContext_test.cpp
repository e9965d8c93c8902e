/*
 * Checks BitmapContext by drawing pictures a few pixels in size and comparing buffer bytes, or
 * points mapped by transform(), with values worked out by hand. Placement tests use a picture
 * whose red values number its pixels from 1, top row first, so a flip or a turn shows up as a
 * reordering of those numbers. Expected values are listed in memory order, top row first, even
 * where the context's y axis points up. Tolerances appear where filtering, mask blending or
 * trigonometry may round.
 */
#include "os/graphics/BitmapContext.h"

#include "os/graphics/test_pixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace os {
namespace {

using test::Bytes;
using test::imageOf;
using test::indexPicture;
using test::pixelsOf;

// Premultiplied R, G, B, A of a 2 x 2 picture: opaque, transparent, half, opaque.
const Bytes kPicture = {
    200,
    100,
    50,
    255,
    0,
    0,
    0,
    0,
    64,
    32,
    16,
    128,
    10,
    20,
    30,
    255,
};

// Draws one pixel to one pixel over zeroed memory, where blending adds nothing to the source, so
// the expected bytes are the premultiplied picture itself in each byte order. The same drawing is
// repeated over an owned buffer, a caller's buffer and a misaligned one, which for BGRA covers
// both the in-place path and the copying path.
TEST(BitmapContext, DrawnPictureReadsBackInEachByteOrder)
{
    struct Case {
        PixelFormat format;
        Bytes expected;
    };
    const Case cases[] = {
        {PixelFormat::RGBA, kPicture},
        {PixelFormat::ABGR, {255, 50, 100, 200, 0, 0, 0, 0, 128, 16, 32, 64, 255, 30, 20, 10}},
        {PixelFormat::BGRA, {50, 100, 200, 255, 0, 0, 0, 0, 16, 32, 64, 128, 30, 20, 10, 255}},
        // No alpha: the picture laid over the context's black.
        {PixelFormat::RGBX, {200, 100, 50, 255, 0, 0, 0, 255, 64, 32, 16, 255, 10, 20, 30, 255}},
    };
    auto image = imageOf(kPicture, 2, 2);
    ASSERT_TRUE(image);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        auto owned = BitmapContext::create(2, 2, c.format);
        ASSERT_TRUE(owned);
        owned->drawImage(*image, {0, 0, 2, 2});
        EXPECT_EQ(Bytes(owned->data(), owned->data() + 16), c.expected);

        Bytes buffer(16, 0);
        auto over = BitmapContext::create(buffer.data(), 2, 2, c.format);
        ASSERT_TRUE(over);
        over->drawImage(*image, {0, 0, 2, 2});
        EXPECT_EQ(buffer, c.expected);

        // A buffer that does not start on a 4-byte boundary.
        Bytes padded(17, 0);
        // Starting one byte in breaks the 4-byte alignment, so even BGRA has to go through a
        // separate surface. The 17th byte makes room for the shift.
        auto unaligned = BitmapContext::create(padded.data() + 1, 2, 2, c.format);
        ASSERT_TRUE(unaligned);
        unaligned->drawImage(*image, {0, 0, 2, 2});
        EXPECT_EQ(Bytes(padded.begin() + 1, padded.end()), c.expected);

        // Back from the buffer into an image: the same picture again.
        Bytes expectedImage = c.format == PixelFormat::RGBX ? pixelsOf(*over->makeImage()) : kPicture;
        // RGBX has lost the original alpha, so its result is compared with makeImage() instead of
        // kPicture.
        EXPECT_EQ(pixelsOf(*imageOf(c.expected, 2, 2, c.format)), expectedImage);
    }
}

TEST(BitmapContext, MakeImageSeesBytesTheCallerWroteWithoutDrawing)
{
    // RGBX does not fit this expectation: the untouched pixel must come back with alpha 0, while
    // an RGBX image is opaque.
    for (PixelFormat format : {PixelFormat::RGBA, PixelFormat::ABGR, PixelFormat::BGRA}) {
        Bytes buffer(16, 0);
        auto context = BitmapContext::create(buffer.data(), 2, 2, format);
        ASSERT_TRUE(context);
        context->fillRect({0, 0, 1, 1}, {1, 0, 0, 1});       // bottom-left pixel: memory row 1
        // Four equal bytes mean opaque white in any of the byte orders, so one assignment serves
        // all three.
        buffer[0] = buffer[1] = buffer[2] = buffer[3] = 255; // top-left pixel white
        // This draw has to pick up the white pixel written by hand and keep it when the result is
        // stored back.
        context->fillRect({1, 0, 1, 1}, {0, 0, 1, 1});
        EXPECT_EQ(
            pixelsOf(*context->makeImage()), (Bytes{255, 255, 255, 255, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 255}))
            << static_cast<int>(format);
    }
}

// Red channel of each pixel of an RGBA buffer, rows top first.
std::vector<int> reds(const uint8_t* rgba, int width, int height)
{
    std::vector<int> out;
    for (int i = 0; i < width * height; ++i)
        out.push_back(rgba[4 * i]);
    return out;
}

TEST(BitmapContext, OriginsAndImageRules)
{
    auto image = imageOf(indexPicture(2, 2), 2, 2);
    struct Case {
        const char* name;
        Origin origin;
        bool upright;
        std::vector<int> expected;
    };
    // The bitmap rule puts the image's top row at maximum y, which is the bottom of the picture
    // when y points down; hence 3, 4 come first in the second case. The view rule puts it at
    // minimum y, so the outcomes swap.
    const Case cases[] = {
        {"bottom-left, bitmap rule: upright", Origin::BottomLeft, false, {1, 2, 3, 4}},
        {"top-left, bitmap rule: upside down", Origin::TopLeft, false, {3, 4, 1, 2}},
        {"top-left, view rule: upright", Origin::TopLeft, true, {1, 2, 3, 4}},
        {"bottom-left, view rule: upside down", Origin::BottomLeft, true, {3, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto context = BitmapContext::create(2, 2, PixelFormat::RGBA, c.origin);
        if (c.upright)
            context->drawImageUpright(*image, {0, 0, 2, 2});
        else
            context->drawImage(*image, {0, 0, 2, 2});
        EXPECT_EQ(reds(context->data(), 2, 2), c.expected);
    }
}

TEST(BitmapContext, VerticalFlipTransformPutsTheBottomRowFirst)
{
    // The texture loader's read-back: translate by the height, scale y by -1.
    auto image = imageOf(indexPicture(3, 3), 3, 3);
    auto context = BitmapContext::create(3, 3, PixelFormat::RGBA);
    // The later call acts on points first: y is negated, then raised by 3, giving 3 - y. The
    // image's top row, at y = 3, therefore ends at y = 0, the last row in memory.
    context->translate(0, 3);
    context->scale(1, -1);
    context->drawImage(*image, {0, 0, 3, 3});
    EXPECT_EQ(reds(context->data(), 3, 3), (std::vector<int>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
}

TEST(BitmapContext, OrientationTurnsTheBitmapForUprightDrawing)
{
    // Bitmap 3 x 2:  1 2 3 / 4 5 6.
    struct Case {
        ImageOrientation orientation;
        // The size as displayed. The four Left and Right cases are quarter turns, so 3 x 2 becomes
        // 2 x 3.
        int width, height;
        std::vector<int> expected;
    };
    // Left is a quarter turn counter-clockwise: the right column 3, 6 becomes the top row. Right
    // turns clockwise, so the left column read upwards, 4, 1, comes first. LeftMirrored swaps rows
    // and columns, which puts 1, 4 on top.
    const Case cases[] = {
        {ImageOrientation::Up, 3, 2, {1, 2, 3, 4, 5, 6}},
        {ImageOrientation::Down, 3, 2, {6, 5, 4, 3, 2, 1}},
        {ImageOrientation::Left, 2, 3, {3, 6, 2, 5, 1, 4}},
        {ImageOrientation::Right, 2, 3, {4, 1, 5, 2, 6, 3}},
        {ImageOrientation::UpMirrored, 3, 2, {3, 2, 1, 6, 5, 4}},
        {ImageOrientation::DownMirrored, 3, 2, {4, 5, 6, 1, 2, 3}},
        {ImageOrientation::LeftMirrored, 2, 3, {1, 4, 2, 5, 3, 6}},
        {ImageOrientation::RightMirrored, 2, 3, {6, 3, 5, 2, 4, 1}},
    };
    auto bitmap = imageOf(indexPicture(3, 2), 3, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        // The extra reference is dropped by the shared pointer's deleter, so each image shares the
        // bitmap's pixels and releases only its own hold on them.
        auto image = Image::fromSurface(
            std::shared_ptr<cairo_surface_t>(cairo_surface_reference(bitmap->surface()), cairo_surface_destroy), 1.0,
            c.orientation);
        EXPECT_EQ(image->size(), (Size{double(c.width), double(c.height)}));
        auto context = BitmapContext::create(c.width, c.height, PixelFormat::RGBA, Origin::TopLeft);
        context->drawImageUpright(*image, {0, 0, double(c.width), double(c.height)});
        EXPECT_EQ(reds(context->data(), c.width, c.height), c.expected);
    }
}

TEST(BitmapContext, TransformCallsComposeLikeTheBitmapContextConvention)
{
    auto context = BitmapContext::create(8, 8, PixelFormat::RGBA);
    // The internal flip to cairo's y-down space must not show in transform().
    EXPECT_EQ(context->transform(), AffineTransform{});
    context->translate(4, 2);
    context->scale(2, 3);
    // (1, 1) is scaled to (2, 3) first and then moved by (4, 2), giving (6, 5). The opposite order
    // would give (10, 9).
    Point p = context->transform().apply({1, 1});
    EXPECT_DOUBLE_EQ(p.x, 6);
    EXPECT_DOUBLE_EQ(p.y, 5);
    context->save();
    context->rotate(std::numbers::pi / 2); // +x turns to +y
    // The rotation acts before the scale: (1, 0) turns to (0, 1), scales to (0, 3) and moves to
    // (4, 5). The cosine of a quarter turn is not exactly zero in doubles, hence the tolerance.
    p = context->transform().apply({1, 0});
    EXPECT_NEAR(p.x, 4, 1e-12);
    EXPECT_NEAR(p.y, 5, 1e-12);
    context->concat(AffineTransform::translation(1, 0));
    // The concatenated shift comes before the rotation, so the origin becomes (1, 0) and then
    // follows the path of the previous point to (4, 5).
    p = context->transform().apply({0, 0});
    EXPECT_NEAR(p.x, 4, 1e-12);
    EXPECT_NEAR(p.y, 5, 1e-12);
    context->restore();
    p = context->transform().apply({1, 1});
    EXPECT_DOUBLE_EQ(p.x, 6);
    EXPECT_DOUBLE_EQ(p.y, 5);
    context->restore(); // unbalanced: ignored
    // The x shift of 4 was set before the save, so it must survive the surplus restore.
    EXPECT_DOUBLE_EQ(context->transform().apply({0, 0}).x, 4);

    auto topLeft = BitmapContext::create(8, 6, PixelFormat::RGBA, Origin::TopLeft);
    EXPECT_EQ(topLeft->transform(), (AffineTransform{1, 0, 0, -1, 0, 6}));
}

TEST(BitmapContext, FillUnderRotationLandsWhereTheTransformSays)
{
    // Bottom-left origin, 4 x 4: rotate a quarter about (2, 2); the unit
    // square at (2, 2)-(3, 3) turns to (1, 2)-(2, 3), which is memory row 1,
    // column 1.
    auto context = BitmapContext::create(4, 4, PixelFormat::RGBA);
    // For a point these three calls run from last to first: corner (3, 3) moves to (1, 1), turns
    // to (-1, 1) and moves back to (1, 3).
    context->translate(2, 2);
    context->rotate(std::numbers::pi / 2);
    context->translate(-2, -2);
    context->fillRect({2, 2, 1, 1}, {0, 1, 0, 1});
    // Reads the green byte. Exact 0 or 255 is expected because the turned square still covers one
    // whole pixel. Its y range 2 to 3 is the second row from the top of a picture 4 high.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(context->data()[4 * (row * 4 + col) + 1], row == 1 && col == 1 ? 255 : 0) << row << "," << col;
}

TEST(BitmapContext, MaskClipPaintsOnlyWhereTheMaskIsBlack)
{
    // Mask 4 x 2 (rows top first): black, black, white, gray 128 / black, white, transparent, black.
    Bytes mask = {
        0,
        0,
        0,
        255,
        0,
        0,
        0,
        255,
        255,
        255,
        255,
        255,
        128,
        128,
        128,
        255,
        0,
        0,
        0,
        255,
        255,
        255,
        255,
        255,
        0,
        0,
        0,
        0,
        0,
        0,
        0,
        255,
    };
    auto maskImage = imageOf(mask, 4, 2);
    Bytes gray;
    for (int i = 0; i < 8; ++i)
        gray.insert(gray.end(), {200, 200, 200, 255});
    auto photo = imageOf(gray, 4, 2);
    auto context = BitmapContext::create(4, 2, PixelFormat::RGBA);
    context->save();
    // Mask and context are both 4 x 2, so each mask pixel governs one picture pixel without
    // filtering.
    context->clipToMask({0, 0, 4, 2}, *maskImage);
    context->drawImage(*photo, {0, 0, 4, 2});
    context->restore();
    std::vector<int> alphas;
    for (int i = 0; i < 8; ++i)
        alphas.push_back(context->data()[4 * i + 3]);
    // The photo is opaque, so the resulting alpha equals the mask's coverage: black gives 255,
    // gray 128 gives 255 - 128 = 127, and both white and transparent give 0.
    EXPECT_EQ(alphas, (std::vector<int>{255, 255, 0, 127, 255, 0, 0, 255}));
    EXPECT_EQ(context->data()[0], 200);

    // After restore the clip is gone.
    context->fillRect({0, 0, 4, 2}, {0, 0, 1, 1});
    // Pixel 2 lies under a white mask pixel and was blocked before; an opaque value shows that the
    // fill was not masked.
    EXPECT_EQ(context->data()[4 * 2 + 3], 255);
}

TEST(BitmapContext, MaskIsStretchedIntoItsRectangleAndClipsOutsideIt)
{
    // A 1 x 2 mask (black over white) laid into the left half of a 4 x 4
    // bottom-left context: its top (black) half covers the upper-left 2 x 2.
    auto mask = imageOf({0, 0, 0, 255, 255, 255, 255, 255}, 1, 2);
    auto context = BitmapContext::create(4, 4, PixelFormat::RGBA);
    context->clipToMask({0, 0, 2, 4}, *mask);
    context->fillRect({0, 0, 4, 4}, {1, 1, 1, 1});
    // Rows 1 and 2 straddle the mask's middle and get a blend.
    const int expected[4][4] = {{255, 255, 0, 0}, {-1, -1, 0, 0}, {-1, -1, 0, 0}, {0, 0, 0, 0}};
    // Compares alpha only, skipping the entries marked -1. Columns 2 and 3 lie outside the mask's
    // rectangle and must stay empty although the fill covers them.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            if (expected[row][col] >= 0) {
                EXPECT_EQ(context->data()[4 * (row * 4 + col) + 3], expected[row][col]) << row << "," << col;
            }
}

TEST(BitmapContext, MasksAccumulate)
{
    auto left = imageOf({0, 0, 0, 255, 255, 255, 255, 255}, 2, 1); // black, white
    auto half = imageOf({128, 128, 128, 255, 128, 128, 128, 255}, 2, 1);
    auto context = BitmapContext::create(2, 1, PixelFormat::RGBA);
    context->clipToMask({0, 0, 2, 1}, *left);
    context->clipToMask({0, 0, 2, 1}, *half);
    context->fillRect({0, 0, 2, 1}, {1, 1, 1, 1});
    // Coverages multiply: the black pixel passes everything and the gray one 127 of 255, so about
    // 127 remains. On the right the white pixel of the first mask keeps the result at 0 whatever
    // the second allows.
    EXPECT_NEAR(context->data()[3], 127, 1);
    EXPECT_EQ(context->data()[7], 0);
}

TEST(BitmapContext, ScalingAveragesAndKeepsEdgesOpaque)
{
    // A uniform 4 x 4 image drawn into 3 x 3 stays uniform and opaque to the
    // edges; a 2 x 2 checker of black and white drawn into 1 x 1 averages.
    Bytes green(4 * 16);
    // Sets green and alpha only, which makes every pixel opaque green.
    for (size_t i = 0; i < green.size(); i += 4)
        green[i + 1] = green[i + 3] = 255;
    auto uniform = imageOf(green, 4, 4);
    auto context = BitmapContext::create(3, 3, PixelFormat::RGBA);
    context->drawImage(*uniform, {0, 0, 3, 3});
    // Border pixels are included because a filter that blended in transparency from beyond the
    // image would lower their alpha below 255.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(context->data()[4 * i + 1], 255) << i;
        EXPECT_EQ(context->data()[4 * i + 3], 255) << i;
    }

    auto checker = imageOf({0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}, 2, 2);
    auto one = BitmapContext::create(1, 1, PixelFormat::RGBA);
    one->drawImage(*checker, {0, 0, 1, 1});
    // Two black and two white pixels average 127.5.
    EXPECT_NEAR(one->data()[0], 128, 2);
    EXPECT_EQ(one->data()[3], 255);

    // One white column in four, shrunk four times: every source column counts
    // (a quarter white), none is skipped between samples.
    Bytes stripes;
    for (int x = 0; x < 16; ++x) {
        // White falls at x = 1, 5, 9 and 13, one in each group of four that shrinks to a single
        // pixel. The average is 255 / 4, about 64; sampling only some columns could give 0 or far
        // too much.
        uint8_t v = x % 4 == 1 ? 255 : 0;
        stripes.insert(stripes.end(), {v, v, v, 255});
    }
    auto narrow = BitmapContext::create(4, 1, PixelFormat::RGBA);
    narrow->drawImage(*imageOf(stripes, 16, 1), {0, 0, 4, 1});
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(narrow->data()[4 * i], 64, 2) << i;
}

TEST(BitmapContext, RefusesSizesItCannotHold)
{
    // The first two sizes are not positive, and the other two are too large: one by a single long
    // side, the other at 324,000,000 bytes.
    for (auto [w, h] : {std::pair{0, 4}, {4, -1}, {20000, 1}, {9000, 9000}}) {
        Error error;
        EXPECT_FALSE(BitmapContext::create(w, h, PixelFormat::RGBA, Origin::BottomLeft, &error));
        EXPECT_NE(error.localizedDescription().find("bitmap context"), std::string::npos);
    }
    Error error;
    // The leading null pointer selects the overload for a caller's buffer, so this must fail even
    // though the size is valid.
    EXPECT_FALSE(BitmapContext::create(nullptr, 2, 2, PixelFormat::RGBA, Origin::BottomLeft, &error));
    EXPECT_FALSE(error.domain.empty());
}

} // namespace
} // namespace os
