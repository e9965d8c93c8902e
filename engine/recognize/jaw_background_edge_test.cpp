#include "engine/recognize/jaw_background_edge.h"

#include "engine/recognize/recognition_state.h"
#include "engine/recognize/recognition_test_record.h"
#include "engine/recognize/stage1_test_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace engine {
namespace {

using stage1_testing::packedColour;

const uint32_t kFaceSkin = packedColour(205, 150, 120);
const uint32_t kWallCream = packedColour(246, 242, 228);
const uint32_t kWallGrey = packedColour(150, 150, 150);
const uint32_t kDarkHair = packedColour(35, 28, 24);

using JawBackgroundEdgeTest = stage1_testing::RecognitionStateTest;

// A level face, eyes 0.18 of the crop apart, the mouth 0.2 below them: skin
// from column x 0.25 to 0.64 of the crop, over the whole height, and beside
// its right edge whatever the case puts there. The fitted jaw's right side
// (points 1 to 4) lies out at 0.70, its left side (0, 9 to 11) on the skin
// at 0.30.
TEST_F(JawBackgroundEdgeTest, ASideOverAPlainBackgroundMovesInToTheFaceEdge)
{
    constexpr float kFaceRight = 0.64f;
    struct Case {
        const char* what;
        // The colour of crop column c right of the face.
        std::function<uint32_t(int32_t)> beside;
        bool moves;
    };
    const Case cases[] = {
        {"a plain cream wall", [](int32_t) { return kWallCream; }, true},
        {"a plain wall with the picture's noise",
            [](int32_t c) { return c % 2 ? kWallCream : packedColour(236, 234, 222); }, true},
        {"flat dark hair, the real head beneath it", [](int32_t) { return kDarkHair; }, false},
        {"a busy wall", [](int32_t c) { return (c / 3) % 2 ? kWallCream : kWallGrey; }, false},
        {"a wall the colour of the skin", [](int32_t) { return packedColour(212, 160, 128); }, false},
        {"outside the picture", [](int32_t) { return packedColour(0, 0, 0, 0); }, false},
    };
    const float given[kJawPointCount][2] = {{0.30f, 0.66f}, {0.70f, 0.66f}, {0.70f, 0.55f}, {0.70f, 0.45f},
        {0.70f, 0.38f}, {0.62f, 0.30f}, {0.54f, 0.26f}, {0.46f, 0.26f}, {0.38f, 0.30f}, {0.30f, 0.38f}, {0.30f, 0.45f},
        {0.30f, 0.55f}};
    RecognitionState& state = testRecord();
    state.crop.packed512 = std::make_unique<uint32_t[]>(kCropSide512 * kCropSide512);
    const float eyes[4] = {0.59f, 0.6f, 0.41f, 0.6f};
    state.face.cropEyes = eyePairFrom<CropPoint>(eyes);
    state.prm.blocks[3][2][0] = 0.5f;
    state.prm.blocks[3][2][1] = 0.4f;
    const int32_t right = static_cast<int32_t>(kFaceRight * kCropSide512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int32_t y = 0; y < kCropSide512; ++y) {
            uint32_t* row = state.crop.packed512.get() + y * kCropSide512;
            for (int32_t x = 0; x < kCropSide512; ++x)
                row[x] = x < kCropSide512 / 4 ? kWallGrey : x < right ? kFaceSkin : c.beside(x);
        }
        float jaw[kJawPointCount][2];
        std::memcpy(jaw, given, sizeof jaw);
        const int32_t moved =
            pullJawSidesOffBackground({state.crop, state.face, state.sides, state.stage2, state.prm}, jaw);
        EXPECT_EQ(moved, c.moves ? 4 : 0);
        for (int32_t k = 0; k < kJawPointCount; ++k) {
            SCOPED_TRACE(testing::Message() << "point " << k);
            const bool rightSide = k >= 1 && k <= 4;
            if (c.moves && rightSide)
                EXPECT_NEAR(jaw[k][0], kFaceRight, 2.0f / kCropSide512);
            else
                EXPECT_EQ(jaw[k][0], given[k][0]);
            EXPECT_EQ(jaw[k][1], given[k][1]);
        }
    }
}

// The same face turned: the mouth 0.39 eye distances toward its right side,
// which is then the far side, its profile at 0.64 against whatever the case
// puts beyond it. The jaw's far side below the top pair (points 2 to 5) lies
// out at 0.70 and moves in to the profile where what lies beyond is not the
// face's colour, busy or not; the near side and the points on the skin stay.
TEST_F(JawBackgroundEdgeTest, ATurnedHeadsFarSideMovesInToItsProfile)
{
    constexpr float kProfile = 0.64f;
    const uint32_t kLips = packedColour(150, 50, 50);
    struct Case {
        const char* what;
        std::function<uint32_t(int32_t)> beside;
        float mouthX;
        // Lips across the mouth's row out to the profile.
        bool lips;
        int32_t moves;
    };
    const Case cases[] = {
        {"dark hair", [](int32_t) { return kDarkHair; }, 0.57f, false, 4},
        {"leaves", [](int32_t c) { return (c / 3) % 2 ? packedColour(40, 70, 30) : packedColour(110, 150, 80); }, 0.57f,
            false, 4},
        {"a pale sunlit street",
            [](int32_t c) { return (c / 3) % 2 ? packedColour(245, 240, 232) : packedColour(200, 205, 210); }, 0.57f,
            false, 4},
        {"the lips' corner at the profile", [](int32_t) { return kDarkHair; }, 0.57f, true, 3},
        {"a wall the colour of the skin", [](int32_t) { return packedColour(212, 160, 128); }, 0.57f, false, 0},
        {"a level face beside dark hair", [](int32_t) { return kDarkHair; }, 0.5f, false, 0},
    };
    const float given[kJawPointCount][2] = {{0.30f, 0.66f}, {0.70f, 0.66f}, {0.70f, 0.55f}, {0.70f, 0.45f},
        {0.70f, 0.38f}, {0.70f, 0.31f}, {0.62f, 0.26f}, {0.46f, 0.26f}, {0.38f, 0.30f}, {0.30f, 0.38f}, {0.30f, 0.45f},
        {0.30f, 0.55f}};
    RecognitionState& state = testRecord();
    state.crop.packed512 = std::make_unique<uint32_t[]>(kCropSide512 * kCropSide512);
    const float eyes[4] = {0.59f, 0.6f, 0.41f, 0.6f};
    state.face.cropEyes = eyePairFrom<CropPoint>(eyes);
    const int32_t right = static_cast<int32_t>(kProfile * kCropSide512);
    const int32_t lipsTop = static_cast<int32_t>(0.37f * kCropSide512);
    const int32_t lipsBottom = static_cast<int32_t>(0.43f * kCropSide512);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mouth: its middle point, and its corners when it has lips.
        state.prm.blockCounts[1] = state.prm.blockCounts[2] = 0.0f;
        state.prm.blockCounts[3] = c.lips ? 5.0f : 0.0f;
        for (int32_t k = 0; k < 5; ++k) {
            state.prm.blocks[3][k][0] = c.lips ? c.mouthX + (kProfile - c.mouthX) * 0.5f * float(k - 2) : c.mouthX;
            state.prm.blocks[3][k][1] = 0.4f;
        }
        state.prm.blocks[3][2][0] = c.mouthX;
        for (int32_t y = 0; y < kCropSide512; ++y) {
            uint32_t* row = state.crop.packed512.get() + y * kCropSide512;
            const bool lipsRow = c.lips && y >= lipsTop && y <= lipsBottom;
            for (int32_t x = 0; x < kCropSide512; ++x)
                row[x] = x < kCropSide512 / 4         ? kWallGrey
                    : x >= right                      ? c.beside(x)
                    : lipsRow && x > kCropSide512 / 2 ? kLips
                                                      : kFaceSkin;
        }
        float jaw[kJawPointCount][2];
        std::memcpy(jaw, given, sizeof jaw);
        EXPECT_EQ(
            pullJawSidesOffBackground({state.crop, state.face, state.sides, state.stage2, state.prm}, jaw), c.moves);
        for (int32_t k = 0; k < kJawPointCount; ++k) {
            SCOPED_TRACE(testing::Message() << "point " << k);
            const bool farSide = k >= 2 && k <= 5 && !(c.lips && k == 4);
            if (c.moves > 0 && farSide)
                EXPECT_NEAR(jaw[k][0], kProfile, 2.0f / kCropSide512);
            else if (c.lips && k == 4)
                EXPECT_GE(jaw[k][0], kProfile + kProfileFeatureGap * 0.18f);
            else
                EXPECT_EQ(jaw[k][0], given[k][0]);
            EXPECT_EQ(jaw[k][1], given[k][1]);
        }
    }
}

// A head contour around the level face of the tests below, a point every
// kContourSpacing: up its left side on the skin at x 0.30, over the top at
// y 0.95 and down its right side at x `right`; and the stretch of its right
// side the moves are checked on, y 0.9 down to 0.3, by index.
constexpr float kContourSpacing = 0.01f;

struct HeadContour {
    std::vector<float> points;
    int32_t n = 0;
    int32_t checkedFirst = 0;
    int32_t checkedLast = 0;
};

HeadContour headContourAround(float right)
{
    HeadContour c;
    for (int32_t k = 0; k <= 95; ++k)
        c.points.insert(c.points.end(), {0.30f, kContourSpacing * static_cast<float>(k)});
    for (int32_t k = 31; k < static_cast<int32_t>(std::lround(right / kContourSpacing)); ++k)
        c.points.insert(c.points.end(), {kContourSpacing * static_cast<float>(k), 0.95f});
    const int32_t rightTop = static_cast<int32_t>(c.points.size() / 2);
    for (int32_t k = 95; k >= 0; --k)
        c.points.insert(c.points.end(), {right, kContourSpacing * static_cast<float>(k)});
    c.n = static_cast<int32_t>(c.points.size() / 2);
    c.checkedFirst = rightTop + 5;
    c.checkedLast = rightTop + 65;
    return c;
}

// The level face's frame in the state, for a work image the stage-2 image
// samples one to one (the contour range 0 to 1): its anchors, and eyes 0.06
// wide around them, well inside the face's edges.
void placeLevelFace(RecognitionState& state)
{
    state.work.pixels = std::make_unique<uint32_t[]>(kWorkPixelCount);
    state.prm.contourBottom = 0.0f;
    state.prm.contourTop = 1.0f;
    const float anchors[6] = {0.59f, 0.41f, 0.6f, 0.6f, 0.5f, 0.4f};
    std::copy(anchors, anchors + 6, state.head.anchorPoints);
    for (int32_t k = 0; k < kEyeShapePoints; ++k) {
        const float dx = 0.03f * std::cos(1.0472f * static_cast<float>(k));
        const float dy = 0.02f * std::sin(1.0472f * static_cast<float>(k));
        state.stage2.blocks[1][k][0] = anchors[0] + dx;
        state.stage2.blocks[2][k][0] = anchors[1] - dx;
        state.stage2.blocks[1][k][1] = state.stage2.blocks[2][k][1] = 0.6f + dy;
    }
}

// Runs the head contour's check on `around` and expects, when `moves`, the
// checked stretch of its right side at x `edge`, the points up to kReach
// beyond it between where they were and the edge, and every other point
// where it was; otherwise the contour unchanged. In every case the contour
// stays one line: no step between neighbours larger than their spacing.
void expectRightSideAt(const RecognitionState& state, const HeadContour& around, bool moves, float edge)
{
    constexpr float kReach = 0.3f * 0.18f + 3 * kContourSpacing;
    constexpr float kPixel = 1.0f / kWorkSide;
    const std::vector<float>& given = around.points;
    std::vector<float> contour = given;
    const int32_t moved =
        pullHeadSidesOffBackground({state.stage2, state.prm, state.work}, state.head, around.n, contour.data());
    EXPECT_EQ(moved > 0, moves);
    for (int32_t i = 0; i < around.n; ++i) {
        const float x0 = given[2 * i], y = given[2 * i + 1];
        const float x = contour[2 * i];
        SCOPED_TRACE(testing::Message() << "point " << x0 << ", " << y);
        EXPECT_EQ(contour[2 * i + 1], y);
        // Along the contour from the checked stretch.
        const float away =
            kContourSpacing * static_cast<float>(std::max({around.checkedFirst - i, i - around.checkedLast, 0}));
        if (!moves || away > kReach)
            EXPECT_EQ(x, x0);
        else if (i >= around.checkedFirst + 3 && i <= around.checkedLast - 3)
            EXPECT_NEAR(x, edge, 2.0f * kPixel);
        else if (edge < x0)
            EXPECT_TRUE(x >= edge - 2.0f * kPixel && x <= x0) << x;
        else
            EXPECT_TRUE(x >= x0 && x <= edge + 2.0f * kPixel) << x;
    }
    for (int32_t i = 1; i < around.n; ++i)
        EXPECT_LE(std::fabs(contour[2 * i] - contour[2 * i - 2]), 0.025f) << "points " << i - 1 << " and " << i;
}

// The same level face in a work image sampled one to one by the stage-2
// image (the contour range 0 to 1), with a head contour around it, a point
// every 0.01: up its left side on the skin at x 0.30, over the top at y 0.95
// and down its right side out at x 0.86. The sides are checked from y 0.3
// to 0.9 (1.5 eye-mouth distances either side of the eyes); beyond, the
// moves fade out over 0.054 (0.3 eye distances) along the contour, and each
// move is averaged with two neighbours either side.
TEST_F(JawBackgroundEdgeTest, AHeadContourOverAPlainBackgroundMovesInAsOneLine)
{
    constexpr float kFaceRight = 0.80f;
    constexpr float kOut = 0.86f;
    constexpr float kPixel = 1.0f / kWorkSide;
    struct Case {
        const char* what;
        // The colour of work pixel (c, r) right of the face.
        std::function<uint32_t(int32_t, int32_t)> beside;
        bool moves;
    };
    // A dark fleck beyond the contour in the row of its point at y 0.5: that
    // point finds no plain background of its own.
    const auto fleck = [](int32_t c, int32_t r) {
        return std::abs(r - kWorkSide / 2) <= 2 && c >= 446 && c <= 455 ? kDarkHair : kWallCream;
    };
    // Plain cream only beside y 0.5 to 0.53: too short a stretch for a side
    // of the head.
    const auto patch = [](int32_t, int32_t r) { return r >= 256 && r <= 271 ? kWallCream : kWallGrey; };
    const Case cases[] = {
        {"a plain cream wall", [](int32_t, int32_t) { return kWallCream; }, true},
        {"a plain wall with a fleck beside one point", fleck, true},
        {"a short patch of plain colour", patch, false},
        {"flat dark hair", [](int32_t, int32_t) { return kDarkHair; }, false},
        {"a busy wall", [](int32_t c, int32_t) { return (c / 3) % 2 ? kWallCream : kWallGrey; }, false},
        {"a wall the colour of the skin", [](int32_t, int32_t) { return packedColour(212, 160, 128); }, false},
    };
    const HeadContour around = headContourAround(kOut);

    RecognitionState& state = testRecord();
    placeLevelFace(state);
    const int32_t right = static_cast<int32_t>(kFaceRight * kWorkSide);
    const auto paint = [&](const std::function<uint32_t(int32_t, int32_t)>& beside) {
        for (int32_t y = 0; y < kWorkSide; ++y) {
            uint32_t* row = state.work.pixels.get() + y * kWorkSide;
            for (int32_t x = 0; x < kWorkSide; ++x)
                row[x] = x < kWorkSide / 4 ? kWallGrey : x < right ? kFaceSkin : beside(x, y);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        paint(c.beside);
        expectRightSideAt(state, around, c.moves, kFaceRight);
    }

    // An eye whose outer corner reaches near the face's edge (a turned
    // head's far eye): in its rows the contour stays 0.65 eye distances
    // beyond the corner, at 0.857, where the face's soft edge leaves the
    // eyes drawn behind it covered; well above and below it follows the
    // edge.
    SCOPED_TRACE("a far eye near the edge");
    state.stage2.blocks[1][0][0] = 0.74f;
    paint(cases[0].beside);
    std::vector<float> contour = around.points;
    EXPECT_GT(
        pullHeadSidesOffBackground({state.stage2, state.prm, state.work}, state.head, around.n, contour.data()), 0);
    for (int32_t i = around.checkedFirst; i <= around.checkedLast; ++i) {
        const float y = around.points[2 * i + 1];
        SCOPED_TRACE(testing::Message() << "point at y " << y);
        if (std::fabs(y - 0.6f) < 0.005f) {
            EXPECT_GE(contour[2 * i], 0.84f);
        } else if (std::fabs(y - 0.6f) > 0.12f && i >= around.checkedFirst + 3 && i <= around.checkedLast - 3) {
            EXPECT_NEAR(contour[2 * i], kFaceRight, 2.0f * kPixel);
        }
    }
    freeWorkImage(state);
}

// The same face and contour, its right side now at x 0.72 on the face,
// 0.44 eye distances inside the head's edge at 0.80 (a strongly turned
// head's near side, the fit in front of the ear): where the colour carries
// on across the contour and a plain wall brighter than the skin begins
// within an eye distance over skin (a short dark fold in it, as an ear's,
// allowed), the side moves out to the head's edge as one line. Where hair
// lies between (hair beside a face stays outside), where the contour lies
// on a visible edge, where no plain background begins within reach or it is
// darker than the skin, or where the wall beside it is too short for a side
// of the head, the contour stays.
TEST_F(JawBackgroundEdgeTest, AHeadContourCuttingThroughTheHeadMovesOutToItsEdge)
{
    constexpr float kIn = 0.72f;
    constexpr int32_t kHairFrom = static_cast<int32_t>(0.74f * kWorkSide);
    constexpr int32_t kFoldFrom = static_cast<int32_t>(0.76f * kWorkSide);
    constexpr int32_t kFoldTo = static_cast<int32_t>(0.78f * kWorkSide);
    constexpr int32_t kContourAt = static_cast<int32_t>(kIn * kWorkSide);
    struct Case {
        const char* what;
        // The head's edge (x) and the colour of work pixel (c, r) of the head
        // right of the contour and beyond the edge.
        float edge;
        std::function<uint32_t(int32_t, int32_t)> head;
        std::function<uint32_t(int32_t, int32_t)> beyond;
        bool moves;
    };
    const auto skin = [](int32_t, int32_t) { return kFaceSkin; };
    const auto cream = [](int32_t, int32_t) { return kWallCream; };
    const Case cases[] = {
        {"skin, then a plain cream wall", 0.80f, skin, cream, true},
        {"skin with a dark fold, then a plain cream wall", 0.80f,
            [](int32_t c, int32_t) { return c >= kFoldFrom && c < kFoldTo ? kDarkHair : kFaceSkin; }, cream, true},
        {"skin, dark hair, then a plain cream wall", 0.80f,
            [](int32_t c, int32_t) { return c < kHairFrom ? kFaceSkin : kDarkHair; }, cream, false},
        {"hair from the contour on", 0.80f,
            [](int32_t c, int32_t) { return c <= kContourAt + 1 ? kFaceSkin : kDarkHair; }, cream, false},
        {"a visible edge at the contour to a lit band of skin", 0.80f,
            [](int32_t c, int32_t) { return c < kFoldFrom ? packedColour(250, 183, 146) : kFaceSkin; }, cream, false},
        {"the wall more than an eye distance out", 0.92f, skin, cream, false},
        {"a grey wall darker than the skin", 0.80f, skin, [](int32_t, int32_t) { return kWallGrey; }, false},
        {"a short patch of plain colour", 0.80f, skin,
            [](int32_t, int32_t r) { return r >= 256 && r <= 271 ? kWallCream : kDarkHair; }, false},
    };
    const HeadContour around = headContourAround(kIn);

    RecognitionState& state = testRecord();
    placeLevelFace(state);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t edge = static_cast<int32_t>(c.edge * kWorkSide);
        for (int32_t y = 0; y < kWorkSide; ++y) {
            uint32_t* row = state.work.pixels.get() + y * kWorkSide;
            for (int32_t x = 0; x < kWorkSide; ++x)
                row[x] = x < kWorkSide / 4 ? kWallGrey
                    : x < kContourAt       ? kFaceSkin
                    : x < edge             ? c.head(x, y)
                                           : c.beyond(x, y);
        }
        expectRightSideAt(state, around, c.moves, c.edge);
    }
    freeWorkImage(state);
}

} // namespace
} // namespace engine
