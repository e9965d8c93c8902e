/*
 * The tests hold the pattern evaluator's picture shift, coordinate mappings, sample grids and data
 * readers to hand-worked numbers or to a second computation of the same result. Tests of free
 * functions build their own input; those on the JawTest fixture take from ev() a record whose
 * frame and fitted jaw are already set, then change or refill parts of it. A grid is filled first
 * and its positions read afterwards, since each fill overwrites the last. File tests write small
 * inputs under m_scratch, then compare results, messages and untouched buffers. The lane width and
 * the head template path outlive a single call, so the tests that change them set them back at
 * their end.
 */
#include "engine/recognize/pattern_evaluator.h"

#include "engine/detect/image_draw.h"
#include "engine/detect/lanes.h"
#include "engine/recognize/jaw_test_fixtures.h"
#include "engine/recognize/recognition_test_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace engine {
namespace {

using jaw_testing::JawTest;
using jaw_testing::kEyes;
using jaw_testing::kMouth;
using jaw_testing::writeGreenBitmap;

// Two pixels stand for the whole 8 x 8 picture: the probe at (0, 0) and (5, 5) for the background.
// A window centred on (4, 4) covers rows and columns 2 to 5, so the probe stays out of its mean
// but is still shifted with everything else.
TEST(ShiftWindowMean, BringsTheWindowToTheLevel)
{
    struct Case {
        const char* name;
        int32_t cx, cy;      // window centre (radius 2: rows and columns c - 2 .. c + 1)
        uint8_t background;  // every pixel
        uint8_t probe;       // pixel (0, 0)
        uint8_t expectProbe; // after the shift to level 90
        uint8_t expectOther; // pixel (5, 5)
    };
    // In the last case the mean is 200, so the background goes to 200 - 200 + 90 = 90 while the
    // probe would reach 10 - 200 + 90 = -100.
    const Case cases[] = {
        // Flat 40: the mean is 40, every pixel becomes 90.
        {"flat", 4, 4, 40, 40, 90, 90},
        // 250 where the window's mean is 40: 250 - 40 + 90 = 300, held at 255.
        {"clipped above", 4, 4, 40, 250, 255, 90},
        // The window at (0, 0) keeps only its inside 2 x 2 pixels: mean
        // (3 x 40 + 200) / 4 = 80, so 40 becomes 50 and 200 becomes 210.
        {"half outside", 0, 0, 40, 200, 210, 50},
        // A bright window pushes dark pixels below 0: held at 0.
        {"clipped below", 4, 4, 200, 10, 0, 90},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image(8 * 8, c.background);
        image[0] = c.probe;
        shiftWindowMean(image.data(), 90, c.cx, c.cy, 2, 8, 8);
        EXPECT_EQ(image[0], c.expectProbe) << c.name;
        EXPECT_EQ(image[5 * 8 + 5], c.expectOther) << c.name;
    }

    // A window wholly outside the image has no mean: nothing changes.
    std::vector<uint8_t> image(8 * 8, 40);
    // Rows and columns 98 to 101 leave nothing after clipping to 8 x 8, so there is no pixel count
    // to divide by.
    shiftWindowMean(image.data(), 90, 100, 100, 2, 8, 8);
    EXPECT_EQ(image, std::vector<uint8_t>(8 * 8, 40));
}

// Here d = E - M = (0, 0.2), so one unit of s moves by (d.y, -d.x) = (0.2, 0) and point 2 lands on
// (0.7, 0.4).
TEST(TemplateFrame, MapsTemplatePointsAroundMouthAndEyes)
{
    // Eye A (0.4, 0.6), eye B (0.6, 0.6), mouth (0.5, 0.4).
    const float anchor[6] = {0.4f, 0.6f, 0.6f, 0.6f, 0.5f, 0.4f};
    // The nine points left at zero also map to the mouth; the function takes a full jaw, so they
    // have to exist.
    float in[kJawPointCount][2] = {};
    in[0][0] = 0.0f, in[0][1] = 0.0f; // the mouth
    in[1][0] = 0.0f, in[1][1] = 1.0f; // the eye midpoint
    in[2][0] = 1.0f, in[2][1] = 0.0f; // one frame unit to the right of the mouth
    float out[kJawPointCount][2];
    templateToImage(anchor, in, out);
    EXPECT_NEAR(out[0][0], 0.5f, kTolerance);
    EXPECT_NEAR(out[0][1], 0.4f, kTolerance);
    EXPECT_NEAR(out[1][0], 0.5f, kTolerance);
    EXPECT_NEAR(out[1][1], 0.6f, kTolerance);
    EXPECT_NEAR(out[2][0], 0.7f, kTolerance);
    EXPECT_NEAR(out[2][1], 0.4f, kTolerance);
}

TEST(TemplateFrame, ImageToTemplateInvertsTheMappingOnATiltedFace)
{
    // The eye midpoint is (0.49, 0.585), which makes d = (0.02, 0.285). With both components
    // nonzero, a wrong sign or a swapped component in either direction of the mapping breaks the
    // round trip, which an upright face could hide.
    const float anchor[6] = {0.38f, 0.55f, 0.6f, 0.62f, 0.47f, 0.3f};
    float jaw[kJawPointCount][2];
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        // The angles 0 to 5.5 radians give s and t values of both signs, so points on either side
        // of the face line and below the mouth are covered.
        jaw[k][0] = std::cos(0.5f * static_cast<float>(k)) * 0.9f;
        jaw[k][1] = std::sin(0.5f * static_cast<float>(k)) * 1.3f - 0.2f;
    }
    float image[kJawPointCount][2];
    float back[kJawPointCount][2];
    templateToImage(anchor, jaw, image);
    imageToTemplate(anchor, image, back);
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        // Going back divides by a line about 0.286 long, which magnifies the rounding of the image
        // points about 3.5 times.
        EXPECT_NEAR(back[k][0], jaw[k][0], 1e-5f) << k;
        EXPECT_NEAR(back[k][1], jaw[k][1], 1e-5f) << k;
    }
}

TEST(TemplateFrame, FaceFrameCoordinatesAreInEyeAndMouthDistances)
{
    // Origin (0.5, 0.25); eye axis (1, 0) with eye distance 0.2; mouth axis
    // (0, 1) with length 0.25.
    const float eyeAxis[3] = {1.0f, 0.0f, 0.2f};
    // The two lengths differ on purpose of the check: scaling x by the mouth length would turn the
    // second point's -0.1 / 0.2 = -0.5 into -0.4.
    const float mouthAxis[3] = {0.0f, 1.0f, 0.25f};
    const float origin[2] = {0.5f, 0.25f};
    // Two packed points: the first lies 0.2 along the eye axis, giving (1, 0); the second lies 0.1
    // back and 0.25 up, giving (-0.5, 1).
    const float in[4] = {0.7f, 0.25f, 0.4f, 0.5f};
    float out[4];
    imageToFaceFrame(2, in, out, eyeAxis, mouthAxis, origin);
    EXPECT_NEAR(out[0], 1.0f, kTolerance);
    EXPECT_NEAR(out[1], 0.0f, kTolerance);
    EXPECT_NEAR(out[2], -0.5f, kTolerance);
    EXPECT_NEAR(out[3], 1.0f, kTolerance);
}

TEST_F(JawTest, PrepareStoresTheFrameAndEvensOutTheMouthWindow)
{
    // No call to prepareEvaluatorImage is needed here: the values checked are those the fixture's
    // own preparation left in the record.
    PartPatternEvaluator* e = ev();
    // Axis from the mouth (0.5, 0.3) to the eye midpoint (0.5, 0.5).
    EXPECT_NEAR(e->axisU[0], 0.0f, kTolerance);
    EXPECT_NEAR(e->axisU[1], 1.0f, kTolerance);
    // axisV is axisU turned to (axisU.y, -axisU.x), so an upright axis (0, 1) gives (1, 0),
    // pointing to larger x.
    EXPECT_NEAR(e->axisV[0], 1.0f, kTolerance);
    EXPECT_NEAR(e->axisV[1], 0.0f, kTolerance);
    EXPECT_NEAR(e->frameLength, 0.2f, kTolerance);
    // Pixel 0 is a picture corner, far from the mouth window near column 64, row 38, so it also
    // shows that the shift reaches the whole picture.
    EXPECT_EQ(e->evalImage[0], 90) << "a flat picture becomes the mouth level";

    // The template frame stored by prepare maps like the anchor.
    float byAnchor[kJawPointCount][2];
    float byFrame[kJawPointCount][2];
    // This route works the frame out again from the anchor, while the next reads the stored axisU
    // and frameLength; agreement means the stored frame belongs to this anchor.
    templateToImage(e->anchor, e->jawTemplate, byAnchor);
    templateToImageByFrame(e, e->jawTemplate, byFrame);
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        EXPECT_NEAR(byFrame[k][0], byAnchor[k][0], kTolerance) << k;
        EXPECT_NEAR(byFrame[k][1], byAnchor[k][1], kTolerance) << k;
        EXPECT_NEAR(e->fittedJawImage[k][0], byAnchor[k][0], kTolerance) << k;
    }
}

TEST_F(JawTest, PrepareRefusesADegenerateAnchorWithoutChangingAnything)
{
    PartPatternEvaluator* e = ev();
    // Ordered comparisons with NaN are false, so a plain "closer than the minimum" test would let
    // this anchor through; finiteness has to be tested separately.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float anchors[][6] = {
        {0.4f, 0.5f, 0.6f, 0.5f, 0.5f, 0.5f}, // mouth on the eye midpoint
        {0.4f, 0.5f, 0.6f, nan, 0.5f, 0.3f},
    };
    for (const auto& anchor : anchors) {
        std::memcpy(e->anchor, anchor, sizeof e->anchor);
        // A marker pixel, set again for each anchor, to be found unchanged after the refusal.
        e->evalImage[0] = 17;
        testing::internal::CaptureStderr();
        EXPECT_EQ(prepareEvaluatorImage(e), kRecogDegeneratePoints);
        EXPECT_NE(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(e->evalImage[0], 17);
        // 0.2 is the length from the earlier valid anchor. Storing the frame before the check
        // would leave 0 for the first anchor and NaN for the second.
        EXPECT_NEAR(e->frameLength, 0.2f, kTolerance);
    }
}

TEST_F(JawTest, HalfFaceGridShowsEachHalfFromItsOuterEdge)
{
    PartPatternEvaluator* e = ev();
    struct Case {
        bool left;
        float firstColumn, lastColumn;
    };
    // Both halves use the same grid storage, so the second pass also shows that the right half's
    // positions are fully replaced. Column 39 is 104 - 39 = 65 on the right and 24 + 39 = 63 on
    // the left.
    for (const Case c : {Case{false, 104, 65}, Case{true, 24, 63}}) {
        fillHalfFaceGrid(e, c.left);
        const PatternGrid& g = e->halfFaceGrid;
        ASSERT_EQ(g.rows, 48);
        ASSERT_EQ(g.cols, 40);
        EXPECT_EQ(g.positions[0][0], c.firstColumn);
        EXPECT_EQ(g.positions[39][0], c.lastColumn);
        EXPECT_EQ(g.positions[0][1], 32.0f);
        // The last sample has row index 47, hence y = 32 + 47 = 79. Exact comparison works because
        // floats hold these small whole numbers exactly.
        EXPECT_EQ(g.positions[47 * 40 + 39][1], 79.0f);
    }
}

TEST_F(JawTest, SideClassifierAnswersForTheRightThenTheLeftHalf)
{
    PartPatternEvaluator* e = ev();
    useMeanNet(3, 0.01f);
    // Left half of the picture bright, right half dark.
    for (int32_t r = 0; r < kEvalSide; ++r)
        for (int32_t c = 0; c < kEvalSide; ++c)
            e->evalImage[r * kEvalSide + c] = c < 64 ? 220 : 20;
    // The right window spans columns 65 to 104 and the left one 24 to 63, so each sees a single
    // brightness. The comparison below needs a net whose output rises with brightness.
    float out[2];
    const float returned = evalSideClassifier(e, net(3), out);
    EXPECT_LT(out[0], out[1]);
    EXPECT_EQ(returned, out[1]);
}

TEST_F(JawTest, ChinGridsSpanTheirChinWidthsAroundTheChin)
{
    PartPatternEvaluator* e = ev();
    // P points into the record itself; that is fine while grids are built and placed, because
    // those steps write only to chinGrids.
    const float(*P)[2] = e->fittedJawImage;
    const float chinWidth = std::hypot(P[6][0] - P[7][0], P[6][1] - P[7][1]);
    const float mid[2] = {128.0f * (P[6][0] + P[7][0]) / 2.0f, 128.0f * (P[6][1] + P[7][1]) / 2.0f};
    for (int32_t g = 0; g < kChinGridCount; ++g) {
        // Building must precede placing: it stores offsets about zero, and placing adds the chin
        // midpoint to them. Rebuilding is needed whenever the chin width or face axis changes.
        buildChinGrid(e, g, kChinGridSpans[g][0], kChinGridSpans[g][1], P, 128, 128);
        placeChinGrid(e, g, P, 128, 128);
        const PatternGrid& pos = e->chinGrids[g].positions;
        ASSERT_EQ(pos.rows, 24);
        ASSERT_EQ(pos.cols, 48);
        // Spans are multiples of the chin width, converted here to pixels; grid A, for example, is
        // 2 chin widths tall and 3 across.
        const float along = 128.0f * kChinGridSpans[g][0] * chinWidth;
        const float across = 128.0f * kChinGridSpans[g][1] * chinWidth;
        // The face axis is straight up: row 0 half a span below the chin
        // midpoint, the last row 0.5 - 1/24 of a span above it; column 0
        // half the other span to the left.
        EXPECT_NEAR(pos.positions[24][1], mid[1] - 0.5f * along, 1e-3f) << g;
        // Row 23 has the factor 23 / 24 - 0.5 = 0.458, not 0.5, because rows divide the span by
        // their count and so stop one step short of its end.
        EXPECT_NEAR(pos.positions[23 * 48 + 24][1], mid[1] + (0.5f - 1.0f / 24.0f) * along, 1e-3f) << g;
        EXPECT_NEAR(pos.positions[12 * 48][0], mid[0] - 0.5f * across, 1e-3f) << g;
        // Row 12 and column 24 have the factors 12 / 24 - 0.5 and 24 / 48 - 0.5, both 0, so this
        // sample is the chin midpoint itself.
        EXPECT_NEAR(pos.positions[12 * 48 + 24][0], mid[0], 1e-3f) << g;
    }
}

TEST_F(JawTest, StripGridFollowsTheSideCurveBetweenItsTemplatePoints)
{
    PartPatternEvaluator* e = ev();
    const float(*T)[2] = e->fittedJaw;
    // Row i lies a + i (b - a) / 31 template units outside the side; with
    // a = b = 0 every row is the side's own Catmull-Rom curve, sampled at
    // tau = 1/48, 3/48, .. 47/48 of segments 3 -> 4 and 4 -> 5 (10 -> 9 and
    // 9 -> 8 on the left): the odd samples of 48 steps per segment.
    for (const int32_t side : {kJawSideRight, kJawSideLeft}) {
        fillJawStripGrid(e, side, 0.0f, 0.0f, T, 128, 128);
        // Five points per side in walking order. The two segments sampled lie between the second
        // and fourth; the outer points, such as 2 and 6, only shape the tangents at the ends.
        const int32_t order[2][5] = {{2, 3, 4, 5, 6}, {11, 10, 9, 8, 7}};
        float control[5][2];
        for (int32_t i = 0; i < 5; ++i) {
            control[i][0] = 128.0f * e->fittedJawImage[order[side][i]][0];
            control[i][1] = 128.0f * e->fittedJawImage[order[side][i]][1];
        }
        float curve[4 * 48][2];
        ASSERT_EQ(interpCatmullRom(5, 2, &control[0][0], &curve[0][0], 48), 4 * 48);
        const PatternGrid& g = e->stripGrid;
        for (int32_t j = 0; j < 48; ++j) {
            // Skipping 48 entries passes over the segment before the strip. Column 0 then reads
            // entry 49, tau 1/48, and column 24 reads entry 97, tau 1/48 of the next segment.
            const float* expected = curve[48 + 2 * j + 1];
            // The last row is compared because it also shows that the row offset stays zero when a
            // and b are both zero.
            EXPECT_NEAR(g.positions[31 * 48 + j][0], expected[0], 1e-3f) << side << " " << j;
            EXPECT_NEAR(g.positions[31 * 48 + j][1], expected[1], 1e-3f) << side << " " << j;
        }
    }

    // With the strip of the searches (-0.5 .. 0.5), row 0 lies half a frame
    // unit (0.1 crop, 12.8 pixels) inside the side and row 31 half outside:
    // on an upright face the rows move along x, outward on each side.
    for (const int32_t side : {kJawSideRight, kJawSideLeft}) {
        fillJawStripGrid(e, side, 0.0f, 0.0f, T, 128, 128);
        // Column 24 is the first sample of the second segment. Its place with no offset is the
        // reference for both outer rows: moving every point equally leaves the tangents alone, so
        // the curve only slides.
        const float onSide = e->stripGrid.positions[24][0];
        fillJawStripGrid(e, side, -0.5f, 0.5f, T, 128, 128);
        const float outward = side == kJawSideRight ? 1.0f : -1.0f;
        EXPECT_NEAR(e->stripGrid.positions[24][0], onSide - outward * 12.8f, 1e-3f) << side;
        EXPECT_NEAR(e->stripGrid.positions[31 * 48 + 24][0], onSide + outward * 12.8f, 1e-3f) << side;
    }
}

// The strip as the whole moved jaw mapped row by row: every row's twelve
// points moved outward and mapped by templateToImageByFrame, then the
// Hermite segments between them.
std::vector<float> stripByWholeRows(
    const PartPatternEvaluator* e, int32_t side, float a, float b, const float T[kJawPointCount][2], float W, float H)
{
    // Values are appended by row, then column, then x before y, the same layout as PatternGrid
    // positions, so the caller can compare the two as flat arrays.
    std::vector<float> positions;
    for (int32_t i = 0; i < kStripGridRows; ++i) {
        // The product is divided by 31 last, so row 31 of a strip from -0.5 to 0.5 gets -0.5 + 31
        // x 1 / 31 = 0.5. The order of operations matters because the caller compares bits.
        const float offset = a + static_cast<float>(i) * (b - a) / static_cast<float>(kStripGridRows - 1);
        float moved[kJawPointCount][2];
        for (int32_t k = 0; k < kJawPointCount; ++k) {
            moved[k][0] = T[k][0] + (side == kJawSideRight ? 1.0f : -1.0f) * offset;
            moved[k][1] = T[k][1];
        }
        float P[kJawPointCount][2];
        templateToImageByFrame(e, moved, P);
        for (int32_t m = 0; m < 2; ++m) {
            const int32_t step = side == kJawSideRight ? 1 : -1;
            // k takes 3 then 4 on the right and 10 then 9 on the left. The tangents reach from k -
            // step to k + 2 step, so indices stay within 2 to 6 or 7 to 11 and need no wrap around
            // the loop.
            const int32_t k = (side == kJawSideRight ? 3 : 10) + step * m;
            for (int32_t j = 0; j < kStripGridCols / 2; ++j) {
                // Samples sit in the middle of 24 equal steps, from 1/48 to 47/48, so the point
                // shared by two segments is not sampled twice.
                const float tau = (static_cast<float>(j) + 0.5f) / static_cast<float>(kStripGridCols / 2);
                const float tau2 = tau * tau;
                const float tau3 = tau2 * tau;
                // Weights of start point, end point, start tangent and end tangent; at tau 0.5
                // they are 0.5, 0.5, 0.125 and -0.125.
                const float h[4] = {2.0f * tau3 - 3.0f * tau2 + 1.0f, -2.0f * tau3 + 3.0f * tau2,
                    tau3 - 2.0f * tau2 + tau, tau3 - tau2};
                for (int32_t c = 0; c < 2; ++c) {
                    // Differences are taken in walking direction, so on the left side the tangent
                    // at 10 is half of point 9 minus point 11.
                    const float tangentK = (P[k + step][c] - P[k - step][c]) / 2.0f;
                    const float tangentN = (P[k + 2 * step][c] - P[k][c]) / 2.0f;
                    const float v = h[0] * P[k][c] + h[1] * P[k + step][c] + h[2] * tangentK + h[3] * tangentN;
                    positions.push_back((c == 0 ? W : H) * v);
                }
            }
        }
    }
    return positions;
}

TEST_F(JawTest, StripGridIsTheMovedJawMappedRowByRowAtEveryLaneWidth)
{
    // A tilted face, a jaw off the template's symmetry, strips inward and
    // outward, and x and y scaled apart: every position the same to the bit
    // on 16, 8 and 4 lanes.
    PartPatternEvaluator* e = ev();
    const float tilted[6] = {0.41f, 0.46f, 0.58f, 0.53f, 0.47f, 0.31f};
    std::memcpy(e->anchor, tilted, sizeof tilted);
    // The new anchor takes effect only through this call: the strip and the reference both map
    // with the stored axisU and frameLength, not with the anchor's eyes.
    ASSERT_EQ(prepareEvaluatorImage(e), kRecogOk);
    // A fixed seed repeats the same jaw on each run, so a mismatch can be reproduced.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> nudge(-0.05f, 0.05f);
    float T[kJawPointCount][2];
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        T[k][0] = e->fittedJaw[k][0] + nudge(random);
        T[k][1] = e->fittedJaw[k][1] + nudge(random);
    }
    struct Case {
        int32_t side;
        float a, b;
        int32_t W, H;
    };
    // The third case has a above b: row 0 starts 0.3 outside and row 31 ends at 0.3 - 0.5 = -0.2,
    // inside, so the rows run inward.
    const Case cases[] = {
        {kJawSideRight, -0.5f, 0.5f, 128, 128},
        {kJawSideLeft, -0.5f, 0.5f, 128, 128},
        {kJawSideRight, 0.3f, -0.2f, 128, 96},
        {kJawSideLeft, 0.0f, 0.25f, 96, 128},
    };
    for (const Case& c : cases) {
        const std::vector<float> expected =
            stripByWholeRows(e, c.side, c.a, c.b, T, static_cast<float>(c.W), static_cast<float>(c.H));
        for (const int32_t widest : {16, 8, 4}) {
            limitLaneWidth(widest);
            // Clearing to NaN removes the previous width's results; a position the fill skips
            // would then fail instead of matching leftovers.
            std::fill_n(&e->stripGrid.positions[0][0], expected.size(), std::numeric_limits<float>::quiet_NaN());
            fillJawStripGrid(e, c.side, c.a, c.b, T, c.W, c.H);
            const float* got = &e->stripGrid.positions[0][0];
            for (size_t q = 0; q < expected.size(); ++q) {
                // Comparing bit patterns is stricter than comparing floats, which would accept -0
                // for +0. The index splits into sample q / 2 and coordinate q % 2.
                ASSERT_EQ(std::bit_cast<uint32_t>(got[q]), std::bit_cast<uint32_t>(expected[q]))
                    << "side " << c.side << " lanes " << widest << " sample " << q / 2 << " coordinate " << q % 2;
            }
        }
    }
    limitLaneWidth(16);
}

// Adds nothing to the fixture; it gives the file tests a suite name of their own.
class JawDataFiles : public JawTest { };

TEST_F(JawDataFiles, GreenChannelBitmapIsReadRowByRowInFileOrder)
{
    // Steps of 7 modulo 256 make neighbours differ and shift each row by 224, so rows read upside
    // down or pixels out of step would not match.
    std::vector<uint8_t> green(32 * 32);
    for (size_t i = 0; i < green.size(); ++i)
        green[i] = static_cast<uint8_t>(i * 7);
    const std::string path = m_scratch / "map.bmp";
    writeGreenBitmap(path, 32, 32, green);

    std::vector<uint8_t> out(32 * 32, 0);
    int32_t size[2] = {};
    // The capacity equals the 32 x 32 pixel count, the largest picture that must still be
    // accepted.
    ASSERT_EQ(readBmpGreenChannel(path.c_str(), out.data(), 1024, size), kBitmapRead);
    EXPECT_EQ(size[0], 32);
    EXPECT_EQ(size[1], 32);
    EXPECT_EQ(out, green);

    uint8_t prior[kChinPriorPixels];
    ASSERT_EQ(readChinPrior(path.c_str(), prior), kRecogOk);
    // Index 33 is row 1, column 1, with the value 33 x 7 = 231.
    EXPECT_EQ(prior[33], green[33]);
}

TEST_F(JawDataFiles, BadBitmapsLeaveTheBufferAsItWas)
{
    const std::vector<uint8_t> green(32 * 32, 200);
    // The header and 1000 of the 1024 pixels are there, so the size can be read but the data runs
    // out.
    writeGreenBitmap(m_scratch / "short.bmp", 32, 32, green, 54 + 3 * 1000);
    writeGreenBitmap(m_scratch / "large.bmp", 64, 32, std::vector<uint8_t>(64 * 32, 200));
    // 40 bytes reach past the width and height fields but not to the end of the 54-byte header.
    writeGreenBitmap(m_scratch / "header.bmp", 32, 32, green, 40);
    struct Case {
        std::string file;
        int32_t result;
    };
    const Case cases[] = {
        {"missing.bmp", kBitmapMissing},
        {"short.bmp", kBitmapShort},
        {"header.bmp", kBitmapShort},
        {"large.bmp", kBitmapTooLarge},
    };
    for (const Case& c : cases) {
        const std::string path = m_scratch / c.file;
        // The fill value 5 differs from the files' 200, so even a partly written buffer shows.
        std::vector<uint8_t> out(1024, 5);
        int32_t size[2] = {};
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(readBmpGreenChannel(path.c_str(), out.data(), 1024, size), c.result) << c.file;
        const std::string stdoutText = testing::internal::GetCapturedStdout();
        // The text is dropped, but the capture has to be ended before stderr can be captured again
        // below.
        testing::internal::GetCapturedStderr();
        if (c.result == kBitmapMissing) {
            EXPECT_EQ(stdoutText, path + " no such file\n");
        }
        EXPECT_EQ(out, std::vector<uint8_t>(1024, 5)) << c.file;

        // The chin prior refuses it, and also a readable bitmap of another size.
        uint8_t prior[kChinPriorPixels];
        std::memset(prior, 5, sizeof prior);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(readChinPrior(path.c_str(), prior), kRecogDataUnreadable) << c.file;
        testing::internal::GetCapturedStdout();
        // The path must appear on standard error even for the missing file, which the bitmap
        // reader itself reports on standard output.
        EXPECT_NE(testing::internal::GetCapturedStderr().find(path), std::string::npos) << c.file;
        EXPECT_EQ(prior[0], 5);
    }
    // 16 x 16 fits the capacity and reads well, so the refusal can only come from the size check.
    writeGreenBitmap(m_scratch / "small.bmp", 16, 16, std::vector<uint8_t>(256, 200));
    uint8_t prior[kChinPriorPixels] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(readChinPrior((m_scratch / "small.bmp").c_str(), prior), kRecogDataUnreadable);
    testing::internal::GetCapturedStderr();
}

TEST_F(JawDataFiles, JawTemplateIsTheSecondColumnReadDown)
{
    // The columns hold 100 + i, i + 0.5 and 0.7, so taking a wrong column gives wrong values.
    // Tabs, double spaces, a plus sign and an exponent exercise the number parsing.
    std::string text;
    for (int32_t i = 0; i < 24; ++i)
        text += std::to_string(100 + i) + "\t" + std::to_string(i) + ".5  +7e-1\n";
    const std::string path = m_scratch / "template.txt";
    std::ofstream(path) << text;
    float jaw[kJawPointCount][2] = {};
    ASSERT_EQ(readJawTemplate(path.c_str(), jaw), kRecogOk);
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        EXPECT_EQ(jaw[k][0], static_cast<float>(2 * k) + 0.5f) << k;
        EXPECT_EQ(jaw[k][1], static_cast<float>(2 * k + 1) + 0.5f) << k;
    }

    // headtemplate.txt through the engine's path.
    char saved[kDataPathSize];
    // readHeadTemplate takes its file from this shared path, so the old value is kept and copied
    // back for whatever runs next.
    std::memcpy(saved, headTemplatePath, sizeof saved);
    stage1_testing::copyPath(headTemplatePath, path);
    EXPECT_EQ(readHeadTemplate(ev()), kRecogOk);
    // Element [11][1] is value 23, from the last row, so the whole file was read into the record.
    EXPECT_EQ(ev()->jawTemplate[11][1], 23.5f);
    std::memcpy(headTemplatePath, saved, sizeof saved);
}

TEST_F(JawDataFiles, UnreadableJawTemplatesFailKeepingOnlyTheRowsPresent)
{
    // Rows of "0 <i + 1> 0": row i gives value i + 1.
    const auto rows = [](int32_t n) {
        std::string text;
        for (int32_t i = 0; i < n; ++i)
            text += "0 " + std::to_string(i + 1) + " 0\n";
        return text;
    };
    const std::string shortText = rows(10);
    const std::string halfRow = rows(10) + "0";
    // Eleven rows plus 13 make the full 24, so the count is sufficient and only the bad value can
    // cause the failure. The 13 rows restart at 1, which would show if reading went on past it.
    const std::string nanText = rows(10) + "0 nan 0\n" + rows(13);
    const std::string wordText = rows(10) + "0 x1 0\n" + rows(13);
    struct Case {
        const char* name;
        const std::string* contents; // null: no file
        const char* message;
        int32_t rowsPresent;
    };
    const Case cases[] = {
        {"missing", nullptr, "no such file: ", 0},
        {"short", &shortText, "read error headtemplate.txt\n", 10},
        {"a row without its second number", &halfRow, "read error headtemplate.txt\n", 10},
        {"not a number", &nanText, "read error headtemplate.txt\n", 10},
        {"a word", &wordText, "read error headtemplate.txt\n", 10},
    };
    for (const Case& c : cases) {
        const std::string path = m_scratch / (std::string(c.name) + ".txt");
        if (c.contents)
            std::ofstream(path) << *c.contents;
        float jaw[kJawPointCount][2];
        // The rows supply only positive values, so -3 marks an element that was not written.
        for (auto& p : jaw)
            p[0] = p[1] = -3.0f;
        testing::internal::CaptureStderr();
        EXPECT_EQ(readJawTemplate(path.c_str(), jaw), kRecogDataUnreadable) << c.name;
        const std::string message = testing::internal::GetCapturedStderr();
        // Searching backward from position 0 finds the text only at the very start; the path or
        // the fault may follow it.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
        for (int32_t i = 0; i < 2 * kJawPointCount; ++i) {
            // With 10 rows present, value 9 is jaw[4][1] = 10 and value 10, jaw[5][0], still holds
            // -3, so storing may stop in the middle of the jaw.
            const float expected = i < c.rowsPresent ? static_cast<float>(i + 1) : -3.0f;
            EXPECT_EQ(jaw[i / 2][i % 2], expected) << c.name << " row " << i;
        }
    }
}

} // namespace
} // namespace engine
