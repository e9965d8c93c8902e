#include "engine/recognize/jaw_search.h"

#include "engine/detect/image_draw.h"
#include "engine/recognize/jaw_test_fixtures.h"
#include "engine/recognize/recognition_test_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace engine {
namespace {

using jaw_testing::bundleDataPath;
using jaw_testing::drawJawArea;
using jaw_testing::Jaw;
using jaw_testing::JawTest;
using jaw_testing::kEyes;
using jaw_testing::kMouth;
using jaw_testing::writeGreenBitmap;

void expectSameJaw(const Jaw& actual, const Jaw& expected, const char* what)
{
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        EXPECT_EQ(actual[k][0], expected[k][0]) << what << " point " << k;
        EXPECT_EQ(actual[k][1], expected[k][1]) << what << " point " << k;
    }
}

// The chin offset (in steps) of the fitted jaw against the jaw T.
int32_t chinStepsAlongT(const PartPatternEvaluator* ev, const Jaw& T)
{
    return static_cast<int32_t>(std::lround((ev->fittedJaw[6][1] - T[6][1]) / kChinOffsetStep));
}

class ChinSearch : public JawTest {
protected:
    // Re-anchors the evaluator on eyes and mouth (eye A = eye 1) and resets
    // its jaw to the template.
    void anchorOn(const float eyes[4], const float mouth[2])
    {
        const float anchor[6] = {eyes[2], eyes[3], eyes[0], eyes[1], mouth[0], mouth[1]};
        std::memcpy(ev()->anchor, anchor, sizeof anchor);
        ASSERT_EQ(prepareEvaluatorImage(ev()), kRecogOk);
        resetJawFromTemplate(ev());
    }
};

TEST_F(ChinSearch, WithThePictureReachingBelowEveryCandidateIsScoredAndTheFirstBestKept)
{
    useConstantNets();
    Jaw T;
    std::memcpy(T, ev()->fittedJaw, sizeof T);
    ev()->pictureBounds[2] = -0.5f; // lim <= 0
    EXPECT_EQ(searchChin(ev(), net(0), net(1), net(2)), 53 * 5);
    // Every candidate scores alike: (k, j) = (-20, -4) stays.
    EXPECT_NEAR(ev()->fittedJaw[6][0], T[6][0] - 0.04f, kTolerance);
    EXPECT_NEAR(ev()->fittedJaw[7][0], T[7][0] - 0.04f, kTolerance);
    EXPECT_NEAR(ev()->fittedJaw[6][1], T[6][1] - 0.2f, kTolerance);
    EXPECT_NEAR(ev()->fittedJaw[7][1], T[7][1] - 0.2f, kTolerance);
    Jaw image;
    templateToImage(ev()->anchor, ev()->fittedJaw, image);
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        EXPECT_NEAR(ev()->fittedJawImage[k][1], image[k][1], kTolerance) << k;
        if (k != 6 && k != 7) {
            EXPECT_EQ(ev()->fittedJaw[k][1], T[k][1]) << k;
        }
    }
}

TEST_F(ChinSearch, APictureEndingAboveEveryCandidateMovesTheChinUpWithoutNets)
{
    useConstantNets();
    Jaw T;
    std::memcpy(T, ev()->fittedJaw, sizeof T);
    // The photo's bottom edge just below the mouth: no chin offset up to 32
    // lies above it.
    const float lim = 0.28f;
    ev()->pictureBounds[2] = lim;
    ASSERT_LT(chinHeight(ev(), T, kChinLastOffset), lim);
    EXPECT_EQ(searchChin(ev(), net(0), net(1), net(2)), 0);
    const int32_t k = chinStepsAlongT(ev(), T);
    EXPECT_GT(k, kChinLastOffset);
    EXPECT_GT(chinHeight(ev(), T, k), lim);
    EXPECT_LE(chinHeight(ev(), T, k - 1), lim);
    EXPECT_EQ(ev()->fittedJaw[6][0], T[6][0]) << "no sideways move";
}

TEST_F(ChinSearch, AMouthAtOrAboveTheEyesEndsTheSearchWithTheChinInPlace)
{
    useConstantNets();
    struct Case {
        const char* name;
        float mouth[2];
        float lim; // above every chin candidate
    };
    const Case cases[] = {
        // Chin heights fall as the offset grows.
        {"mouth above the eyes", {0.5f, 0.7f}, 0.99f},
        // Chin heights do not change with the offset.
        {"mouth beside the eyes", {0.3f, 0.5f}, 0.99f},
    };
    for (const Case& c : cases) {
        anchorOn(kEyes, c.mouth);
        ev()->pictureBounds[2] = c.lim;
        Jaw before;
        std::memcpy(before, ev()->fittedJaw, sizeof before);
        EXPECT_EQ(searchChin(ev(), net(0), net(1), net(2)), 0) << c.name;
        expectSameJaw(ev()->fittedJaw, before, c.name);
        const ChinRange range = findChinRange(ev(), before, kChinFirstOffset, kChinLastOffset);
        EXPECT_FALSE(range.found) << c.name;
    }
}

TEST_F(ChinSearch, ChinRangeBoundsArePinnedToTheOffsetBound)
{
    // With lim > 0 the upward search never looks past kChinOffsetBound.
    Jaw T;
    std::memcpy(T, ev()->fittedJaw, sizeof T);
    ev()->pictureBounds[2] = chinHeight(ev(), T, kChinOffsetBound) + 0.001f;
    EXPECT_FALSE(findChinRange(ev(), T, kChinFirstOffset, kChinLastOffset).found);
    ev()->pictureBounds[2] = chinHeight(ev(), T, kChinOffsetBound) - 0.0001f;
    const ChinRange range = findChinRange(ev(), T, kChinFirstOffset, kChinLastOffset);
    EXPECT_FALSE(range.found);
    EXPECT_EQ(range.start, kChinOffsetBound);
}

class ChinRecheck : public ChinSearch {
protected:
    void SetUp() override
    {
        ChinSearch::SetUp();
        useConstantNets();
        m_prior = m_scratch / "prior.bmp";
        writeGreenBitmap(m_prior, 32, 32, std::vector<uint8_t>(32 * 32, 255));
    }

    // Sets the chin's t (both points), keeping the image in step.
    void setChinDepth(float t)
    {
        ev()->fittedJaw[6][1] = t;
        ev()->fittedJaw[7][1] = t;
        templateToImage(ev()->anchor, ev()->fittedJaw, ev()->fittedJawImage);
    }

    int32_t recheck(const std::string& prior, float c6, float c7)
    {
        return recheckChinProportion(ev(), net(0), net(1), net(2), kEyes[0], kEyes[1], kEyes[2], kEyes[3], kMouth[0],
            kMouth[1], prior.c_str(), c6, c7);
    }

    float proportion()
    {
        const Jaw& J = ev()->fittedJaw;
        return (J[3][0] - J[10][0]) / (-(J[6][1] + J[7][1]) / 2.0f);
    }

    std::string m_prior;
};

TEST_F(ChinRecheck, APlausibleProportionChangesNothing)
{
    // Width 1.94 over depth 0.485: 4.
    setChinDepth(-0.485f);
    ASSERT_NEAR(proportion(), 4.0f, 1e-4f);
    Jaw fitted, image, candidate;
    std::memcpy(fitted, ev()->fittedJaw, sizeof fitted);
    std::memcpy(image, ev()->fittedJawImage, sizeof image);
    std::memcpy(candidate, ev()->candidateJaw, sizeof candidate);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(recheck(m_scratch / "no-such-prior.bmp", 0.3f, -0.3f), kChinProportionPlausible);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "the prior is not read";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectSameJaw(ev()->fittedJaw, fitted, "fitted");
    expectSameJaw(ev()->fittedJawImage, image, "image");
    expectSameJaw(ev()->candidateJaw, candidate, "candidate");
}

TEST_F(ChinRecheck, ATooLongFaceGetsTheShallowestChinInsideTheBounds)
{
    setChinDepth(-1.2f); // 1.94 / 1.2 = 1.62
    const float c6 = ev()->fittedJaw[6][0] + 0.02f;
    const float c7 = ev()->fittedJaw[7][0] - 0.02f;
    EXPECT_EQ(recheck(m_prior, c6, c7), kChinFaceTooLong);
    // Every candidate scores alike: the first k whose proportion is at least
    // 2.15 (t = -1.2 + 0.30 = -0.90), and j = -4.
    EXPECT_NEAR(ev()->fittedJaw[6][1], -0.90f, kTolerance);
    EXPECT_GE(proportion(), kChinProportionMin);
    EXPECT_LT(proportion(), 2.2f);
    EXPECT_NEAR(ev()->fittedJaw[6][0], c6 - 0.04f, kTolerance);
    EXPECT_NEAR(ev()->fittedJaw[7][0], c7 - 0.04f, kTolerance);
}

TEST_F(ChinRecheck, ATooShortFaceGetsADeeperChin)
{
    setChinDepth(-0.2f); // 1.94 / 0.2 = 9.7
    EXPECT_EQ(recheck(m_prior, ev()->fittedJaw[6][0], ev()->fittedJaw[7][0]), kChinFaceTooShort);
    EXPECT_GE(proportion(), kChinProportionMin);
    EXPECT_LE(proportion(), kChinProportionMax);
}

TEST_F(ChinRecheck, APriorThatAllowsNoDepthKeepsTheChinButTakesTheGivenWidth)
{
    writeGreenBitmap(m_prior, 32, 32, std::vector<uint8_t>(32 * 32, 60)); // 60 / 255 < 0.3
    setChinDepth(-1.2f);
    EXPECT_EQ(recheck(m_prior, 0.31f, -0.29f), kChinFaceTooLong);
    EXPECT_EQ(ev()->fittedJaw[6][1], -1.2f);
    EXPECT_EQ(ev()->fittedJaw[7][1], -1.2f);
    EXPECT_EQ(ev()->fittedJaw[6][0], 0.31f);
    EXPECT_EQ(ev()->fittedJaw[7][0], -0.29f);
}

TEST_F(ChinRecheck, AnUnreadablePriorFailsWithoutChangingTheJaw)
{
    setChinDepth(-1.2f);
    Jaw before;
    std::memcpy(before, ev()->fittedJaw, sizeof before);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(recheck(m_scratch / "missing.bmp", 0.3f, -0.3f), kChinPriorUnreadable);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.bmp"), std::string::npos);
    expectSameJaw(ev()->fittedJaw, before, "fitted");
}

TEST_F(JawTest, SmoothingPutsPointsFiveAndEightBetweenTheirNeighbours)
{
    PartPatternEvaluator* e = ev();
    const float points[][3] = {{4, 0.5f, -0.2f}, {6, 0.2f, -0.9f}, {7, -0.2f, -0.9f}, {9, -0.5f, -0.2f}};
    for (const auto& p : points) {
        e->fittedJaw[static_cast<int32_t>(p[0])][0] = p[1];
        e->fittedJaw[static_cast<int32_t>(p[0])][1] = p[2];
    }
    smoothJawSides(e);
    EXPECT_NEAR(e->fittedJaw[5][0], 0.45f, kTolerance);
    EXPECT_NEAR(e->fittedJaw[5][1], -0.55f, kTolerance);
    EXPECT_NEAR(e->fittedJaw[8][0], -0.45f, kTolerance);
    EXPECT_NEAR(e->fittedJaw[8][1], -0.55f, kTolerance);
    Jaw image;
    templateToImage(e->anchor, e->fittedJaw, image);
    EXPECT_NEAR(e->fittedJawImage[5][0], image[5][0], kTolerance);
    EXPECT_NEAR(e->fittedJawImage[8][1], image[8][1], kTolerance);
}

TEST(SideShapes, ShiftRangesFollowTheWidth)
{
    struct Case {
        int32_t index, from, to;
    };
    const Case cases[] = {
        {28, -68, 32},
        {31, -68, 32},
        {32, -72, 36},
        {36, -72, 36},
        {37, -75, 50},
        {42, -75, 50},
        {43, -85, 58},
        {46, -85, 58},
        {47, -90, 40},
        {51, -90, 40},
        {52, -95, 36},
        {56, -95, 36},
        {57, -95, 30},
        {64, -95, 30},
    };
    for (const Case& c : cases) {
        int32_t range[2];
        sideShiftRange(c.index, range);
        EXPECT_EQ(range[0], c.from) << c.index;
        EXPECT_EQ(range[1], c.to) << c.index;
    }
}

TEST(SideShapes, ATableRowWithinTheTolerancePassesWhereverItLies)
{
    // Far rows (a summed deviation of 5.875), with one row near x (0.125 +
    // 0.0625 + 0.125 = 0.3125, exact in floats) at a chosen place; x close
    // to 0, where rows that pad the table to whole blocks must not pass, and
    // below every far row, where a deviation that kept its sign would.
    const float x[kSideShapeValues] = {0.25f, 0.0f, -0.125f};
    const float near[kSideShapeValues] = {0.375f, -0.0625f, 0.0f};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int32_t count;
        int32_t nearRow; // -1: none
        float tolerance;
        bool nanRow; // row 0 not a number
    };
    const Case cases[] = {
        {"empty table", 0, -1, 1.0f, false},
        {"no row near", 37, -1, 0.5f, false},
        {"first row", 37, 0, 0.5f, false},
        {"last of a block", 37, 15, 0.5f, false},
        {"first of a block", 37, 16, 0.5f, false},
        {"last row", 37, 36, 0.5f, false},
        {"one whole block, last row", 16, 15, 0.5f, false},
        {"full table, last row", kSideShapeListSize, kSideShapeListSize - 1, 0.5f, false},
        {"tolerance just above", 37, 20, 0.3126f, false},
        {"tolerance equal", 37, 20, 0.3125f, false},
        {"row not a number", 37, -1, 0.5f, true},
    };
    for (const Case& c : cases) {
        std::vector<std::array<float, kSideShapeValues>> table(std::max(c.count, 1));
        for (auto& row : table)
            row = {3.0f, 1.0f, 2.0f};
        if (c.nearRow >= 0)
            std::copy_n(near, kSideShapeValues, table[c.nearRow].begin());
        if (c.nanRow)
            table[0] = {nan, nan, nan};
        bool expected = false;
        for (int32_t r = 0; r < c.count; ++r) {
            const float deviation =
                std::fabs(x[0] - table[r][0]) + std::fabs(x[1] - table[r][1]) + std::fabs(x[2] - table[r][2]);
            expected = expected || deviation < c.tolerance;
        }
        EXPECT_EQ(expected, c.nearRow >= 0 && c.tolerance > 0.3125f) << c.name;
        SideShapeColumns columns;
        readSideShapeColumns(reinterpret_cast<const float(*)[kSideShapeValues]>(table.data()), c.count, columns);
        EXPECT_EQ(sideShapeWithin(columns, x, c.tolerance), expected) << c.name;
    }
}

TEST_F(JawTest, SideShapesMoveOnlyTheirSideAndBulgeOutward)
{
    const Jaw& T = ev()->fittedJaw;
    Jaw narrow;
    Jaw wide;
    for (const int32_t side : {kJawSideRight, kJawSideLeft}) {
        buildSideShape(T, side, 30, 0, narrow);
        buildSideShape(T, side, 60, 0, wide);
        const float outward = side == kJawSideRight ? 1.0f : -1.0f;
        for (int32_t k = 0; k < kJawPointCount; ++k) {
            const bool onSide = side == kJawSideRight ? (k >= 2 && k <= 5) : (k >= 8 && k <= 11);
            EXPECT_EQ(narrow[k][1], T[k][1]) << "t is kept, point " << k;
            if (!onSide) {
                EXPECT_EQ(narrow[k][0], T[k][0]) << side << " point " << k;
            } else {
                EXPECT_GT(outward * (wide[k][0] - narrow[k][0]), 0.0f) << side << " point " << k;
            }
        }
    }
}

class SideSearch : public JawTest {
protected:
    // The test face with its sides at shape (widthIndex, v) of the template:
    // the picture bright inside the jaw, dark outside, the area map 255
    // inside and 0 outside; the side-shape tables hold the face's own shapes.
    void drawFace(int32_t widthIndex, int32_t v)
    {
        PartPatternEvaluator* e = ev();
        Jaw face;
        buildSideShape(e->fittedJaw, kJawSideRight, widthIndex, v, face);
        Jaw both;
        buildSideShape(face, kJawSideLeft, widthIndex, v, both);
        std::memcpy(m_face, both, sizeof m_face);
        templateToImage(e->anchor, m_face, m_faceImage);
        drawJawArea(m_faceImage, 200, 40, e->evalImage);
        drawJawArea(m_faceImage, 255, 0, m_map.data());
        ASSERT_EQ(prepareEvaluatorImage(e), kRecogOk);

        RecognitionState& s = testRecord();
        for (const int32_t side : {kJawSideRight, kJawSideLeft}) {
            float shape[3];
            faceFrameShape(m_faceImage, side, shape);
            float(*table)[3] = side == kJawSideRight ? s.sides.rightShapes : s.sides.leftShapes;
            std::memcpy(table[0], shape, sizeof shape);
        }
        s.sides.listCount = 1;
        s.sides.ready = true;
        linkPatternEvaluator(e, s.sides, s.face.frame, s.stage2.pictureBounds);
    }

    // x at eye level, halfway and mouth level of the side curve of a jaw
    // (image points) in the face frame, as the side-shape lists hold them.
    static void faceFrameShape(const Jaw& image, int32_t side, float shape[3])
    {
        const float* f = testRecord().face.frame;
        Jaw D;
        imageToFaceFrame(kJawPointCount, &image[0][0], &D[0][0], f + 2, f + 5, f);
        const int32_t order[2][4] = {{2, 3, 4, 5}, {8, 9, 10, 11}};
        float control[4][2];
        for (int32_t i = 0; i < 4; ++i)
            std::memcpy(control[i], D[order[side][i]], sizeof control[i]);
        float curve[36][2];
        interpCatmullRom(4, 2, &control[0][0], &curve[0][0], 12);
        const float levels[3] = {1.0f, 0.5f, 0.0f};
        for (int32_t l = 0; l < 3; ++l) {
            float nearest = 1e9f;
            for (const auto& p : curve) {
                if (std::fabs(p[1] - levels[l]) < nearest) {
                    nearest = std::fabs(p[1] - levels[l]);
                    shape[l] = p[0];
                }
            }
        }
    }

    std::vector<uint8_t> m_map = std::vector<uint8_t>(kEvalPixelCount, 0);
    Jaw m_face;
    Jaw m_faceImage;
};

TEST_F(SideSearch, EdgeTermRewardsTheAreaInsideTheCurveAndStopsAtThePictureSide)
{
    drawFace(46, -18);
    PartPatternEvaluator* e = ev();
    float edge = 0.0f;
    for (const int32_t side : {kJawSideRight, kJawSideLeft})
        EXPECT_TRUE(sideEdgeTerm(e, SideEdgeSums(m_map.data(), side), m_faceImage, false, &edge)) << side;
    EXPECT_GT(edge, 0.0f);

    // Reversed map: outside brighter than inside.
    std::vector<uint8_t> reversed(m_map);
    for (uint8_t& v : reversed)
        v = static_cast<uint8_t>(255 - v);
    EXPECT_FALSE(sideEdgeTerm(e, SideEdgeSums(reversed.data(), kJawSideRight), m_faceImage, false, &edge));
    EXPECT_LT(edge, 0.0f);

    // The photo ends just right of the jaw: the coarse pass rejects the
    // right side, the fine pass has no picture test; the left side is clear.
    e->pictureBounds[1] = m_faceImage[4][0] + 0.005f;
    EXPECT_FALSE(sideEdgeTerm(e, SideEdgeSums(m_map.data(), kJawSideRight), m_faceImage, false, &edge));
    EXPECT_TRUE(sideEdgeTerm(e, SideEdgeSums(m_map.data(), kJawSideRight), m_faceImage, true, &edge));
    EXPECT_TRUE(sideEdgeTerm(e, SideEdgeSums(m_map.data(), kJawSideLeft), m_faceImage, false, &edge));
}

// The edge term of a side pixel by pixel: for every sample of the curve
// through C3 .. C6 (C10 .. C7), rows py - 2 to py + 1 (coarse) or py + 3
// (fine), and columns 1 to 4 inward minus 1 to 4 outward, every row and
// column clamped into the map. False (coarse) when an outer column lies
// beyond the picture's side.
bool edgeTermPixelByPixel(
    const PartPatternEvaluator* e, const uint8_t* map, int32_t side, const Jaw& C, bool fine, float* edge)
{
    const int32_t order[2][4] = {{3, 4, 5, 6}, {10, 9, 8, 7}};
    float control[4][2];
    for (int32_t i = 0; i < 4; ++i)
        std::memcpy(control[i], C[order[side][i]], sizeof control[i]);
    float samples[3 * kEdgeCurveSteps][2];
    interpCatmullRom(4, 2, &control[0][0], &samples[0][0], kEdgeCurveSteps);
    const int32_t inward = side == kJawSideRight ? -1 : 1;
    const auto at = [](int32_t i) { return std::clamp(i, 0, kEvalSide - 1); };
    int32_t sum = 0;
    for (const auto& p : samples) {
        const int32_t px = truncPixel(128.0f * p[0]), py = truncPixel(128.0f * p[1]);
        for (int32_t r = py - 2; r <= py + (fine ? 3 : 1); ++r) {
            for (int32_t u = 1; u <= 4; ++u) {
                const float x = static_cast<float>(at(px - inward * u)) / 128.0f;
                if (!fine && (side == kJawSideRight ? x > e->pictureBounds[1] : x < e->pictureBounds[0]))
                    return false;
                sum += map[at(r) * kEvalSide + at(px + inward * u)] - map[at(r) * kEvalSide + at(px - inward * u)];
            }
        }
    }
    *edge = static_cast<float>(sum) / kEdgeNorm;
    return *edge > 0.0f;
}

TEST_F(SideSearch, EdgeTermSumsTheColumnsClampedIntoTheMap)
{
    // A random map; the face's curves moved across every border of the map
    // and beyond it, so that some columns and rows are clamped.
    drawFace(46, -18);
    PartPatternEvaluator* e = ev();
    std::mt19937 random(3);
    for (uint8_t& v : m_map)
        v = static_cast<uint8_t>(random());
    const float moves[] = {0.0f, -0.45f, 0.45f, -0.03f, 0.03f, -1.5f, 1.5f};
    for (const float dx : moves) {
        for (const float dy : moves) {
            Jaw C;
            for (int32_t k = 0; k < kJawPointCount; ++k) {
                C[k][0] = m_faceImage[k][0] + dx;
                C[k][1] = m_faceImage[k][1] + dy;
            }
            for (const int32_t side : {kJawSideRight, kJawSideLeft}) {
                for (const bool fine : {false, true}) {
                    float edge = 0.0f, expected = 0.0f;
                    const bool met = edgeTermPixelByPixel(e, m_map.data(), side, C, fine, &expected);
                    EXPECT_EQ(sideEdgeTerm(e, SideEdgeSums(m_map.data(), side), C, fine, &edge), met)
                        << dx << " " << dy;
                    EXPECT_EQ(edge, expected) << dx << " " << dy << " side " << side << " fine " << fine;
                }
            }
        }
    }

    // The picture's side between the nearest and the farthest outer column
    // of the curve's outermost sample: only the farthest passes it.
    float edge = 0.0f;
    for (const float beyond : {1.5f, 2.5f, 3.5f}) {
        float outermost = 0.0f;
        for (int32_t k = 3; k <= 6; ++k)
            outermost = std::max(outermost, m_faceImage[k][0]);
        e->pictureBounds[1] = (std::floor(128.0f * outermost) + beyond) / 128.0f;
        EXPECT_EQ(sideEdgeTerm(e, SideEdgeSums(m_map.data(), kJawSideRight), m_faceImage, false, &edge),
            edgeTermPixelByPixel(e, m_map.data(), kJawSideRight, m_faceImage, false, &edge))
            << beyond;
    }
}

TEST_F(SideSearch, WithoutAPassingShapeTheSearchKeepsTheBestFineCandidate)
{
    useConstantNets();
    PartPatternEvaluator* e = ev();
    e->refShapeCount = 0;
    e->useEdgeTerm = false;
    Jaw T;
    std::memcpy(T, e->fittedJaw, sizeof T);
    EXPECT_EQ(searchJawSide(e, m_map.data(), kJawSideRight, 0.5f, net(4), net(5), kSideTolerance), kSideNoShapePassed);
    // Coarse: the default (46, -18); fine: every candidate alike, so its
    // first, (45, -20).
    Jaw expected;
    buildSideShape(T, kJawSideRight, 45, -20, expected);
    for (int32_t k = 0; k < kJawPointCount; ++k)
        EXPECT_NEAR(e->fittedJaw[k][0], expected[k][0], kTolerance) << k;
    EXPECT_FALSE(e->edgeTermMet);
}

TEST_F(SideSearch, WideningStopsAtItsCapWhenNoShapeCanPass)
{
    useConstantNets();
    PartPatternEvaluator* e = ev();
    // One shape far from any face: nothing passes at any tolerance the
    // search reaches.
    testRecord().sides.rightShapes[0][0] = testRecord().sides.rightShapes[0][1] = testRecord().sides.rightShapes[0][2] =
        9.0f;
    testRecord().sides.leftShapes[0][0] = testRecord().sides.leftShapes[0][1] = testRecord().sides.leftShapes[0][2] =
        -9.0f;
    testRecord().sides.listCount = 1;
    testRecord().sides.ready = true;
    linkPatternEvaluator(e, testRecord().sides, testRecord().face.frame, testRecord().stage2.pictureBounds);
    drawJawArea(e->fittedJawImage, 255, 0, m_map.data());
    EXPECT_EQ(evalJawSides(e, m_map.data(), net(3), net(4), net(5)), kSideNoShapePassed);

    // Without shapes at all (no side search in stage 1) the same.
    e->refShapeCount = 0;
    EXPECT_EQ(evalJawSides(e, m_map.data(), net(3), net(4), net(5)), kSideNoShapePassed);
}

TEST_F(SideSearch, BothSidesFollowTheDrawnJaw)
{
    useBundleNets();
    drawFace(56, -30);
    PartPatternEvaluator* e = ev();
    EXPECT_EQ(evalJawSides(e, m_map.data(), net(3), net(4), net(5)), kSideShapePassed);
    // Within a pixel and a half of the drawn sides.
    for (const int32_t k : {2, 3, 4, 5, 8, 9, 10, 11}) {
        EXPECT_NEAR(e->fittedJawImage[k][0], m_faceImage[k][0], 1.5f / 128.0f) << k;
        EXPECT_NEAR(e->fittedJawImage[k][1], m_faceImage[k][1], 1.5f / 128.0f) << k;
    }
}

} // namespace
} // namespace engine
