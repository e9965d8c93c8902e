// Golden images: a rendering compared with a committed PNG of the source
// tree, within a tolerance that leaves room for other Mesa and font builds.
// VESPERINE_UPDATE_GOLDEN=1 rewrites the golden files instead of comparing,
// those whose picture changed: a golden file that shows the rendering
// already keeps its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace os {
class Image;
}

namespace test_support {

// Pixels as unpremultiplied RGBA, top row first.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// A PNG file's pixels; nullopt when it cannot be read.
std::optional<RgbaPicture> readRgbaPng(const std::string& path);

// Writes the picture as an opaque PNG (alpha is not kept).
bool writeOpaquePng(const RgbaPicture& picture, const std::string& path);

// A pixel differs when one of its colour channels is off by more than
// `channel`; the comparison fails when more than `differingPixels` differ.
struct GoldenTolerance {
    int channel = 8;
    size_t differingPixels = 0;
};

// Compares `actual` with the golden PNG at `goldenPath` (a gtest failure
// when it differs, is missing or has another size). On a mismatch the
// rendering is written to <name>.actual.png in the working directory for a
// person to look at. When updating golden files it writes `goldenPath` and
// skips the test (unless the file shows this picture already).
void expectMatchesGolden(
    const RgbaPicture& actual, const std::string& goldenPath, const std::string& name, GoldenTolerance tolerance);

// Where a test's screenshots are written for people to look at:
// screenshots/<name> in the working directory (made when missing).
std::filesystem::path screenshotPath(const std::string& name);

// Compares a screenshot with <directory>/<name> of the source tree (os/ui's
// testdata by default): every channel of every pixel, alpha too, within
// `tolerance` (text antialiasing may differ slightly between font builds).
// The picture is also saved under screenshotPath(name); when updating golden
// files it replaces the golden one unless that shows this picture already.
::testing::AssertionResult matchesGolden(const os::Image& image, const std::string& name, int tolerance = 8,
    const std::string& directory = "os/ui/testdata");

} // namespace test_support
