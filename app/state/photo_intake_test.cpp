/*
 * Checks how a picked photo becomes the square input of face detection, and the pixel helpers
 * beside it. Most tests paint a picture whose pixels encode their own position, run one function
 * on it and decode a few output pixels to see which source pixel each came from. The expected
 * positions are worked out by hand in case tables, so a change of rounding or of edge handling
 * shows up as a wrong column or row. One test instead compares the direct route from a decoded
 * image with the two-step route of drawing it and then resampling the drawing, byte for byte.
 */
#include "app/state/photo_intake.h"

#include "engine/synthesis/picked_photo.h"
#include "os/graphics/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace app {
namespace {

// A picture whose every pixel holds its own column and row (16 bits each),
// so a sample names where it came from.
std::vector<uint8_t> coordinatePicture(int32_t width, int32_t height)
{
    // The casts come before the multiplication, so the byte count is computed in size_t and not in
    // 32-bit int.
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Low byte first, as sourceAt puts it back together: column 749 is stored as 237 and
            // 2, and 237 | 2 << 8 gives 749. Columns and rows above 65535 would wrap.
            p[0] = uint8_t(x);
            p[1] = uint8_t(x >> 8);
            p[2] = uint8_t(y);
            p[3] = uint8_t(y >> 8);
        }
    }
    return bytes;
}

struct Source {
    int column;
    int row;
    bool operator==(const Source&) const = default;
};

// `width` is the row length of the picture being sampled, which for an output is the output's
// width and not the photo's. A wrong width decodes some other pixel without any error.
Source sourceAt(const uint8_t* bytes, int32_t width, int32_t column, int32_t row)
{
    const uint8_t* p = bytes + (size_t(row) * size_t(width) + size_t(column)) * 4;
    return {p[0] | p[1] << 8, p[2] | p[3] << 8};
}

TEST(PhotoIntake, OnlyAPhotoTallerThan1024IsDrawnSmaller)
{
    // Both sides are cut down to whole pixels, not rounded. For 1 x 1025 the width is 1024 / 1025
    // = 0.999, which becomes 0, so callers have to expect an empty width.
    struct Case {
        PixelSize photo;
        PixelSize drawn;
    } cases[] = {
        {{4000, 3000}, {1365, 1024}}, // s = 1024 / 3000: 3000 s is 1024.0, 4000 s 1365.33
        {{3000, 4000}, {768, 1024}},
        {{4000, 1024}, {4000, 1024}}, // only the height is capped
        {{640, 480}, {640, 480}},
        {{1, 1025}, {0, 1024}},
    };
    for (const auto& c : cases) {
        const PixelSize drawn = cappedPickedPhotoSize(c.photo);
        EXPECT_EQ(drawn.width, c.drawn.width) << c.photo.width << " x " << c.photo.height;
        EXPECT_EQ(drawn.height, c.drawn.height) << c.photo.width << " x " << c.photo.height;
    }
}

TEST(PhotoIntake, TheDetectionInputSamplesABandAsWideAsThePhotoIsHigh)
{
    // The scale is the photo's height / 512 and the band is centred on the width. In the landscape
    // case column 100 is 250 + 97.66, cut to 347, and row 300 is 292.97, cut to 292. In the
    // portrait case the band starts at -250: column 129 gives 251.95 - 250, cut to 1, while column
    // 384 gives 500, one past the last column, and is held at 499.
    struct Case {
        int32_t width, height;
        int32_t outColumn, outRow;
        Source source;
    } cases[] = {
        // Landscape 1000 x 500 (scale 0.9765625): columns 250 to 749.
        {1000, 500, 0, 0, {250, 0}},
        {1000, 500, 511, 511, {749, 499}},
        {1000, 500, 100, 300, {347, 292}},
        // Portrait 500 x 1000 (scale 1.953125): the outer columns repeat.
        {500, 1000, 0, 10, {0, 19}},
        {500, 1000, 128, 0, {0, 0}},
        {500, 1000, 129, 0, {1, 0}},
        {500, 1000, 384, 0, {499, 0}},
        {500, 1000, 383, 0, {498, 0}},
        {500, 1000, 511, 511, {499, 998}},
        // A square of the input's size is taken as it is.
        {512, 512, 37, 401, {37, 401}},
    };
    for (const auto& c : cases) {
        const auto photo = coordinatePicture(c.width, c.height);
        const engine::RgbaPhoto input = resampleForDetection(photo.data(), c.width, c.height);
        ASSERT_FALSE(input.empty());
        EXPECT_EQ(sourceAt(input.data(), kDetectionSide, c.outColumn, c.outRow), c.source)
            << c.width << " x " << c.height << " at " << c.outColumn << ", " << c.outRow;
    }
}

// A picked photo of `width` x `height` pixels at `scale`, every pixel
// different, translucent ones among them (premultiplied, as decoded).
std::shared_ptr<os::Image> pickedPhoto(int32_t width, int32_t height, double scale)
{
    os::Surface surface = os::makeSurface(width, height);
    // Cairo asks for a flush before the pixels are touched directly and for mark_dirty afterwards;
    // without the pair it may work from stale contents.
    cairo_surface_flush(surface.get());
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // One pixel in five gets an alpha of its own, the others are opaque. At x = 5, y = 0
            // the sum 5 is divisible by 5, so alpha is 35, and red is 15 * 35 / 255 = 2. No
            // channel can exceed its alpha, as premultiplied pixels require.
            const uint32_t alpha = (x + 3 * y) % 5 == 0 ? uint32_t(x * 7 + y) % 256 : 255;
            const auto channel = [&](uint32_t v) { return (v % 256) * alpha / 255; };
            const uint32_t word = alpha << 24 | channel(x * 3) << 16 | channel(y * 5 + x) << 8 | channel(x ^ y);
            std::memcpy(os::surfaceRow(surface.get(), y) + size_t(x) * 4, &word, 4);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return os::Image::fromSurface(std::move(surface), scale);
}

TEST(PhotoIntake, APickedPhotoGivesTheInputOfItsDrawing)
{
    // Sizes are in pixels whatever the scale says. 300 x 1500 is drawn 204 x 1024, since 300 *
    // 1024 / 1500 is 204.8.
    struct Case {
        int32_t width, height;
        double scale;
    } cases[] = {
        {640, 480, 1.0}, {512, 512, 1.0}, {480, 1024, 1.0}, {768, 1024, 0.25}, // decoded reduced
        {300, 1500, 1.0},                                                      // drawn 1024 high
        {1, 1025, 1.0}, // the capped width is empty: drawn at its size
    };
    for (const auto& c : cases) {
        const auto photo = pickedPhoto(c.width, c.height, c.scale);
        ASSERT_TRUE(photo);
        PixelSize size = cappedPickedPhotoSize({c.width, c.height});
        // Same fallback as the one expected of pickedPhotoDetectionInput: a width capped to 0
        // cannot be drawn, so 1 x 1025 keeps its full size.
        if (size.width == 0)
            size = {c.width, c.height};
        const engine::RgbaPhoto drawing = engine::renderImage(*photo, {double(size.width), double(size.height)});
        ASSERT_FALSE(drawing.empty());
        const engine::RgbaPhoto expected = resampleForDetection(drawing.data(), size.width, size.height);
        const engine::RgbaPhoto input = pickedPhotoDetectionInput(*photo);
        ASSERT_FALSE(input.empty());
        // No tolerance: a shortcut inside pickedPhotoDetectionInput must blend and round exactly
        // as renderImage followed by resampleForDetection does.
        EXPECT_EQ(std::memcmp(input.data(), expected.data(), size_t(kDetectionSide) * kDetectionSide * 4), 0)
            << c.width << " x " << c.height;
    }
}

TEST(PhotoIntake, AShiftedImageRepeatsItsEdges)
{
    const auto photo = coordinatePicture(512, 512);
    // Output pixel (column, row) shows source (column + dx, row + dy), each held within 0 to 511.
    // With -20, 30 the pixel (5, 500) asks for (-15, 530) and gets (0, 511).
    struct Case {
        int32_t dx, dy;
        int32_t column, row;
        Source source;
    } cases[] = {
        {51, 0, 0, 0, {51, 0}}, // an offset of 0.1 of 512 pixels
        {51, 0, 460, 7, {511, 7}},
        {51, 0, 511, 7, {511, 7}},
        {-20, 30, 5, 500, {0, 511}},
        {-20, 30, 300, 0, {280, 30}},
    };
    for (const auto& c : cases) {
        const PixelBytes shifted = shiftedImage(photo.data(), 512, 512, c.dx, c.dy);
        ASSERT_TRUE(shifted);
        EXPECT_EQ(sourceAt(shifted.get(), 512, c.column, c.row), c.source) << c.dx << ", " << c.dy;
    }
}

TEST(PhotoIntake, MirroringSwapsColumnsOfEveryRow)
{
    // Width 1 must stay as it is, 4 swaps all its columns in pairs, and 5 has a middle column, 2,
    // that keeps its place.
    for (int32_t width : {1, 4, 5}) {
        auto photo = coordinatePicture(width, 3);
        invertImageHorizontal(photo.data(), width, 3);
        for (int32_t row = 0; row < 3; ++row)
            for (int32_t column = 0; column < width; ++column)
                EXPECT_EQ(sourceAt(photo.data(), width, column, row), (Source{width - 1 - column, row}));
    }
}

}
}
