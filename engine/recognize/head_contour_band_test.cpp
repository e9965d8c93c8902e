/*
 * Checks the contour deformers, the extension to the bottom edge, the band trimap and the seed
 * masks against values worked out by hand. The deformer, extension and seed tests build small
 * synthetic contours, images and edge tables, so a failure points at one step. The fixture tests
 * read stage-2 points from a shared record, and one of them follows the whole chain: anchors,
 * frame, mapped contour, P, pair midpoints, A, B, trimap and band. That order matters, because
 * later steps read what earlier ones wrote and makeOuterContour also finishes A.
 */
#include "engine/recognize/head_contour_band.h"

#include "engine/detect/trimap.h"
#include "engine/recognize/head_contour_test_fixtures.h"
#include "engine/recognize/jaw_area.h"
#include "engine/recognize/recognition_test_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace engine {
namespace {

using head_testing::HeadContourTest;

// n points: the first half at (0.2, 1.01), the second at (0.8, 1.01); their
// pair midpoints all (0.5, 1.01).
std::vector<float> flatContour(int32_t n)
{
    // Height 1.01 lies 1 above the reference height 0.01, so a deformed y reads directly as 1.01 +
    // k g. Each x lies 0.3 from its pair midpoint, so a widened x reads as 0.5 -/+ 0.3 (1 + f).
    std::vector<float> p;
    for (int32_t i = 0; i < n; ++i) {
        p.push_back(i < n / 2 ? 0.2f : 0.8f);
        p.push_back(1.01f);
    }
    return p;
}

TEST(HeadContourDeformers, MovePointsByTheirDistanceFromTheCrown)
{
    // With half = 32 the crown pair is points 31 and 32, and the mirror of point i is 63 - i.
    // Point 31 has j = 1, so the middle deformer gives it g = 0.96 and y = 1.97.
    constexpr int32_t n = 64;
    // The 32 midpoints are packed as x, y, which takes n floats for an even n.
    std::vector<float> centres(n);
    const std::vector<float> flat = flatContour(n);
    contourCentres(n, flat.data(), centres.data());
    // Two of the deformers scale about these midpoints, so their cases would mean nothing if this
    // failed.
    ASSERT_FLOAT_EQ(centres[2 * 31], 0.5f);

    struct Expect {
        int32_t index;
        int32_t axis;
        float value;
    };
    // The deformers take different parameters, so each is wrapped in a lambda of one common shape.
    // n is constexpr, which lets the lambdas read it without a capture and still convert to a
    // plain function pointer.
    struct Case {
        const char* name;
        void (*apply)(float* points, const float* centres);
        std::vector<Expect> expect;
    };
    // Points just outside a moved range are listed beside the moved ones to pin down where the
    // range ends. For the outward near-middle case, point 16 is the first moved: g = 1 - 0.07 x 3
    // = 0.79, while point 15 keeps x = 0.2 and point 31 has 1 - 0.07 x 18 < 0, which becomes 0.
    const Case cases[] = {
        // g = 1 - 0.04 j up to j = 19, then 0.24 - 0.15 sqrt(j - 19), at least 0.
        {"middle y", [](float* p, const float*) { scaleContourMiddleY(n, p, 1.0f, 0.01f); },
            {{31, 1, 1.97f}, {32, 1, 1.97f}, {13, 1, 1.25f}, {12, 1, 1.1f}, {11, 1, 1.0378680f}, {10, 1, 1.01f}}},
        // Side 1 moves the first half: full weight below half - 26, then
        // 1 - 0.14 sqrt(i - half + 26.5).
        {"half about pairs, side 1", [](float* p, const float* c) { scaleContourHalfAboutPairs(1, n, p, c, 1.0f); },
            {{5, 0, -0.1f}, {6, 0, 0.5f - 0.3f * 1.9010051f}, {31, 0, 0.5f - 0.3f * 1.2930495f}, {62, 0, 0.8f},
                {5, 1, 1.01f}}},
        // Side 0 moves the mirrors: 0.975 at the lower end, 1 at half - 31,
        // 0.28 at half - 19 and half - 18, 0 near the crown.
        {"half y, side 0", [](float* p, const float*) { scaleContourHalfY(0, n, p, 1.0f); },
            {{63, 1, 1.985f}, {62, 1, 2.01f}, {50, 1, 1.29f}, {49, 1, 1.29f}, {32, 1, 1.01f}, {0, 1, 1.01f}}},
        // Only half - 16 .. half - 1; g = 1 - 0.07 (i - half + 19) outward,
        // 1 - 0.01 (...) inward.
        {"near middle, outward", [](float* p, const float* c) { scaleContourNearMiddle(1, n, p, c, 1.0f); },
            {{15, 0, 0.2f}, {16, 0, 0.5f - 0.3f * 1.79f}, {31, 0, 0.2f}, {47, 0, 0.8f}}},
        {"near middle, inward", [](float* p, const float* c) { scaleContourNearMiddle(0, n, p, c, -1.0f); },
            {{47, 0, 0.5f + 0.3f * 0.03f}, {48, 0, 0.8f}, {32, 0, 0.5f + 0.3f * (1.0f - 0.82f)}}},
    };
    for (const Case& c : cases) {
        // The deformers work in place, so each case needs its own copy of the flat contour.
        std::vector<float> p = flat;
        c.apply(p.data(), centres.data());
        for (const Expect& e : c.expect)
            EXPECT_NEAR(p[2 * static_cast<size_t>(e.index) + e.axis], e.value, kTolerance)
                << c.name << ", point " << e.index;
    }

    // The middle point of an odd count is not a pair's; fewer than two
    // points are left alone.
    std::vector<float> odd = flatContour(65);
    // With 65 points half is still 32, so the pairs end at points 31 and 33. Point 32 must keep
    // its exact bits, hence the exact comparison for it.
    scaleContourMiddleY(65, odd.data(), 1.0f, 0.01f);
    EXPECT_EQ(odd[2 * 32 + 1], 1.01f);
    EXPECT_FLOAT_EQ(odd[2 * 31 + 1], 1.97f);
    float one[2] = {0.3f, 0.4f};
    scaleContourMiddleY(1, one, 1.0f, 0.0f);
    scaleContourHalfY(1, 1, one, 1.0f);
    EXPECT_EQ(one[1], 0.4f);
}

TEST(HeadContourDeformers, ClampsKeepPointsInsideTheGrids)
{
    // The bounds are exact in binary, so the results can be compared exactly. On the 64 grid they
    // become 0.5 and 63.5, which truncate to the first and the last column.
    float p[6] = {-1.0f, 0.5f, 2.0f, 0.0f, 0.25f, 1.0f};
    clampPointsCoarse(p, 3);
    const float coarse[6] = {1.0f / 128, 0.5f, 127.0f / 128, 1.0f / 128, 0.25f, 127.0f / 128};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(p[i], coarse[i]) << i;
    // 0.001 lies below 1/512 (about 0.00195) and 0.9999 above 511/512 (about 0.998), so both are
    // moved although they are inside 0..1. The fine clamp takes the count first, the coarse one
    // the points first.
    float q[4] = {-1.0f, 0.001f, 0.9999f, 0.5f};
    clampPointsFine(2, q);
    const float fine[4] = {1.0f / 512, 1.0f / 512, 511.0f / 512, 0.5f};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(q[i], fine[i]) << i;
}

// n mapped points: both ends at height `end`, the crown at `crown`, the
// first end at x = 0.3, the last at x = 0.7.
std::vector<float> mappedContour(int32_t n, float end, float crown)
{
    std::vector<float> p(2 * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // t is 0 at point 0 and 1 at point n / 2, so the height used as the contour's middle is
        // exactly the crown. For 48 points the last one gets t = 1/24, which leaves point 0 as the
        // lower end whenever the crown is higher.
        const float t = 1.0f - std::fabs(static_cast<float>(i - n / 2)) / static_cast<float>(n / 2);
        p[2 * static_cast<size_t>(i)] = 0.3f + 0.4f * static_cast<float>(i) / static_cast<float>(n - 1);
        p[2 * static_cast<size_t>(i) + 1] = end + (crown - end) * t;
    }
    return p;
}

TEST(HeadContourExtension, ReachesTheBottomEdge)
{
    struct Case {
        const char* name;
        float end;
        float crown;
        int32_t extra;
    };
    // The cases cover both conditions that give 0 (an end at or below the edge, a crown no higher
    // than the ends) and the upper limit. In the last case the crown is about 1e-7 above the ends,
    // so the plain formula would ask for tens of millions of points; the limit makes it (2048 -
    // 48) / 2 = 1000.
    const Case cases[] = {
        {"ends above the edge", 0.3f, 0.9f, 12}, // trunc(0.3 / 0.6 x 24)
        {"ends higher", 0.37f, 0.86f, 18},       // trunc(0.37 / 0.49 x 24)
        {"ends on the edge", 0.0f, 0.9f, 0},
        {"ends below the edge", -0.1f, 0.9f, 0},
        {"crown at the ends' height", 0.3f, 0.3f, 0},
        {"crown below the ends", 0.3f, 0.2f, 0},
        {"crown barely above the ends", 0.3f, 0.3000001f, (kHeadContourMaxPoints - 48) / 2},
    };
    for (const Case& c : cases) {
        const std::vector<float> mapped = mappedContour(48, c.end, c.crown);
        const int32_t extra = contourExtensionCount(mapped.data(), 48);
        EXPECT_EQ(extra, c.extra) << c.name;
        std::vector<float> P(2 * static_cast<size_t>(48 + 2 * extra));
        const int32_t n = extendContourToBottom(mapped.data(), 48, extra, P.data());
        ASSERT_EQ(n, 48 + 2 * extra) << c.name;
        // The mapped points must sit unchanged between the two extensions, starting at float 2
        // extra.
        EXPECT_EQ(std::vector<float>(P.begin() + 2 * extra, P.begin() + 2 * (extra + 48)), mapped) << c.name;
        // Without added points the ends keep their own heights, and the step below would divide by
        // zero.
        if (extra == 0)
            continue;
        EXPECT_EQ(P[1], 0.02f) << c.name;
        EXPECT_EQ(P[2 * (n - 1) + 1], 0.02f) << c.name;
        EXPECT_NEAR(P[0], 0.3f - 0.003f * static_cast<float>(extra), kTolerance) << c.name;
        EXPECT_NEAR(P[2 * (n - 1)], 0.7f + 0.003f * static_cast<float>(extra), kTolerance) << c.name;
        // For ends at 0.3 and 12 added points the step is 0.28 / 12, about 0.0233. The loop runs
        // to i = extra because point `extra` is the first mapped point, so the joint is checked as
        // well.
        const float step = (c.end - 0.02f) / static_cast<float>(extra);
        for (int32_t i = 1; i <= extra; ++i)
            EXPECT_NEAR(P[2 * i + 1] - P[2 * (i - 1) + 1], step, kTolerance) << c.name << ", point " << i;
    }
}

TEST_F(HeadContourTest, InnerAndOuterContoursFrameTheBand)
{
    RecognitionState& s = testRecord();
    // The frame is computed from the record's head part, so the anchors have to be stored there
    // first.
    computeHeadAnchors(s.stage2.blocks, s.head.anchorPoints);
    ASSERT_EQ(computeHeadFrame(testRecord().head), kRecogOk);
    EXPECT_NEAR(s.head.anchorPoints[0], 0.58f, kTolerance);
    EXPECT_NEAR(s.head.anchorPoints[1], 0.42f, kTolerance);
    EXPECT_NEAR(s.head.anchorPoints[2], 0.55f, kTolerance);
    EXPECT_NEAR(s.head.anchorPoints[5], 0.38f, kTolerance);

    const std::vector<float> mean = head_testing::ellipseContour(64);
    std::vector<float> mapped(mean.size());
    mapMeanContour(mean.data(), 64, s.head.frame, mapped.data());
    // The crown 2.0 mouth distances above y = 0.2 of the frame: 0.55 +
    // 1.8 x 0.17; the ends 2.12 half eye distances out.
    EXPECT_NEAR(mapped[2 * 32 + 1], 0.856f, 0.002f);
    EXPECT_NEAR(mapped[0], 0.5f - 2.45f * 0.866f * 0.08f, 0.001f);

    const int32_t extra = contourExtensionCount(mapped.data(), 64);
    // The checks for y = 0.02 at the ends hold only for added points, so the fixture must need an
    // extension.
    ASSERT_GT(extra, 0);
    const int32_t n = 64 + 2 * extra;
    std::vector<float> P(2 * static_cast<size_t>(n)), centres(static_cast<size_t>(n)), A(P.size()), B(P.size());
    extendContourToBottom(mapped.data(), 64, extra, P.data());
    contourCentres(n, P.data(), centres.data());
    // A and B are both made from P, so a change to P while making A would also shift B.
    const std::vector<float> before = P;
    makeInnerContour(n, P.data(), centres.data(), A.data());
    // This call also moves the end points of A to y = 0, so it has to run before either contour is
    // drawn. The coarse clamp alone would leave the ends at 1/128 or higher.
    makeOuterContour(n, P.data(), centres.data(), A.data(), B.data());
    EXPECT_EQ(P, before) << "P is the caller's contour";
    EXPECT_EQ(P[1], 0.02f);
    for (const std::vector<float>* c : {&A, &B}) {
        EXPECT_EQ((*c)[1], 0.0f);
        EXPECT_EQ((*c)[2 * (n - 1) + 1], 0.0f);
    }
    // The first half of the contour is the side with the smaller x, so further in means a larger x
    // in the temple checks below.
    const int32_t half = n / 2;
    EXPECT_LT(A[2 * half + 1], P[2 * half + 1]) << "inner crown lower";
    EXPECT_GT(B[2 * half + 1], P[2 * half + 1]) << "outer crown higher";
    EXPECT_GT(A[2 * (half - 10)], P[2 * (half - 10)]) << "inner temple further in";
    EXPECT_LT(B[2 * (half - 10)], P[2 * (half - 10)]) << "outer temple further out";
    EXPECT_EQ(A[2 * (half - 22)], A[2 * (half - 17)]) << "inner temple straightened";
    EXPECT_EQ(B[2 * (half - 24)], B[2 * (half - 16)]) << "outer temple straightened";

    std::vector<uint8_t> trimap(kHeadGridPixels);
    drawBandTrimap(n, A.data(), B.data(), trimap.data());
    const auto at = [&](float x, float y) {
        return trimap[static_cast<size_t>(headGridCoord(y) * kHeadGridSide + headGridCoord(x))];
    };
    // This point falls in row 0, which shows that the inside of A reaches the bottom edge of the
    // grid.
    EXPECT_EQ(at(0.5f, 0.01f), kTrimapForeground);
    EXPECT_EQ(at(0.5f, 0.6f), kTrimapForeground);
    EXPECT_EQ(at(0.5f, (A[2 * half + 1] + B[2 * half + 1]) / 2.0f), kTrimapUnknown);
    EXPECT_EQ(at(0.02f, 0.9f), kTrimapBackground);
    EXPECT_EQ(at(0.98f, 0.2f), kTrimapBackground);

    std::vector<uint8_t> jawOutside(kHeadGridPixels), band(kHeadGridPixels);
    drawJawOutsideMask(head_testing::kJaw, jawOutside.data());
    EXPECT_EQ(jawOutside[static_cast<size_t>(28 * kHeadGridSide + 32)], 0);
    EXPECT_EQ(jawOutside[0], 255);
    maskBandOutsideJaw(trimap.data(), jawOutside.data(), band.data());
    for (int32_t i = 0; i < kHeadGridPixels; ++i) {
        const bool expected =
            trimap[static_cast<size_t>(i)] == kTrimapUnknown && jawOutside[static_cast<size_t>(i)] == 255;
        EXPECT_EQ(band[static_cast<size_t>(i)], expected ? 255 : 0) << i;
    }
}

// The seed rows of the test head: chin row 17, mouth row 24, start 10, eye
// row 35, eye columns 29 and 34.
TEST_F(HeadContourTest, SeedRowsComeFromTheStagePoints)
{
    const SideSeedRows rows = sideSeedRows(testRecord().stage2.blocks);
    EXPECT_EQ(rows.jawRow, 17);
    EXPECT_EQ(rows.mouthRow, 24);
    // The start row lies as far below the chin as the mouth lies above it: 2 x 17 - 24 = 10.
    EXPECT_EQ(rows.startRow, 10);
    EXPECT_EQ(rows.eyeRow, 35);
    EXPECT_EQ(rows.leftCol, 29);
    EXPECT_EQ(rows.rightCol, 34);
}

TEST(HeadSeeds, EdgesNeedAStepOfSeventeenOutsideTheJawBeforeTheEyes)
{
    const SideSeedRows rows = {17, 24, 10, 35, 29, 34};
    GridImage image;
    // The steps described below assume that pixels left unpainted are 0.
    initRgbGridImage(&image, kHeadGridSide, kHeadGridSide, 1);
    // Row 12: a step of 17 in green between columns 5 and 6 (found at 5);
    // row 13: 16 (not found); row 14: a step at column 40 beyond the right
    // eye column... and one at 31, beyond the left one (not found).
    for (int32_t c = 6; c < kHeadGridSide; ++c)
        rgbPixel(&image, c, 12)[1] = 17;
    for (int32_t c = 6; c < kHeadGridSide; ++c)
        rgbPixel(&image, c, 13)[1] = 16;
    // The step lies between columns 30 and 31. The left side compares columns up to 29 with their
    // right neighbour and the right side columns from 34 with their left one, so neither side sees
    // it.
    for (int32_t c = 31; c < kHeadGridSide; ++c)
        rgbPixel(&image, c, 14)[2] = 200;
    for (int32_t c = 0; c < 61; ++c)
        rgbPixel(&image, c, 15)[0] = 30; // right edge at 61 (toward the middle)

    std::vector<uint8_t> gradient(kHeadGridPixels), jawOutside(kHeadGridPixels, 255);
    sideGradient(&image, rows, gradient.data());
    EXPECT_EQ(gradient[12 * kHeadGridSide + 5], 17);
    EXPECT_EQ(gradient[9 * kHeadGridSide + 5], 0) << "below the start row";
    SideEdges edges;
    findSideEdges(gradient.data(), jawOutside.data(), rows, &edges);
    EXPECT_EQ(edges.left[12], 5);
    EXPECT_EQ(edges.left[13], -1);
    EXPECT_EQ(edges.left[14], -1) << "beyond the eye column";
    EXPECT_EQ(edges.right[14], -1) << "the step lies left of the right eye column";
    EXPECT_EQ(edges.right[15], 61);
    EXPECT_EQ(edges.left[9], -1);

    // Inside the jaw an edge does not count.
    jawOutside[12 * kHeadGridSide + 5] = 0;
    // The rejected column held the one step on the left of row 12, so the row falls back to -1.
    findSideEdges(gradient.data(), jawOutside.data(), rows, &edges);
    EXPECT_EQ(edges.left[12], -1);
    freeRgbGridImage(&image);
}

TEST(HeadSeeds, ARowWithoutALeftEdgeSeedsTheLeftSideFromTheJawMask)
{
    const SideSeedRows rows = {17, 24, 10, 35, 29, 34};
    SideEdges edges;
    for (int32_t r = 0; r < kHeadGridSide; ++r) {
        edges.left[r] = r >= rows.startRow && r <= rows.eyeRow ? 5 : -1;
        edges.right[r] = r >= rows.startRow && r <= rows.eyeRow ? 58 : -1;
    }
    // In this mask a set pixel means jaw, the opposite of the jawOutside mask. The jaw covers
    // columns 20 to 43 in all rows.
    std::vector<uint8_t> dilatedJaw(kHeadGridPixels, 0), seeds(kHeadGridPixels);
    for (int32_t r = 0; r < kHeadGridSide; ++r)
        for (int32_t c = 20; c < 44; ++c)
            dilatedJaw[static_cast<size_t>(r * kHeadGridSide + c)] = 255;
    const auto seed = [&](int32_t c, int32_t r) { return seeds[static_cast<size_t>(r * kHeadGridSide + c)]; };

    // Edges in every row: the columns outside them, in every seed row.
    drawSideSeeds(rows, edges, dilatedJaw.data(), seeds.data());
    EXPECT_EQ(seed(4, 30), 255);
    EXPECT_EQ(seed(5, 30), 0);
    EXPECT_EQ(seed(4, 12), 255);
    EXPECT_EQ(seed(59, 12), 255);
    EXPECT_EQ(seed(58, 12), 0);
    EXPECT_EQ(seed(4, 36), 0) << "above the eye row";

    // One row without a left edge: the left half between the mouth and the
    // eyes is everything outside the dilated jaw; the right side keeps its edges.
    edges.left[30] = -1;
    // One missing row out of the 26 from 10 to 35 is enough to switch the whole left side to the
    // mask.
    drawSideSeeds(rows, edges, dilatedJaw.data(), seeds.data());
    for (int32_t r : {24, 30, 35}) {
        EXPECT_EQ(seed(4, r), 255) << r;
        EXPECT_EQ(seed(19, r), 255) << r;
        EXPECT_EQ(seed(20, r), 0) << r;
        EXPECT_EQ(seed(59, r), 255) << r;
    }
    // The fallback covers rows 24 to 35, so row 12 loses the seed it had from the edges.
    EXPECT_EQ(seed(4, 12), 0) << "below the mouth";
    EXPECT_EQ(seed(59, 12), 255);

    // The lower seeds then start at the mouth row where the side has no seed.
    std::vector<uint8_t> lower(kHeadGridPixels);
    // The lower seeds read the side seeds just drawn: at mouth row 24 column 10 is already seeded,
    // while column 25 lies under the jaw and is not.
    drawLowerSeeds(rows, edges, seeds.data(), lower.data());
    const auto low = [&](int32_t c, int32_t r) { return lower[static_cast<size_t>(r * kHeadGridSide + c)]; };
    EXPECT_EQ(low(25, 10), 255) << "left, no edge: below the mouth under the jaw";
    EXPECT_EQ(low(10, 10), 0) << "left, no edge: seeded at the mouth";
    EXPECT_EQ(low(40, 15), 255) << "right: the walk up from the start row";
    EXPECT_EQ(low(40, 25), 0) << "right: the walk stops below the mouth";
}

} // namespace
} // namespace engine
