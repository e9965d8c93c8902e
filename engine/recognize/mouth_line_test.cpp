#include "engine/recognize/mouth_line.h"

#include "engine/detect/image_sample.h"
#include "engine/detect/lanes.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_test_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

using MouthImage = std::vector<uint8_t>;

MouthImage flatImage(uint8_t value)
{
    return MouthImage(kMouthImagePixels, value);
}

// Bright rows (value 255, one pixel thick) on black.
MouthImage ridgeRows(std::initializer_list<int32_t> rows)
{
    MouthImage image = flatImage(0);
    for (int32_t r : rows)
        std::memset(&image[static_cast<size_t>(r) * kMouthImageSide], 255, kMouthImageSide);
    return image;
}

std::string capturedStdout()
{
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(MouthLine, ImagePixelsAreTheCropSampledThroughTheFrame)
{
    // A random crop; an upright, a tilted and a steep frame, the last two
    // reaching past the crop's edges; every lane width.
    std::vector<uint8_t> crop(static_cast<size_t>(kCropSide512) * kCropSide512);
    uint32_t state = 7;
    for (uint8_t& v : crop) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<uint8_t>(state >> 24);
    }
    const MouthFrame frames[] = {
        {{0.5f, 0.6f}, {1.0f, 0.0f}, {0.0f, 1.0f}},
        {{0.1f, 0.9f}, {0.8f, 0.6f}, {-0.6f, 0.8f}},
        {{0.95f, 0.2f}, {0.28f, -0.96f}, {0.96f, 0.28f}},
    };
    MouthImage image(kMouthImagePixels);
    for (int32_t widest : {16, 8, 4}) {
        limitLaneWidth(widest);
        for (const MouthFrame& frame : frames) {
            buildMouthImage(frame, crop.data(), image.data());
            int32_t differing = 0;
            for (int32_t r = 0; r < kMouthImageSide; ++r) {
                for (int32_t k = 0; k < kMouthImageSide; ++k) {
                    float p[2];
                    mouthImageToCrop(frame, static_cast<float>(k), static_cast<float>(r), p);
                    const float side = static_cast<float>(kCropSide512);
                    const auto expected = static_cast<uint8_t>(
                        sampleGrayF(crop.data(), side * p[0], side * p[1], kCropSide512, kCropSide512));
                    differing += image[static_cast<size_t>(r * kMouthImageSide + k)] != expected ? 1 : 0;
                }
            }
            EXPECT_EQ(differing, 0) << widest << " " << frame.m[0] << " " << frame.m[1];
        }
    }
    limitLaneWidth(16);
}

TEST(MouthLine, RowOffsetKeepsTheFirstLargestWindow)
{
    struct Case {
        const char* name;
        MouthImage image;
        int32_t dp;
    };
    const Case cases[] = {
        // All three windows hold the whole ridge: equal sums keep -1.
        {"flat", flatImage(120), -1},
        {"ridge in every window", ridgeRows({256}), -1},
        {"ridge at the lower edge", ridgeRows({251}), -1},
        {"ridge at the upper edge", ridgeRows({261}), 1},
        {"ridges at both edges", ridgeRows({251, 260}), 0},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(searchMouthRowOffset(c.image.data()), c.dp) << c.name;
        EXPECT_EQ(capturedStdout(), "maxdp is " + std::to_string(c.dp) + "\n") << c.name;
    }
}

TEST(MouthLine, TiedSumsKeepTheFirstOffsetAndTilt)
{
    const MouthImage image = flatImage(90);
    testing::internal::CaptureStdout();
    const int32_t dp = searchMouthRowOffset(image.data());
    const int32_t t = searchMouthTilt(image.data(), kMouthImageCentre + dp, 45);
    EXPECT_EQ(capturedStdout(), "maxdp is -1\nmaxdp is -5\n");
    EXPECT_EQ(dp, -1);
    EXPECT_EQ(t, -5);
}

TEST(MouthLine, EyeDistanceOf91GivesTiltColumns211To300)
{
    // Eyes 45.5 crop pixels either side of the mouth's column.
    const float eyes[4] = {0.5f + 45.5f / 512.0f, 0.5f, 0.5f - 45.5f / 512.0f, 0.5f};
    const float mouth[2] = {0.5f, 0.3f};
    const MouthFrame frame = mouthFrame(eyes, mouth);
    const int32_t d = mouthEyeDistance(frame, eyes);
    ASSERT_EQ(d, 91);
    const int32_t h = d / 2;

    // One bright pixel on the middle row counts only inside the span.
    const int32_t my = kMouthImageCentre;
    struct Case {
        int32_t column;
        bool counted;
    };
    const Case cases[] = {{210, false}, {211, true}, {256, true}, {300, true}, {301, false}};
    for (const Case& c : cases) {
        MouthImage image = flatImage(0);
        image[static_cast<size_t>(my) * kMouthImageSide + c.column] = 255;
        EXPECT_EQ(mouthTiltSum(image.data(), my, 0, h), c.counted ? 4 * 255 : 0) << c.column;
    }
}

TEST(MouthLine, TiltFollowsASlantedRidge)
{
    // A ridge drawn with the search's own row rule for t = 3.
    const int32_t my = kMouthImageCentre;
    const int32_t h = 45;
    MouthImage image = flatImage(0);
    for (int32_t x = kMouthImageCentre - h; x < kMouthImageCentre + h; ++x) {
        const float slope = 6.0f / static_cast<float>(2 * h);
        const int32_t row =
            my - 3 + static_cast<int32_t>(static_cast<float>(x - (kMouthImageCentre - h)) * slope + 0.5f);
        image[static_cast<size_t>(row) * kMouthImageSide + x] = 255;
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(searchMouthTilt(image.data(), my, h), 3);
    EXPECT_EQ(capturedStdout(), "maxdp is 3\n");
}

// A slanted ridge (t = 3) across a level one: the tilt is clear only where
// the slanted ridge sums a tenth more than the level line, not where it is
// only a little brighter, as one lip's edge beside a smile's raised corner
// is.
TEST(MouthLine, ATiltIsClearOnlyWellAboveTheLevelLine)
{
    const int32_t my = kMouthImageCentre;
    const int32_t h = 45;
    struct Case {
        uint8_t level;
        uint8_t slanted;
        bool clear;
    };
    const Case cases[] = {{0, 255, true}, {200, 240, true}, {200, 212, false}, {200, 150, false}};
    for (const Case& c : cases) {
        MouthImage image = flatImage(0);
        for (int32_t x = kMouthImageCentre - h; x < kMouthImageCentre + h; ++x) {
            const float slope = 6.0f / static_cast<float>(2 * h);
            const int32_t row =
                my - 3 + static_cast<int32_t>(static_cast<float>(x - (kMouthImageCentre - h)) * slope + 0.5f);
            image[static_cast<size_t>(my) * kMouthImageSide + x] = c.level;
            image[static_cast<size_t>(row) * kMouthImageSide + x] = c.slanted;
        }
        EXPECT_EQ(mouthTiltIsClear(image.data(), my, 3, h), c.clear) << int(c.level) << " " << int(c.slanted);
    }
}

TEST(MouthLine, TheLineFitReadsOnlyTheSampledRows)
{
    // Pictures that pull the fitted line as far from the centre row as the
    // searches let it go (brighter further up, further down, or up on one
    // side and down on the other), and noise: the row offset, tilt and
    // polyline fit find the same line when the rows outside the sampled
    // band are 0 as on the whole picture.
    const auto image = [](auto value) {
        MouthImage out(kMouthImagePixels);
        for (int32_t r = 0; r < kMouthImageSide; ++r)
            for (int32_t k = 0; k < kMouthImageSide; ++k)
                out[static_cast<size_t>(r * kMouthImageSide + k)] = static_cast<uint8_t>(value(k, r));
        return out;
    };
    const auto away = [](int32_t d) { return std::clamp(64 + 2 * d, 0, 255); };
    uint32_t state = 3;
    const MouthImage pictures[] = {
        image([&](int32_t, int32_t r) { return away(kMouthImageCentre - r); }),
        image([&](int32_t, int32_t r) { return away(r - kMouthImageCentre); }),
        image([&](int32_t k, int32_t r) {
            return away(k < kMouthImageCentre ? kMouthImageCentre - r : r - kMouthImageCentre);
        }),
        image([&](int32_t, int32_t) {
            state = state * 1664525u + 1013904223u;
            return static_cast<int32_t>(state >> 24);
        }),
    };
    const int32_t first = kMouthImageCentre - kMouthFitRowReach;
    const int32_t end = kMouthImageCentre + kMouthFitRowReach;
    for (size_t i = 0; i < std::size(pictures); ++i) {
        MouthImage banded = pictures[i];
        std::fill(banded.begin(), banded.begin() + first * kMouthImageSide, 0);
        std::fill(banded.begin() + end * kMouthImageSide, banded.end(), 0);
        for (int32_t h : {8, 40, 90, 160, 250}) {
            MouthLineColumns whole;
            MouthLineColumns band;
            testing::internal::CaptureStdout();
            using Run = std::pair<const MouthImage*, MouthLineColumns*>;
            for (auto [picture, columns] : {Run{&pictures[i], &whole}, Run{&banded, &band}}) {
                const int32_t my = kMouthImageCentre + searchMouthRowOffset(picture->data());
                const int32_t t = searchMouthTilt(picture->data(), my, h);
                fitMouthPolyline(picture->data(), my, t, h, columns);
            }
            const std::string printed = capturedStdout();
            EXPECT_EQ(printed.substr(0, printed.size() / 2), printed.substr(printed.size() / 2)) << i << " " << h;
            EXPECT_EQ(band.first, whole.first) << i << " " << h;
            EXPECT_EQ(band.last, whole.last) << i << " " << h;
            for (int32_t x = 0; x < kMouthImageSide; ++x)
                ASSERT_EQ(band.rows[x], whole.rows[x]) << i << " " << h << " column " << x;
        }
    }
}

TEST(MouthLine, GapsApproachTheRightNeighbourHalfwayPerColumn)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, float>> set;
        int32_t first;
        int32_t last;
        std::vector<std::pair<int32_t, float>> expected;
    };
    const Case cases[] = {
        {"inner gap", {{10, 100.0f}, {13, 40.0f}}, 10, 13, {{11, 70.0f}, {12, 55.0f}}},
        // The first column takes the value to its right, the last the one to
        // its left.
        {"open ends", {{12, 80.0f}, {14, 60.0f}}, 10, 16,
            {{10, 80.0f}, {11, 80.0f}, {13, 70.0f}, {15, 60.0f}, {16, 60.0f}}},
        // Columns outside the span stay unset.
        {"outside the span", {{10, 100.0f}, {13, 40.0f}}, 11, 11, {{11, 40.0f}, {12, 0.0f}}},
        // The crop's edges limit the span.
        {"past the edges", {{1, 50.0f}}, -5, 600, {{0, 50.0f}, {511, 50.0f}}},
        {"nothing set", {}, 10, 13, {{10, 0.0f}, {13, 0.0f}}},
    };
    for (const Case& c : cases) {
        float rows[kCropSide512] = {};
        for (const auto& [column, value] : c.set)
            rows[column] = value;
        fillMouthLineGaps(rows, c.first, c.last);
        for (const auto& [column, value] : c.expected)
            EXPECT_EQ(rows[column], value) << c.name << " column " << column;
    }
}

TEST(MouthLine, FivePointsAtTheEndsMiddleAndQuarters)
{
    MouthLineCrop crop = {};
    for (int32_t x = 100; x <= 201; ++x)
        crop.rows[x] = static_cast<float>(x);
    crop.left = 100;
    crop.right = 201;
    float points[kMouthPointCount][2] = {};
    ASSERT_TRUE(pickMouthPoints(crop, points));
    const int32_t columns[kMouthPointCount] = {100, 125, 150, 175, 201};
    for (int32_t k = 0; k < kMouthPointCount; ++k) {
        EXPECT_EQ(points[k][0], static_cast<float>(columns[k]) / 512.0f) << k;
        EXPECT_EQ(points[k][1], static_cast<float>(columns[k]) / 512.0f) << k;
    }

    // No line: refused, the points kept.
    const MouthLineCrop refused[] = {
        {{}, 100, 201}, // no rows
        {{}, 300, 200}, // reversed
    };
    for (const MouthLineCrop& r : refused) {
        EXPECT_FALSE(pickMouthPoints(r, points));
        EXPECT_EQ(points[0][0], 100.0f / 512.0f);
    }
    crop.left = -3;
    EXPECT_FALSE(pickMouthPoints(crop, points));
}

// A crop whose inverted gray image shows one bright line, three pixels
// thick (the dark line between the lips), through the mouth point.
class MouthLineFit : public stage1_testing::RecognitionStateTest {
protected:
    void SetUp() override
    {
        RecognitionStateTest::SetUp();
        const float eyes[4] = {0.59f, 0.5f, 0.41f, 0.5f};
        const float mouth[2] = {0.5f, 0.3f};
        testRecord().face.cropEyes = eyePairFrom<CropPoint>(eyes);
        testRecord().face.mouth = {mouth[0], mouth[1]};
        testRecord().crop.grayInverted512 = std::make_unique<uint8_t[]>(kCropSide512 * kCropSide512);
    }

    // The line's crop row at column x.
    static float lineRow(float x) { return kMouthRow + (x - kMouthColumn) * kSlope; }

    // The line from column left to column right.
    void drawLine(int32_t left, int32_t right)
    {
        uint8_t* gray = testRecord().crop.grayInverted512.get();
        std::memset(gray, 40, kCropSide512 * kCropSide512);
        for (int32_t x = left; x <= right; ++x) {
            const int32_t row = static_cast<int32_t>(std::lround(lineRow(static_cast<float>(x))));
            gray[(row - 1) * kCropSide512 + x] = 150;
            gray[row * kCropSide512 + x] = 230;
            gray[(row + 1) * kCropSide512 + x] = 150;
        }
    }

    static constexpr float kMouthColumn = 256.0f;
    static constexpr float kMouthRow = 153.6f;
    static constexpr float kSlope = 0.08f;
};

TEST_F(MouthLineFit, PointsFollowTheLineFromEndToEnd)
{
    drawLine(214, 297);
    testing::internal::CaptureStdout();
    ASSERT_EQ(fitMouthLine(testRecord().crop, testRecord().face, testRecord().prm), kRecogOk);
    const std::string printed = capturedStdout();
    EXPECT_EQ(printed.rfind("maxdp is ", 0), 0u) << printed;
    EXPECT_EQ(testRecord().prm.blockCounts[3], 5.0f);
    const float(*p)[2] = testRecord().prm.blocks[3];
    for (int32_t k = 0; k < kMouthPointCount; ++k) {
        const float x = p[k][0] * 512.0f;
        EXPECT_NEAR(p[k][1] * 512.0f, lineRow(x), 1.5f) << k;
        if (k > 0) {
            EXPECT_GT(p[k][0], p[k - 1][0]) << k;
        }
    }
    // The middle point at the mouth, the ends near the line's ends, rising with it.
    EXPECT_NEAR(p[2][0] * 512.0f, kMouthColumn, 2.0f);
    EXPECT_GE(p[0][0] * 512.0f, 200.0f);
    EXPECT_LE(p[4][0] * 512.0f, 312.0f);
    EXPECT_GE(p[4][1] - p[0][1], 4.0f / 512.0f);
}

TEST_F(MouthLineFit, UnusableInputIsRefusedAndTheBlockKept)
{
    drawLine(214, 297);
    testRecord().prm.blocks[3][0][0] = 0.25f;
    testRecord().face.cropEyes.eye0.x = NAN;
    testing::internal::CaptureStderr();
    EXPECT_EQ(fitMouthLine(testRecord().crop, testRecord().face, testRecord().prm), kRecogDegeneratePoints);
    testRecord().face.cropEyes.eye0.x = 0.59f;
    testRecord().crop.grayInverted512.reset();
    testRecord().crop.grayInverted512 = nullptr;
    EXPECT_EQ(fitMouthLine(testRecord().crop, testRecord().face, testRecord().prm), kRecogNoImage);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testRecord().prm.blocks[3][0][0], 0.25f);
    EXPECT_EQ(testRecord().prm.blockCounts[3], 0.0f);
}

} // namespace
} // namespace engine
