/*
 * Compares renderings with stored PNG files, or rewrites those files when golden files are being
 * updated. One path takes an RgbaPicture, ignores alpha and reports through gtest macros; the
 * other takes an os::Image, counts alpha and returns a result for the caller to assert. Both
 * compare unpremultiplied colours and ask showsAlready before they replace a file.
 */
#include "tests/support/golden_image.h"

#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"
#include "os/graphics/surface.h"
#include "tests/support/test_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace test_support {
namespace {

// Counts pixels, not channels: the first channel over the tolerance ends the check of its pixel.
// With tolerance 8, 100 against 108 passes and 100 against 109 counts. The buffers must be equally
// large, since only the expected one bounds the loop.
size_t differingPixels(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, int tolerance)
{
    size_t differing = 0;
    for (size_t i = 0; i < expected.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(int(expected[i + c]) - int(actual[i + c])) > tolerance) {
                ++differing;
                break;
            }
        }
    }
    return differing;
}

// The straight colour of pixel (x, y) of an image (top-left origin), as
// red, green, blue, alpha.
std::array<int, 4> straightPixel(const os::Image& image, int x, int y)
{
    const uint8_t* p = os::surfaceRow(image.surface(), y) + 4 * x;
    const int a = p[3];
    // Adding a / 2 rounds to the nearest value: a stored 50 at alpha 100 gives (12750 + 50) / 100
    // = 128. Alpha 0 yields 0 instead of a division by zero.
    auto straight = [a](int c) { return a ? (c * 255 + a / 2) / a : 0; };
    return {straight(p[2]), straight(p[1]), straight(p[0]), a};
}

RgbaPicture rgbaOf(const os::Image& image)
{
    cairo_surface_t* surface = image.surface();
    // Cairo may still hold pending drawing, so the surface is flushed before its memory is read
    // directly.
    cairo_surface_flush(surface);
    RgbaPicture picture{image.pixelWidth(), image.pixelHeight(), {}};
    picture.pixels.resize(size_t(picture.width) * picture.height * 4);
    for (int y = 0; y < picture.height; ++y)
        os::unpremultiplyToRgba(
            os::surfaceRow(surface, y), &picture.pixels[size_t(y) * picture.width * 4], picture.width);
    return picture;
}

// Whether the PNG at `path` already shows `picture` exactly (its colour
// channels, and alpha too unless `opaque`). An update leaves such a golden
// file alone: the same picture encoded anew may come out as other bytes,
// and a golden file changes only when its picture does.
bool showsAlready(const std::filesystem::path& path, const RgbaPicture& picture, bool opaque)
{
    const std::optional<RgbaPicture> stored = readRgbaPng(path.string());
    // An unreadable file counts as different, so the caller writes it. The size check must precede
    // the loop, which indexes both buffers by the new picture's length.
    if (!stored || stored->width != picture.width || stored->height != picture.height)
        return false;
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        // An opaque file has lost the picture's alpha, so comparing alpha there would make a
        // translucent picture look changed on every update.
        if (!std::equal(&picture.pixels[i], &picture.pixels[i] + (opaque ? 3 : 4), &stored->pixels[i]))
            return false;
    }
    return true;
}

} // namespace

std::optional<RgbaPicture> readRgbaPng(const std::string& path)
{
    const auto image = os::Image::fromFile(path);
    if (!image)
        return std::nullopt;
    return rgbaOf(*image);
}

bool writeOpaquePng(const RgbaPicture& picture, const std::string& path)
{
    std::vector<uint8_t> pixels = picture.pixels;
    const auto context = os::BitmapContext::create(pixels.data(), picture.width, picture.height, os::PixelFormat::RGBX);
    // Without a context the PNG stays empty, which makes the function return false.
    const std::vector<uint8_t> png = context ? context->makeImage()->pngData() : std::vector<uint8_t>();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return !png.empty() && out.good();
}

// The fatal assertions and GTEST_SKIP return from this function only, so the statements after the
// call in the test still run.
void expectMatchesGolden(
    const RgbaPicture& actual, const std::string& goldenPath, const std::string& name, GoldenTolerance tolerance)
{
    if (updatingGoldenFiles()) {
        if (showsAlready(goldenPath, actual, true))
            GTEST_SKIP() << goldenPath << " shows this picture already";
        ASSERT_TRUE(writeOpaquePng(actual, goldenPath));
        GTEST_SKIP() << "wrote " << goldenPath;
    }
    const std::optional<RgbaPicture> expected = readRgbaPng(goldenPath);
    ASSERT_TRUE(expected && expected->width == actual.width && expected->height == actual.height)
        << "cannot read " << goldenPath << " at " << actual.width << "x" << actual.height;
    const size_t differing = differingPixels(expected->pixels, actual.pixels, tolerance.channel);
    // The limit itself still passes; at the default of 0 a single differing pixel fails.
    if (differing > tolerance.differingPixels) {
        const std::string kept = std::filesystem::absolute(name + ".actual.png").string();
        writeOpaquePng(actual, kept);
        FAIL() << differing << " pixels differ from " << goldenPath << "; rendering written to " << kept;
    }
}

std::filesystem::path screenshotPath(const std::string& name)
{
    // Repeating this for an existing directory is harmless. Only the directory itself is made, so
    // a name with a subfolder needs that folder to exist.
    std::filesystem::create_directories("screenshots");
    return std::filesystem::path("screenshots") / name;
}

::testing::AssertionResult matchesGolden(
    const os::Image& image, const std::string& name, int tolerance, const std::string& directory)
{
    const auto png = image.pngData();
    // Written before any comparison, so the early returns for a missing golden file or another
    // size come after it.
    std::ofstream(screenshotPath(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    const std::filesystem::path golden = std::filesystem::path(sourceDirectory()) / directory / name;
    if (updatingGoldenFiles()) {
        if (!showsAlready(golden, rgbaOf(image), false))
            std::ofstream(golden, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        // An update counts as success here, not as a skip, so a test with several pictures can go
        // on to the next.
        return ::testing::AssertionSuccess();
    }
    const auto expected = os::Image::fromFile(golden.string());
    if (!expected)
        return ::testing::AssertionFailure() << "no golden file " << golden;
    if (expected->pixelWidth() != image.pixelWidth() || expected->pixelHeight() != image.pixelHeight())
        return ::testing::AssertionFailure() << "size differs from " << golden;
    // straightPixel reads the surface memory without flushing, so both surfaces are flushed once
    // before the loop.
    cairo_surface_flush(image.surface());
    cairo_surface_flush(expected->surface());
    int worst = 0, differing = 0;
    for (int y = 0; y < image.pixelHeight(); ++y) {
        for (int x = 0; x < image.pixelWidth(); ++x) {
            const auto a = straightPixel(image, x, y), b = straightPixel(*expected, x, y);
            int d = 0;
            for (size_t c = 0; c < 4; ++c)
                d = std::max(d, std::abs(a[c] - b[c]));
            // The worst difference is tracked over all pixels, while only those beyond the
            // tolerance are counted: channel differences of 3, 9, 0 and 2 give d = 9, which counts
            // at tolerance 8.
            worst = std::max(worst, d);
            differing += d > tolerance;
        }
    }
    if (differing)
        return ::testing::AssertionFailure() << differing << " pixels differ from " << golden << " (worst by " << worst
                                             << "); the picture is in " << screenshotPath(name);
    return ::testing::AssertionSuccess();
}

} // namespace test_support
