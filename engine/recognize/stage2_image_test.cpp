#include "engine/recognize/stage2_image.h"

#include "engine/detect/image_sample.h"
#include "engine/detect/lanes.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_test_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace engine {
namespace {

using stage1_testing::gradientWorkImage;
using stage1_testing::RecognitionStateTest;

uint32_t channelOf(uint32_t pixel, int32_t c)
{
    return (pixel >> (8 * c)) & 0xFFu;
}

TEST(Stage2Image, SamplingFollowsTheContourRange)
{
    struct Case {
        float bottom;
        float top;
        Stage2Sampling expected;
    };
    const Case cases[] = {
        {0.0f, 1.0f, {1.0f, 0, 0, 1}},
        {-0.5f, 1.5f, {2.0f, -256, -256, 2}},
        {0.25f, 0.75f, {0.5f, 128, 128, 0}},
        {-20.0f, 21.0f, {41.0f, -10240, -10240, 31}},
    };
    for (const Case& c : cases) {
        const Stage2Sampling s = stage2Sampling(c.bottom, c.top);
        EXPECT_EQ(s.step, c.expected.step) << c.top;
        EXPECT_EQ(s.originX, c.expected.originX) << c.top;
        EXPECT_EQ(s.originY, c.expected.originY) << c.top;
        EXPECT_EQ(s.radius, c.expected.radius) << c.top;
    }
}

TEST(Stage2Image, KernelWeightsSumToOneAndFallWithDistance)
{
    static Stage2KernelTap taps[kStage2KernelMaxTaps];
    // Radius 0 and 1: the centre alone (the ring at distance 1 weighs 0).
    for (const int32_t radius : {0, 1}) {
        ASSERT_EQ(stage2Kernel(radius, taps), 1) << radius;
        EXPECT_EQ(taps[0].dx, 0);
        EXPECT_EQ(taps[0].dy, 0);
        EXPECT_EQ(taps[0].weight, 1.0f);
    }
    // Radius 2: the 3 x 3 block and the four points at distance 2 weigh 0.
    const int32_t n = stage2Kernel(2, taps);
    ASSERT_EQ(n, 9);
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        sum += taps[i].weight;
        EXPECT_LE(std::abs(taps[i].dx), 1);
        EXPECT_LE(std::abs(taps[i].dy), 1);
    }
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_GT(taps[4].weight, taps[1].weight); // centre above an edge neighbour
    EXPECT_GT(taps[1].weight, taps[0].weight); // edge neighbour above a corner
}

TEST(Stage2Image, BackgroundColoursAreTheTopCornersMeans)
{
    std::vector<uint32_t> work = gradientWorkImage();
    // Red = column & 255, green = row & 255, blue 90.
    const uint32_t left = stage2BackgroundColor(work.data(), kStage2BackgroundLeft, kStage2BackgroundRows);
    EXPECT_EQ(left, 3u | (509u & 255u) << 8 | 90u << 16);
    const uint32_t right = stage2BackgroundColor(work.data(), kStage2BackgroundRight, kStage2BackgroundRows);
    EXPECT_EQ(right, (509u & 255u) | (509u & 255u) << 8 | 90u << 16);
}

class Stage2ImageTest : public RecognitionStateTest { };

TEST_F(Stage2ImageTest, WithFactorOneItIsTheWorkImageHalvedTwice)
{
    std::vector<uint32_t> work = gradientWorkImage();
    // Something that is not a gradient, so halving shows.
    for (size_t i = 0; i < work.size(); i += 7)
        work[i] ^= 0x00402010u;
    ASSERT_EQ(loadWorkImage(testRecord(), work.data(), kWorkSide, kWorkSide), kRecogOk);
    testRecord().prm.contourBottom = 0.0f;
    testRecord().prm.contourTop = 1.0f;
    ASSERT_EQ(buildStage2Image(testRecord().work, testRecord().prm, testRecord().stage2), kRecogOk);
    ASSERT_NE(testRecord().stage2.image, nullptr);

    // Expected: the work image opaque, its last column the right colour.
    const uint32_t right = stage2BackgroundColor(work.data(), kStage2BackgroundRight, kStage2BackgroundRows);
    std::vector<uint32_t> expected(work.size());
    for (int32_t r = 0; r < kWorkSide; ++r)
        for (int32_t k = 0; k < kWorkSide; ++k)
            expected[r * kWorkSide + k] = k == kWorkSide - 1 ? right : (work[r * kWorkSide + k] | 0xFF000000u);
    halveRgbaImage(expected.data(), expected.data(), kWorkSide);
    halveRgbaImage(expected.data(), expected.data(), kWorkSide / 2);
    for (int32_t i = 0; i < kStage2Side * kStage2Side; ++i)
        ASSERT_EQ(testRecord().stage2.image[i], expected[i]) << "pixel " << i;

    // A second run replaces the image (the sanitizer build reports a leak
    // otherwise).
    ASSERT_EQ(buildStage2Image(testRecord().work, testRecord().prm, testRecord().stage2), kRecogOk);
    EXPECT_EQ(testRecord().stage2.image[0], expected[0]);
}

TEST_F(Stage2ImageTest, WithFactorTwoThePictureSitsInTheMiddleOnItsBackground)
{
    // Red 77 everywhere, green = row & 255, blue = 90.
    std::vector<uint32_t> work(kWorkPixelCount);
    for (int32_t r = 0; r < kWorkSide; ++r)
        for (int32_t k = 0; k < kWorkSide; ++k)
            work[r * kWorkSide + k] = 77u | static_cast<uint32_t>(r & 255) << 8 | 90u << 16 | 0xFF000000u;
    const Stage2Sampling sampling = stage2Sampling(-0.5f, 1.5f);
    static Stage2KernelTap taps[kStage2KernelMaxTaps];
    const int32_t tapCount = stage2Kernel(sampling.radius, taps);
    const uint32_t left = 0x00010203u;
    const uint32_t right = 0x00040506u;
    std::vector<uint32_t> out(kWorkPixelCount);
    resampleStage2(work.data(), sampling, taps, tapCount, left, right, out.data());

    const auto at = [&out](int32_t k, int32_t r) { return out[r * kWorkSide + k]; };
    // Sample columns: -256 + 2k, so k < 128 lies left of the picture and
    // k >= 384 right of it (the cell of columns 510 and 511 is the last).
    for (const int32_t r : {0, 200, 511}) {
        EXPECT_EQ(at(0, r), left);
        EXPECT_EQ(at(127, r), left);
        EXPECT_EQ(channelOf(at(128, r), 3), 255u);
        EXPECT_EQ(channelOf(at(383, r), 3), 255u);
        EXPECT_EQ(at(384, r), right);
        EXPECT_EQ(at(511, r), right);
    }
    // Inside: red and blue are flat; rows past the picture repeat its first
    // or last row (green 0 and 255, within a unit for the float weights).
    for (const int32_t r : {0, 100, 127}) {
        EXPECT_NEAR(channelOf(at(200, r), 0), 77.0, 1.0);
        EXPECT_NEAR(channelOf(at(200, r), 1), 0.0, 1.0) << r;
        EXPECT_NEAR(channelOf(at(200, r), 2), 90.0, 1.0);
    }
    for (const int32_t r : {384, 511})
        EXPECT_NEAR(channelOf(at(200, r), 1), 255.0, 1.0) << r;
    // Row 256 samples work row 256 (green 0) smoothed with rows 255 and 257.
    EXPECT_LT(channelOf(at(200, 256), 1), 200u);
}

TEST(Stage2Resampling, EveryPixelIsItsOwnWeightedBilinearSum)
{
    // A random picture resampled at factors below, at and above one (one
    // tap up to the widest kernel), with the picture's left edge inside and
    // outside the output and, at factor one, shifted down and up so that
    // rows past the picture repeat its edge rows: each output pixel as the
    // one-pixel sum gives it, at every lane width.
    std::mt19937 random(17);
    std::vector<uint32_t> work(kWorkPixelCount);
    for (uint32_t& p : work)
        p = static_cast<uint32_t>(random());
    const uint32_t left = 0x00102030u;
    const uint32_t right = 0x00405060u;
    std::vector<uint32_t> out(kWorkPixelCount);
    static Stage2KernelTap taps[kStage2KernelMaxTaps];
    const float ranges[][2] = {
        {0.0f, 1.0f}, {-0.25f, 0.75f}, {0.5f, 1.5f}, {0.1f, 0.8f}, {-0.3f, 1.0f}, {-0.25f, 2.25f}, {0.2f, 4.4f}};
    for (int32_t widest : {16, 8, 4}) {
        limitLaneWidth(widest);
        for (const auto& range : ranges) {
            const Stage2Sampling sampling = stage2Sampling(range[0], range[1]);
            const int32_t tapCount = stage2Kernel(sampling.radius, taps);
            resampleStage2(work.data(), sampling, taps, tapCount, left, right, out.data());
            for (int32_t r = 0; r < kWorkSide; r += 37) {
                const float sy = static_cast<float>(sampling.originY) + static_cast<float>(r) * sampling.step;
                const int32_t y0 = static_cast<int32_t>(sy);
                const float fy = sy - static_cast<float>(y0);
                for (int32_t k = 0; k < kWorkSide; ++k) {
                    const float sx = static_cast<float>(sampling.originX) + static_cast<float>(k) * sampling.step;
                    const int32_t x0 = static_cast<int32_t>(sx);
                    const float fx = sx - static_cast<float>(x0);
                    uint32_t expected = 0xFF000000u;
                    if (x0 < 0) {
                        expected = left;
                    } else if (x0 + 1 > kWorkSide - 1) {
                        expected = right;
                    } else {
                        const auto pixel = [&](int32_t x, int32_t y, int32_t c) {
                            const uint32_t p =
                                work[std::clamp(y, 0, kWorkSide - 1) * kWorkSide + std::clamp(x, 0, kWorkSide - 1)];
                            return static_cast<float>(p >> (8 * c) & 0xFFu);
                        };
                        for (int32_t c = 0; c < 3; ++c) {
                            float sum = 0.0f;
                            for (int32_t t = 0; t < tapCount; ++t) {
                                const int32_t x = x0 + taps[t].dx, y = y0 + taps[t].dy;
                                const float top = pixel(x, y, c) * (1.0f - fx) + pixel(x + 1, y, c) * fx;
                                const float bottom = pixel(x, y + 1, c) * (1.0f - fx) + pixel(x + 1, y + 1, c) * fx;
                                sum += taps[t].weight * (top * (1.0f - fy) + bottom * fy);
                            }
                            expected |= static_cast<uint32_t>(std::clamp(static_cast<int32_t>(sum), 0, 255)) << (8 * c);
                        }
                    }
                    ASSERT_EQ(out[r * kWorkSide + k], expected)
                        << widest << " " << range[0] << " " << range[1] << " at " << k << "," << r;
                }
            }
        }
    }
    limitLaneWidth(16);
}

TEST_F(Stage2ImageTest, RefusesMissingImageAndUnusableRange)
{
    testing::internal::CaptureStderr();
    testRecord().prm.contourTop = 1.0f;
    EXPECT_EQ(buildStage2Image(testRecord().work, testRecord().prm, testRecord().stage2), kRecogNoImage);
    std::vector<uint32_t> work = gradientWorkImage();
    ASSERT_EQ(loadWorkImage(testRecord(), work.data(), kWorkSide, kWorkSide), kRecogOk);
    const float ranges[][2] = {{0.5f, 0.5f}, {0.6f, 0.4f}, {NAN, 1.0f}, {-100.0f, 100.0f}};
    for (const auto& range : ranges) {
        testRecord().prm.contourBottom = range[0];
        testRecord().prm.contourTop = range[1];
        EXPECT_EQ(buildStage2Image(testRecord().work, testRecord().prm, testRecord().stage2), kRecogBadSetting)
            << range[0] << " " << range[1];
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(testRecord().stage2.image, nullptr);
}

} // namespace
} // namespace engine
