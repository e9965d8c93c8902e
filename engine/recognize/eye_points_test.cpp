#include "engine/recognize/eye_points.h"

#include "engine/recognize/eye_fit_test_fixtures.h"
#include "engine/recognize/eye_geometry.h"
#include "engine/recognize/recognition_test_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {
namespace {

using Shape = std::vector<float>;

Shape current()
{
    return Shape(testRecord().eyeFit.eyeShape, testRecord().eyeFit.eyeShape + 12);
}

// (along, across) of p relative to the line from a to b: the position of its
// foot along the unit direction and its signed distance from the line.
void lineCoords(const float* p, const float* a, const float* b, float out[2])
{
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    const float len = std::hypot(dx, dy);
    const float ux = dx / len, uy = dy / len;
    out[0] = (p[0] - a[0]) * ux + (p[1] - a[1]) * uy;
    out[1] = -(p[0] - a[0]) * uy + (p[1] - a[1]) * ux;
}

void expectPoint(const Shape& shape, int32_t i, float x, float y, const std::string& what)
{
    EXPECT_NEAR(shape[2 * i], x, 1e-6f) << what << " point " << i << " x";
    EXPECT_NEAR(shape[2 * i + 1], y, 1e-6f) << what << " point " << i << " y";
}

// Every point of `after`, against `before` moved by (dx, dy), keeps its
// position along the line through points lineA and lineB (of the moved
// shape) and has its distance from it multiplied by factor.
void expectScaledFromLine(const Shape& before, float dx, float dy, const Shape& after, int32_t lineA[2],
    int32_t lineB[2], float factor, const std::string& what)
{
    Shape moved = before;
    for (int32_t i = 0; i < 6; ++i) {
        moved[2 * i] += dx;
        moved[2 * i + 1] += dy;
    }
    const auto mean = [&](int32_t* pair) {
        return std::vector<float>{
            (moved[2 * pair[0]] + moved[2 * pair[1]]) / 2.0f, (moved[2 * pair[0] + 1] + moved[2 * pair[1] + 1]) / 2.0f};
    };
    const std::vector<float> a = mean(lineA), b = mean(lineB);
    for (int32_t i = 0; i < 6; ++i) {
        float was[2], now[2];
        lineCoords(&moved[2 * i], a.data(), b.data(), was);
        lineCoords(&after[2 * i], a.data(), b.data(), now);
        EXPECT_NEAR(now[0], was[0], 1e-6f) << what << " point " << i << " along";
        EXPECT_NEAR(now[1], factor * was[1], 1e-6f) << what << " point " << i << " across";
    }
}

class EyePointsTest : public eye_fit_testing::EyeFitTest { };

// On a patch of one gray level every candidate scores alike, so every
// search keeps its first candidate.
TEST_F(EyePointsTest, FlatPatchKeepsTheFirstCandidateOfEverySearch)
{
    useZeroNets();
    prepareEyeWorkImage(testRecord().eyeFit.eyePatch.get(), m_scratch->work);
    for (int32_t i = 0; i < kEyePatchPixels; ++i)
        ASSERT_EQ(m_scratch->work[i], 0) << "a flat patch stretches to 0";

    // Height fit: dy = -3, g = 0.2; the corners move by dy / 128 only.
    const Shape model(kEyeShapeTemplate, kEyeShapeTemplate + 12);
    fitEyeHeight(testRecord().eyeFit, *m_scratch);
    Shape s1 = current();
    int32_t inner[2] = {0, 0}, outer[2] = {3, 3};
    expectScaledFromLine(model, 0.0f, -3.0f / 128.0f, s1, outer, inner, 0.2f, "height fit");
    expectPoint(s1, 0, 0.640625f, 0.484375f - 3.0f / 128.0f, "height fit");
    expectPoint(s1, 3, 0.375f, 0.4921875f - 3.0f / 128.0f, "height fit");

    // Width fit: dx = -3 and the first factor scored, 0.82 (0.7 and six
    // steps, accumulated as the fit does), from the mid line.
    float firstScored = kEyeWidthFirstFactor;
    for (int32_t i = 0; i < kEyeWidthFirstScored; ++i)
        firstScored += kEyeFactorStep;
    ASSERT_NEAR(firstScored, 0.82f, 1e-6f);
    fitEyeWidth(testRecord().eyeFit, *m_scratch);
    Shape s2 = current();
    int32_t upperMid[2] = {1, 2}, lowerMid[2] = {4, 5};
    expectScaledFromLine(s1, -3.0f / 128.0f, 0.0f, s2, upperMid, lowerMid, firstScored, "width fit");

    // Inner corner and outer corner: each corner by (-8, -8) pixels.
    fitInnerCorner(testRecord().eyeFit, *m_scratch);
    fitOuterCorner(testRecord().eyeFit, *m_scratch);
    Shape s4 = current();
    expectPoint(s4, 0, s2[0] - 8.0f / 128.0f, s2[1] - 8.0f / 128.0f, "inner corner");
    expectPoint(s4, 3, s2[6] - 8.0f / 128.0f, s2[7] - 8.0f / 128.0f, "outer corner");
    for (int32_t i : {1, 2, 4, 5})
        expectPoint(s4, i, s2[2 * i], s2[2 * i + 1], "corners");
}

// Nets whose output rises with the brightness of their rings, on a bowl of
// light: each corner moves to the shift that centres its rings on the bowl,
// whichever place that shift has in the order of the search.
TEST_F(EyePointsTest, CornersMoveToTheShiftThatCentresTheirRingsOnTheLight)
{
    useEvenNets(0.001f, 1.0f);
    struct Case {
        int32_t point;
        int32_t dx, dy;
    };
    const Case cases[] = {
        {0, -8, -8}, {0, -7, -8}, {0, 7, -7}, {0, 8, -7}, {0, 1, 0}, {0, 8, 8}, {3, -3, 5}, {3, 4, 5}, {3, -8, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "point " << c.point << " shift " << c.dx << "," << c.dy);
        std::copy(kEyeShapeTemplate, kEyeShapeTemplate + 12, testRecord().eyeFit.eyeShape);
        const float cx = kEyeShapeTemplate[2 * c.point] * 128.0f + static_cast<float>(c.dx);
        const float cy = kEyeShapeTemplate[2 * c.point + 1] * 128.0f + static_cast<float>(c.dy);
        for (int32_t y = 0; y < kEyePatchSide; ++y)
            for (int32_t x = 0; x < kEyePatchSide; ++x) {
                const float d2 = (static_cast<float>(x) - cx) * (static_cast<float>(x) - cx) +
                    (static_cast<float>(y) - cy) * (static_cast<float>(y) - cy);
                m_scratch->work[y * kEyePatchSide + x] = static_cast<uint8_t>(std::max(0.0f, 255.0f - 0.2f * d2));
            }
        if (c.point == 0)
            fitInnerCorner(testRecord().eyeFit, *m_scratch);
        else
            fitOuterCorner(testRecord().eyeFit, *m_scratch);
        const Shape s = current();
        for (int32_t i = 0; i < 6; ++i) {
            const bool moved = i == c.point;
            expectPoint(s, i, kEyeShapeTemplate[2 * i] + (moved ? static_cast<float>(c.dx) / 128.0f : 0.0f),
                kEyeShapeTemplate[2 * i + 1] + (moved ? static_cast<float>(c.dy) / 128.0f : 0.0f), "corner");
        }
    }
}

// Nets whose output rises with the brightness of their rings, on rings of
// light twice as wide as high: the height and width fits keep the first
// best of their candidates scored one at a time, offsets in the outer loop
// and factors in the inner. The rings of light are placed so that the best
// lie at either offset of a pair the search samples together, some at
// factors past the first.
TEST_F(EyePointsTest, ShapeFitsKeepTheFirstBestCandidateInSearchOrder)
{
    useEvenNets(0.001f, 1.0f);
    NeuralNet* net = &testRecord().eyeFit.eyeOrgNets[kEyeShapeNet];
    // The first best (offset, factor) of one-at-a-time scores; the offset
    // moves the rings' frame along `axis`.
    const auto firstBest = [&](const Shape& shape, int32_t axis, int32_t range, float firstFactor, int32_t factors,
                               int32_t firstScored) {
        float frame[6];
        auto rings = std::make_unique<float[][2]>(kEyeShapeRingInputs);
        buildEyeShapeRings(shape.data(), frame, rings.get());
        const EyeVec centre = lidCentre(shape.data());
        float best = kEyeShapeSearchStart, bestFactor = 1.0f;
        int32_t bestOffset = 0;
        for (int32_t offset = -range; offset <= range; ++offset) {
            frame[4] = 128.0f * (centre.x + (axis == 0 ? static_cast<float>(offset) / 128.0f : 0.0f));
            frame[5] = 128.0f * (centre.y + (axis == 1 ? static_cast<float>(offset) / 128.0f : 0.0f));
            float g = firstFactor;
            for (int32_t i = 0; i < factors; ++i, g += kEyeFactorStep) {
                if (i < firstScored)
                    continue;
                const float score = scoreEyeShapeRings(
                    net, m_scratch->work, frame, rings.get(), axis == 0 ? g : 1.0f, axis == 0 ? 1.0f : g);
                if (score > best) {
                    best = score;
                    bestOffset = offset;
                    bestFactor = g;
                }
            }
        }
        return std::pair(bestOffset, bestFactor);
    };
    // Centre and half height of each ring of light.
    const float lights[][3] = {{65.0f, 64.0f, 10.0f}, {63.0f, 66.0f, 10.0f}, {67.0f, 66.0f, 6.0f},
        {65.0f, 66.0f, 14.0f}, {65.0f, 60.0f, 14.0f}};
    for (const auto& light : lights) {
        SCOPED_TRACE(testing::Message() << "light " << light[0] << "," << light[1] << " " << light[2]);
        for (int32_t y = 0; y < kEyePatchSide; ++y)
            for (int32_t x = 0; x < kEyePatchSide; ++x) {
                const float dx = static_cast<float>(x) - light[0], dy = static_cast<float>(y) - light[1];
                const float off = std::sqrt(dx * dx / 2.0f + dy * dy) - light[2];
                m_scratch->work[y * kEyePatchSide + x] =
                    static_cast<uint8_t>(std::max(0.0f, 255.0f - 4.0f * off * off));
            }
        const Shape model(kEyeShapeTemplate, kEyeShapeTemplate + 12);
        const auto [dy, height] =
            firstBest(model, 1, kEyeHeightOffsetRange, kEyeHeightFirstFactor, kEyeHeightFactorCount, 0);
        fitEyeHeight(testRecord().eyeFit, *m_scratch);
        const Shape s1 = current();
        int32_t inner[2] = {0, 0}, outer[2] = {3, 3};
        expectScaledFromLine(model, 0.0f, static_cast<float>(dy) / 128.0f, s1, outer, inner, height, "height fit");

        const auto [dx, width] =
            firstBest(s1, 0, kEyeWidthOffsetRange, kEyeWidthFirstFactor, kEyeWidthFactorCount, kEyeWidthFirstScored);
        fitEyeWidth(testRecord().eyeFit, *m_scratch);
        int32_t upperMid[2] = {1, 2}, lowerMid[2] = {4, 5};
        expectScaledFromLine(
            s1, static_cast<float>(dx) / 128.0f, 0.0f, current(), upperMid, lowerMid, width, "width fit");
    }
}

// Lid points with the up axis a and a' = (-a.y, a.x): points 1 and 2 move by
// (-5 a - 2 a') / 128 and (-5 a - 3 a') / 128, points 4 and 5 by
// (5 a - 2 a') / 128.
TEST_F(EyePointsTest, FlatPatchMovesTheLidPointsByTheirFirstCandidate)
{
    useZeroNets();
    prepareEyeWorkImage(testRecord().eyeFit.eyePatch.get(), m_scratch->work);
    const float ups[][2] = {{0.0f, 1.0f}, {0.6f, 0.8f}, {-0.28f, 0.96f}};
    for (const auto& up : ups) {
        SCOPED_TRACE(testing::Message() << "up " << up[0] << "," << up[1]);
        std::copy(kEyeShapeTemplate, kEyeShapeTemplate + 12, testRecord().eyeFit.eyeShape);
        testRecord().eyeFit.eyeUpDir[0] = up[0];
        testRecord().eyeFit.eyeUpDir[1] = up[1];
        fitLidPoints(testRecord().eyeFit, *m_scratch);
        const Shape s = current();
        const float a[2] = {up[0], up[1]}, across[2] = {-up[1], up[0]};
        const struct {
            int32_t point;
            float k, l;
        } moves[] = {{1, -5, -2}, {2, -5, -3}, {4, 5, -2}, {5, 5, -2}};
        for (const auto& m : moves)
            expectPoint(s, m.point, kEyeShapeTemplate[2 * m.point] + (m.k * a[0] + m.l * across[0]) / 128.0f,
                kEyeShapeTemplate[2 * m.point + 1] + (m.k * a[1] + m.l * across[1]) / 128.0f, "lid points");
        expectPoint(s, 0, kEyeShapeTemplate[0], kEyeShapeTemplate[1], "lid points");
        expectPoint(s, 3, kEyeShapeTemplate[6], kEyeShapeTemplate[7], "lid points");
    }
}

TEST(EyeShapeOrder, RulesApplyInTurn)
{
    constexpr float d = 1.0f / 128.0f;
    // The template's points, with the values of the case changed.
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, float>> set; // array index, value
        std::vector<std::pair<int32_t, float>> expect;
    };
    const Case cases[] = {
        {"inner corner above the upper lid", {{11, 0.45f}, {3, 0.55f}, {1, 0.6f}}, {{1, 0.55f - d}}},
        {"inner corner below the lower lid", {{11, 0.45f}, {3, 0.55f}, {1, 0.4f}}, {{1, 0.45f + d}}},
        {"lids too close: the upper rule wins", {{11, 0.5f}, {3, 0.5f}, {1, 0.5f}}, {{1, 0.5f - d}}},
        {"outer corner above the upper lid", {{5, 0.5f}, {7, 0.52f}}, {{7, 0.5f - d}}},
        {"outer corner below the lower lid", {{9, 0.5f}, {7, 0.49f}}, {{7, 0.5f + d}}},
        {"inner corner inside the upper lid", {{2, 0.64f}}, {{0, 0.64f + d}}},
        {"inner corner inside the lower lid", {{10, 0.64f}}, {{0, 0.64f + d}}},
        {"outer corner inside the upper lid", {{4, 0.38f}}, {{6, 0.38f - d}}},
        {"outer corner inside the lower lid", {{8, 0.37f}}, {{6, 0.37f - d}}},
        {"ordered shape stays", {}, {{0, 0.640625f}, {1, 0.484375f}, {6, 0.375f}, {7, 0.4921875f}}},
    };
    for (const Case& c : cases) {
        float shape[12];
        std::copy(kEyeShapeTemplate, kEyeShapeTemplate + 12, shape);
        for (auto [index, value] : c.set)
            shape[index] = value;
        orderEyeShape(shape);
        for (auto [index, value] : c.expect)
            EXPECT_FLOAT_EQ(shape[index], value) << c.name << ", index " << index;
    }
}

} // namespace
} // namespace engine
