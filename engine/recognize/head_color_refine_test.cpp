#include "engine/recognize/head_color_refine.h"

#include "engine/detect/random.h"
#include "engine/recognize/head_contour_test_fixtures.h"
#include "engine/recognize/recognition_test_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace engine {
namespace {

using head_testing::HeadContourTest;

// Planes whose red value is the column and green the row of each pixel.
std::unique_ptr<ColorPlanes> positionPlanes()
{
    std::unique_ptr<ColorPlanes> planes(new ColorPlanes);
    for (int32_t r = 0; r < kRefineSide; ++r) {
        for (int32_t c = 0; c < kRefineSide; ++c) {
            planes->red[r * kRefineSide + c] = static_cast<uint8_t>(c);
            planes->green[r * kRefineSide + c] = static_cast<uint8_t>(r);
            planes->blue[r * kRefineSide + c] = 7;
        }
    }
    return planes;
}

TEST(HeadColorSamples, BackgroundAboveTheFaceStopsAtTheRowThatMakesEnough)
{
    const std::unique_ptr<ColorPlanes> planes = positionPlanes();
    std::unique_ptr<ColorSamples> samples(new ColorSamples);
    // 43 background cells per row beside the head: 5 rows make 215, the
    // sixth (row 58) 258, which is enough.
    std::vector<uint8_t> head(kHeadGridPixels, 0);
    sampleUpperBackground(*planes, head.data(), samples.get());
    EXPECT_EQ(samples->count, 6 * 43);
    EXPECT_EQ(samples->c0[0], 1) << "cell (0, 63) read at pixel (1, 127)";
    EXPECT_EQ(samples->c1[0], 127);
    EXPECT_EQ(samples->c0[21], 2 * 42 + 1) << "columns 21 .. 41 left out";
    EXPECT_EQ(samples->c1[samples->count - 1], 2 * 58 + 1);

    // Head everywhere above row 36: rows 36 .. 33 make only 4 x 43.
    std::fill(head.begin() + 37 * kHeadGridSide, head.end(), 255);
    sampleUpperBackground(*planes, head.data(), samples.get());
    EXPECT_EQ(samples->count, 4 * 43);

    // Below the mouth: background and head by the mask, rows outside the
    // grid left out.
    std::unique_ptr<ColorSamples> low(new ColorSamples), bottom(new ColorSamples);
    std::fill(head.begin(), head.end(), 0);
    for (int32_t r = 0; r < kHeadGridSide; ++r)
        std::memset(head.data() + r * kHeadGridSide + 28, 255, 8);
    sampleLowerRows(*planes, head.data(), 20, samples.get(), low.get(), bottom.get());
    EXPECT_EQ(samples->count, 11 * 56);
    EXPECT_EQ(low->count, 11 * 8);
    EXPECT_EQ(bottom->count, 11 * 8) << "rows 0 .. 10";
    sampleLowerRows(*planes, head.data(), -3, samples.get(), low.get(), bottom.get());
    EXPECT_EQ(samples->count, 0);
    EXPECT_EQ(bottom->count, 8) << "row 0";
}

TEST(HeadColorSamples, BetweenTheEyesIsTheSameWhateverTheSequenceBefore)
{
    const std::unique_ptr<ColorPlanes> planes = positionPlanes();
    std::unique_ptr<ColorSamples> a(new ColorSamples), b(new ColorSamples);
    const float e0[2] = {0.55f, 0.55f};
    const float e1[2] = {0.45f, 0.55f};
    engineSeed(1);
    sampleBetweenEyes(*planes, e0, e1, a.get());
    engineSeed(2);
    randInt();
    sampleBetweenEyes(*planes, e0, e1, b.get());
    ASSERT_EQ(a->count, kBetweenEyesSamples);
    ASSERT_EQ(b->count, kBetweenEyesSamples);
    EXPECT_EQ(std::memcmp(a->c0, b->c0, kBetweenEyesSamples), 0);
    EXPECT_EQ(std::memcmp(a->c1, b->c1, kBetweenEyesSamples), 0);
    for (int32_t k = 0; k < a->count; ++k) {
        EXPECT_LE(std::abs(a->c0[k] - 64), 13) << k; // x within 0.1 of 0.5
        EXPECT_LE(std::abs(a->c1[k] - 70), 26) << k; // y within 0.2 of 0.55
    }
}

TEST(HeadLikelihood, LowerHeadModelsStopBelowTwiceTheMouthRow)
{
    std::vector<uint8_t> storage(kHeadColorModels * kRefinePixels, 0);
    auto* maps = reinterpret_cast<uint8_t(*)[kRefinePixels]>(storage.data());
    std::memset(maps[2], 100, kRefinePixels);
    std::memset(maps[3], 150, kRefinePixels);
    maps[1][0] = 200;
    mergeHeadModels(30, maps);
    EXPECT_EQ(maps[0][59 * kRefineSide + 5], 150) << "row 59";
    EXPECT_EQ(maps[0][60 * kRefineSide + 5], 0) << "row 60 = 2 mouthRow";
    EXPECT_EQ(maps[0][0], 200);

    // Log scale: the floor is 64 above the mouth's row, 32 at and below it.
    std::vector<uint8_t> map(kRefinePixels, 63);
    map[0] = 255;
    logScaleLikelihood(40, map.data());
    EXPECT_EQ(map[0], 177); // trunc(32 ln 256)
    EXPECT_EQ(map[40 * kRefineSide], 133) << "63 kept at the mouth row: trunc(32 ln 64)";
    EXPECT_EQ(map[41 * kRefineSide], 0) << "63 is below the floor above it";

    // Seeds: side seeds 0, lower seeds 128, the jaw 255 inside a 4-pixel frame.
    std::unique_ptr<HeadContourMasks> masks(new HeadContourMasks);
    std::memset(masks.get(), 0, sizeof(HeadContourMasks));
    std::memset(masks->jawOutsideMask, 255, kHeadGridPixels);
    masks->sideSeedMask[0] = 255;
    masks->lowerSeedMask[1] = 255;
    masks->jawOutsideMask[2] = 0;
    masks->jawOutsideMask[2 * kHeadGridSide + 2] = 0;
    std::fill(map.begin(), map.end(), 77);
    applyHeadSeeds(*masks, map.data());
    EXPECT_EQ(map[1], 0);
    EXPECT_EQ(map[2], 128);
    EXPECT_EQ(map[4], 77) << "jaw cell in the frame";
    EXPECT_EQ(map[4 * kRefineSide + 4], 255);
    EXPECT_EQ(map[6 * kRefineSide + 6], 77);

    // A flat map has no lines.
    std::vector<uint8_t> flat(kRefinePixels, 40), scratch(2 * kHeadGridPixels);
    addLineResponse(flat.data(), scratch.data());
    EXPECT_EQ(flat, std::vector<uint8_t>(kRefinePixels, 40));
}

TEST(HeadDirections, FanOverTheCrownBetweenFixedSides)
{
    // 40 points: k3 = 10 and k4 = 29 at the mouth, k1 = 14 and k2 = 25 at
    // the level between eyes and mouth.
    constexpr int32_t n = 40;
    std::vector<float> P(2 * n);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t fromEnd = std::min(i, n - 1 - i);
        P[2 * static_cast<size_t>(i)] = static_cast<float>(i) / n;
        P[2 * static_cast<size_t>(i) + 1] = 0.05f * static_cast<float>(fromEnd);
    }
    const ContourAnchors a = findContourAnchors(n, P.data(), 0.7f, 0.5f);
    EXPECT_EQ(a.k1, 14);
    EXPECT_EQ(a.k2, 25);
    EXPECT_EQ(a.k3, 10);
    EXPECT_EQ(a.k4, 29);
    const ContourAnchors none = findContourAnchors(n, P.data(), 5.0f, 5.0f);
    EXPECT_EQ(none.k1, 20);
    EXPECT_EQ(none.k2, 19);

    std::vector<float> d(2 * n);
    searchDirections(n, a, d.data());
    const auto near = [&](int32_t i, float x, float y) {
        EXPECT_NEAR(d[2 * static_cast<size_t>(i)], x, kTolerance) << i;
        EXPECT_NEAR(d[2 * static_cast<size_t>(i) + 1], y, kTolerance) << i;
    };
    near(3, -0.8910065f, 0.4539905f);                                                    // below k3 - 6
    near(5, -0.8910065f / 3 * 2 + -0.9510565f / 3, 0.4539905f / 3 * 2 + 0.3090170f / 3); // blend
    near(8, -0.9510565f, 0.3090170f);                                                    // k3 - 3 .. k1 - 1
    near(14, std::cos(0.9f * std::numbers::pi_v<float>), std::sin(0.9f * std::numbers::pi_v<float>));
    near(25, std::cos(0.1f * std::numbers::pi_v<float>), std::sin(0.1f * std::numbers::pi_v<float>));
    near(28, 0.9510565f, 0.3090170f);
    near(33, 0.8910065f / 3 * 2 + 0.9510565f / 3, 0.4539905f / 3 * 2 + 0.3090170f / 3);
    near(39, 0.8910065f, 0.4539905f);

    // A crown of one point looks straight up.
    searchDirections(n, {20, 20, 10, 29}, d.data());
    near(20, 0.0f, 1.0f);
}

TEST(HeadDirections, WeakSidesArePutBackAndWeakPointsBridged)
{
    constexpr int32_t n = 40;
    const ContourAnchors a = {14, 25, 10, 29};
    std::vector<float> backup(2 * n, 0.0f), P(2 * n);
    for (int32_t i = 0; i < n; ++i) {
        P[2 * static_cast<size_t>(i)] = static_cast<float>(i);
        P[2 * static_cast<size_t>(i) + 1] = 1.0f;
    }
    std::vector<float> scores(n, 0.9f);
    scores[3] = 0.1f;  // between good points 2 and 4
    scores[1] = 0.1f;  // between 0 and 2
    scores[35] = 0.1f; // right side
    scores[38] = 0.1f; // next to the last point, which is good
    scores[0] = 0.5f;  // neither good nor weak
    std::vector<float> moved = P;
    moved[2 * 3] = 9.0f; // the weak points' searched positions
    moved[2 * 1] = 7.0f;

    // Both sides good: weak points on the line between their good neighbours.
    std::vector<float> q = moved;
    repairContourSides(n, q.data(), backup.data(), scores.data(), a, {10, 9, 10, 10});
    EXPECT_EQ(q[2 * 3], 3.0f);
    EXPECT_EQ(q[2 * 1], 7.0f) << "no good point below: keeps its searched place";
    EXPECT_EQ(q[2 * 35], 35.0f);

    // A side with fewer than 30 % good points goes back to the backup.
    q = moved;
    repairContourSides(n, q.data(), backup.data(), scores.data(), a, {10, 2, 10, 2});
    for (int32_t i = 0; i < a.k3; ++i)
        EXPECT_EQ(q[2 * static_cast<size_t>(i)], 0.0f) << i;
    EXPECT_EQ(q[2 * a.k3], static_cast<float>(a.k3));
    EXPECT_EQ(q[2 * (a.k4 + 1)], 0.0f);
    EXPECT_EQ(q[2 * a.k4], static_cast<float>(a.k4));

    // 3 of 10 is not below the share: the side is kept.
    q = moved;
    repairContourSides(n, q.data(), backup.data(), scores.data(), a, {10, 3, 10, 3});
    EXPECT_EQ(q[2 * 5], 5.0f);
}

TEST_F(HeadContourTest, WithoutBackgroundCellsTheFittedContourStays)
{
    std::unique_ptr<HeadContourMasks> masks(new HeadContourMasks);
    std::memset(masks.get(), 0, sizeof(HeadContourMasks));
    std::memset(masks->headMask, 255, kHeadGridPixels);
    std::vector<float> P = head_testing::ellipseContour(64);
    EXPECT_FALSE(refineHeadContour(testRecord().stage2, testRecord().head, *masks, 64, P.data()));
    EXPECT_EQ(testRecord().head.points, nullptr);
    EXPECT_EQ(testRecord().head.aux, nullptr);
}

} // namespace
} // namespace engine
