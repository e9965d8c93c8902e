#include "engine/recognize/image_rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace engine {
namespace {

constexpr float kQuarterTurn = 1.5707964f;

std::vector<uint8_t> countingBytes(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

TEST(ImageRotation, AngleZeroKeepsTheImageExceptThePackedTopByte)
{
    std::vector<uint8_t> rgba = countingBytes(4 * 9 * 9);
    const std::vector<uint8_t> rgbaBefore = rgba;
    rotateRgbaImage(4.0f, 4.0f, rgba.data(), 9, 0.0f);
    EXPECT_EQ(rgba, rgbaBefore);

    std::vector<uint8_t> gray = countingBytes(9 * 9);
    const std::vector<uint8_t> grayBefore = gray;
    rotateGrayImage(2.5f, 6.0f, gray.data(), 9, 0.0f);
    EXPECT_EQ(gray, grayBefore);

    std::vector<uint32_t> packed(9 * 9);
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = 0xA0000000u | static_cast<uint32_t>(i * 0x010203u);
    std::vector<uint32_t> packedBefore = packed;
    rotatePackedImage(4.0f, 4.0f, packed.data(), 9, 0.0f);
    for (uint32_t& p : packedBefore)
        p &= 0x00FFFFFFu;
    EXPECT_EQ(packed, packedBefore);
}

TEST(ImageRotation, QuarterTurnAboutTheCentre)
{
    // Destination (x, y) reads the source at (cx - (y - cy), cy + (x - cx)):
    // for a 5 x 5 gray image about (2, 2), source (4 - y, x). Samples land on
    // whole pixels up to the float error of the cosine, which the
    // truncation can take one step down.
    std::vector<uint8_t> gray = countingBytes(5 * 5);
    const std::vector<uint8_t> source = gray;
    rotateGrayImage(2.0f, 2.0f, gray.data(), 5, kQuarterTurn);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_NEAR(gray[static_cast<size_t>(y * 5 + x)], source[static_cast<size_t>(x * 5 + 4 - y)], 1)
                << x << ", " << y;
}

TEST(ImageRotation, NeighboursOutsideCountAsZero)
{
    // A white 4 x 4 image turned by 45 degrees about pixel (0, 0):
    // destination (0, 3) reads X = -3 sin 45 degrees, outside the image.
    std::vector<uint8_t> rgba(4 * 16, 255);
    rotateRgbaImage(0.0f, 0.0f, rgba.data(), 4, 0.7853982f);
    EXPECT_EQ(rgba[0], 255) << "the centre of rotation";
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_EQ(rgba[4 * (3 * 4) + ch], 0) << ch;
}

TEST(ImageRotation, SumsLeavingTheByteRangeAreLimited)
{
    // Turned by 30 degrees about (0, 2), destination (0, 3) reads X = -0.5:
    // truncation toward zero gives column 0 the weight 1.5 and column 1 the
    // weight -0.5.
    const auto rotated = [](uint8_t column0, uint8_t column1) {
        std::vector<uint8_t> gray(16, 0);
        for (int y = 0; y < 4; ++y) {
            gray[static_cast<size_t>(y * 4)] = column0;
            gray[static_cast<size_t>(y * 4 + 1)] = column1;
        }
        rotateGrayImage(0.0f, 2.0f, gray.data(), 4, 0.5235988f);
        return gray[3 * 4];
    };
    EXPECT_EQ(rotated(255, 0), 255) << "1.5 x 255 limited";
    EXPECT_EQ(rotated(0, 255), 0) << "-0.5 x 255 limited";
    EXPECT_NEAR(rotated(100, 100), 100, 1);
}

TEST(ImageRotation, CentreFarAwayGivesAnEmptyImage)
{
    std::vector<uint8_t> gray(8 * 8, 200);
    rotateGrayImage(1e30f, -1e30f, gray.data(), 8, 1.0f);
    EXPECT_EQ(gray, std::vector<uint8_t>(64, 0));
    rotateGrayImage(0.0f, 0.0f, gray.data(), 0, 1.0f); // side 0: nothing
}

} // namespace
} // namespace engine
