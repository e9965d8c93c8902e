// The photo intake of the synthesis controller's requests (the runs on the
// test photo are in tests/synthesis_requests_test.cpp).

#include "engine/synthesis/picked_photo.h"

#include "os/graphics/BitmapContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace engine {
namespace {

// A bitmap whose pixel (x, y) (top row first) holds its own position:
// red x & 255, green y & 255, blue (x >> 8) << 4 | (y >> 8), opaque.
std::shared_ptr<os::Image> positionImage(
    int width, int height, os::ImageOrientation orientation = os::ImageOrientation::Up)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(x & 255);
            p[1] = static_cast<uint8_t>(y & 255);
            p[2] = static_cast<uint8_t>((x >> 8) << 4 | (y >> 8));
            p[3] = 255;
        }
    }
    auto context = os::BitmapContext::create(pixels.data(), width, height, os::PixelFormat::RGBA);
    auto image = context->makeImage();
    if (orientation == os::ImageOrientation::Up)
        return image;
    cairo_surface_reference(image->surface());
    return os::Image::fromSurface(os::adoptSurface(image->surface()), 1.0, orientation);
}

// An opaque gray bitmap.
std::shared_ptr<os::Image> plainImage(int width, int height)
{
    auto context = os::BitmapContext::create(width, height, os::PixelFormat::BGRA);
    context->fillRect(os::Rect(0, 0, width, height), os::Color{0.5, 0.5, 0.5, 1});
    return context->makeImage();
}

// The RGB of photo pixel (x, y).
std::vector<int> pickedPixel(const RgbaPhoto& picked, int x, int y)
{
    const uint8_t* p = picked.data() + (static_cast<size_t>(y) * static_cast<size_t>(picked.width()) + x) * 4;
    return {p[0], p[1], p[2]};
}

// The RGB positionImage holds at (x, y).
std::vector<int> positionAt(int x, int y)
{
    return {x & 255, y & 255, (x >> 8) << 4 | (y >> 8)};
}

bool near(const std::vector<int>& actual, const std::vector<int>& expected, int tolerance)
{
    for (size_t i = 0; i < actual.size(); ++i)
        if (std::abs(actual[i] - expected[i]) > tolerance)
            return false;
    return true;
}

// The texture side of the default face parameters.
constexpr int32_t kTextureSize = 512;

TEST(PickedPhoto, PlatformImagesAreScaledDownToTheTextureSize)
{
    const struct {
        int width, height;
        int pickedWidth, pickedHeight;
    } cases[] = {
        {3000, 2000, 768, 512}, {1000, 1500, 512, 768}, {400, 300, 400, 300},
        {512, 600, 512, 600}, // a shorter side equal to the texture size stays
    };
    for (const auto& c : cases) {
        const RgbaPhoto picked = photoFromImage(*plainImage(c.width, c.height), kTextureSize);
        ASSERT_FALSE(picked.empty()) << c.width << " x " << c.height;
        EXPECT_EQ(picked.width(), c.pickedWidth) << c.width << " x " << c.height;
        EXPECT_EQ(picked.height(), c.pickedHeight);
        EXPECT_EQ(picked.byteCount(), size_t(c.pickedWidth * c.pickedHeight * 4));
    }
    // Unscaled, the bitmap comes over pixel for pixel, top row first.
    const RgbaPhoto picked = photoFromImage(*positionImage(512, 600), kTextureSize);
    for (const auto& [x, y] : {std::pair{0, 0}, {300, 20}, {511, 599}})
        EXPECT_EQ(pickedPixel(picked, x, y), positionAt(x, y)) << x << ", " << y;
    // Halved, the top-left corner still comes first.
    const RgbaPhoto halved = photoFromImage(*positionImage(1024, 1100), kTextureSize);
    EXPECT_EQ(halved.width(), 512);
    EXPECT_TRUE(near(pickedPixel(halved, 10, 20), positionAt(20, 40), 1));
}

TEST(PickedPhoto, PickerResultsAreCutToTheirCropRectangle)
{
    const struct {
        const char* name;
        int width, height;
        os::ImageOrientation orientation;
        os::Rect crop;
        int pickedSide;
        // The picked window's pixel (0, 0) and (side - 1, side - 1) show the
        // bitmap at these points (through the scale when there is one).
        int firstX, firstY, lastX, lastY, tolerance;
    } cases[] = {
        {"as stored", 600, 500, os::ImageOrientation::Up, {100, 50, 400, 400}, 400, 100, 50, 499, 449, 0},
        {"turned", 600, 500, os::ImageOrientation::Right, {100, 50, 400, 400}, 400, 50, 100, 449, 499, 0},
        // Halved: the window (50, 25, 512, 512) of the 600 x 550 rendering.
        {"halved", 1200, 1100, os::ImageOrientation::Up, {100, 50, 1024, 1024}, 512, 100, 50, 1122, 1072, 2},
    };
    for (const auto& c : cases) {
        os::ImagePickerInfo info;
        info.originalImage = positionImage(c.width, c.height, c.orientation);
        info.cropRect = c.crop;
        const RgbaPhoto picked = photoFromPickerInfo(info, kTextureSize);
        ASSERT_FALSE(picked.empty()) << c.name;
        EXPECT_EQ(picked.width(), c.pickedSide) << c.name;
        EXPECT_EQ(picked.height(), c.pickedSide) << c.name;
        EXPECT_EQ(picked.byteCount(), size_t(c.pickedSide * c.pickedSide * 4)) << c.name;
        EXPECT_TRUE(near(pickedPixel(picked, 0, 0), positionAt(c.firstX, c.firstY), c.tolerance)) << c.name;
        EXPECT_TRUE(
            near(pickedPixel(picked, c.pickedSide - 1, c.pickedSide - 1), positionAt(c.lastX, c.lastY), c.tolerance))
            << c.name;
    }
}

TEST(PickedPhoto, PickerResultsWithoutAnImageGiveNoPhoto)
{
    os::ImagePickerInfo info;
    EXPECT_TRUE(photoFromPickerInfo(info, kTextureSize).empty());

    // Without a crop rectangle the whole bitmap is taken; an empty one
    // gives nothing.
    info.originalImage = positionImage(40, 30);
    const RgbaPhoto whole = photoFromPickerInfo(info, kTextureSize);
    EXPECT_EQ(whole.width(), 40);
    EXPECT_EQ(whole.height(), 30);
    info.cropRect = os::Rect(5, 5, 0, 10);
    EXPECT_TRUE(photoFromPickerInfo(info, kTextureSize).empty());

    EXPECT_TRUE(editedPhotoFromPickerInfo(info).empty());
    info.editedImage = positionImage(64, 48);
    const RgbaPhoto edited = editedPhotoFromPickerInfo(info);
    EXPECT_EQ(edited.width(), 64);
    EXPECT_EQ(edited.height(), 48);
    EXPECT_EQ(pickedPixel(edited, 63, 47), positionAt(63, 47));
}

TEST(PickedPhoto, RendersTheBitmapAtTheGivenSize)
{
    const auto image = positionImage(8, 6, os::ImageOrientation::Left);
    const struct {
        os::Size size;
        size_t bytes;
    } cases[] = {
        {{0, 0}, 6 * 8 * 4},                        // the size in points: turned, 6 x 8
        {{8, 6}, 8 * 6 * 4}, {{4.7, 0}, 4 * 8 * 4}, // fractions of a pixel are dropped
        {{-3, 2}, 0}, {{100000, 100000}, 0},        // more bytes than an int32 counts
    };
    for (const auto& c : cases)
        EXPECT_EQ(renderImage(*image, c.size).byteCount(), c.bytes) << c.size.width << " x " << c.size.height;
    // The bitmap as stored: its top row first, its orientation not applied.
    const RgbaPhoto photo = renderImage(*image, {8, 6});
    ASSERT_FALSE(photo.empty());
    const uint8_t* p = photo.data() + (1 * 8 + 7) * 4;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{7, 1, 0, 255}));
}

} // namespace
} // namespace engine
