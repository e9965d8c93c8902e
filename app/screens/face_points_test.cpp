/*
 * Exercises the face point rules with single drags, repeated drags, a sweep over many positions
 * and whole-photo moves, then the first framing and the two-finger turn. Drags go through the
 * helper moved, which sets a point and applies limitPosition to a copy, so each case starts from
 * known points. Expected points are listed as right eye, left eye, mouth, each x before y.
 */
#include "app/screens/face_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace app {
namespace {

constexpr FacePoints kDefault{}; // right eye (0.6, 0.6), left eye (0.4, 0.6), mouth (0.5, 0.4)

// Takes the points by value, so kDefault stays untouched and a second drag has to be fed the
// result of the first.
FacePoints moved(FacePoints points, int index, float x, float y)
{
    setFacePoint(points, index, x, y);
    limitPosition(points, index);
    return points;
}

// Where a drag of one point ends, from the default points (values equal as
// single-precision numbers go: within 4 units in the last place).
TEST(FacePoints, APointDraggedPushesTheOthersWithinTheRules)
{
    // The first case, traced: the left eye at 0.7 pushes the right eye to 0.85, the bound brings
    // it back to 0.7333, the left eye follows to 0.5833, and the mouth ends 0.05 right of that at
    // 0.6333.
    struct Case {
        const char* what;
        int index;
        float x, y;
        FacePoints expected;
    } cases[] = {
        {"left eye right past the right eye: the right eye is pushed to the bound, the left eye and mouth follow",
            kLeftEye, 0.7f, 0.6f, {0.73333335f, 0.6f, 0.58333335f, 0.6f, 0.63333335f, 0.4f}},
        {"left eye up: the eye line's slope is held at 0.15, pulling the right eye up", kLeftEye, 0.4f, 0.9f,
            {0.6f, 0.87f, 0.4f, 0.9f, 0.5f, 0.4f}},
        {"right eye left past the left eye: the left eye is pushed to its bound, the right eye 0.15 beyond it",
            kRightEye, 0.3f, 0.6f, {0.41666669f, 0.6f, 0.26666668f, 0.6f, 0.36666669f, 0.4f}},
        {"mouth above the eyes: both eyes go up until the lower one is 0.1 above the mouth", kMouth, 0.5f, 0.7f,
            {0.6f, 0.8f, 0.4f, 0.8f, 0.5f, 0.7f}},
        {"mouth higher still: the eyes stop at 0.9 and hold the mouth 0.1 below them", kMouth, 0.5f, 0.85f,
            {0.6f, 0.9f, 0.4f, 0.9f, 0.5f, 0.8f}},
        {"mouth to the bottom edge: held at 0.1", kMouth, 0.5f, 0.02f, {0.6f, 0.6f, 0.4f, 0.6f, 0.5f, 0.1f}},
        {"mouth right of the right eye: the right eye is pushed out", kMouth, 0.62f, 0.4f,
            {0.67f, 0.6f, 0.4f, 0.6f, 0.62f, 0.4f}},
        {"right eye right off the screen: held at the bound", kRightEye, 0.95f, 0.6f,
            {0.73333335f, 0.6f, 0.4f, 0.6f, 0.5f, 0.4f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = moved(kDefault, c.index, c.x, c.y).values();
        auto expected = c.expected.values();
        for (size_t i = 0; i < result.size(); ++i)
            EXPECT_FLOAT_EQ(result[i], expected[i]) << "value " << i;
    }
}

// A drag computes from where the point was when the touch began: moving the
// left eye back does not pull back what it pushed.
TEST(FacePoints, WhatADragPushedStaysWhenThePointGoesBack)
{
    // Leaves the right eye at 0.7333 and the mouth at 0.6333. With the left eye back at 0.4 both
    // already satisfy the rules, and a rule moves a point only when it is broken, so they stay.
    FacePoints points = moved(kDefault, kLeftEye, 0.7f, 0.6f);
    points = moved(points, kLeftEye, 0.4f, 0.6f);
    EXPECT_FLOAT_EQ(points.REyeX, 0.73333335f);
    EXPECT_FLOAT_EQ(points.MouX, 0.63333335f);
    // Exact, because no rule has reason to touch the left eye here.
    EXPECT_EQ(points.LEyeX, 0.4f);
}

// Whatever a drag does, the points stay a face: the eyes apart, the mouth
// between and below them, everything inside the bounds.
TEST(FacePoints, EveryDragLeavesAFace)
{
    for (int index : {kRightEye, kLeftEye, kMouth}) {
        for (float x = -0.2f; x <= 1.2f; x += 0.1f) {
            for (float y = -0.2f; y <= 1.2f; y += 0.1f) {
                // Each position starts again from the defaults, so a failure depends on one drag
                // alone and not on the path of the sweep. The range runs past the square on all
                // sides to reach every bound.
                FacePoints p = moved(kDefault, index, x, y);
                SCOPED_TRACE(testing::Message() << "point " << index << " to " << x << ", " << y);
                // The small allowances cover limits that are summed in double and narrowed to
                // float. The eyes' x bounds below need none, as limitall assigns those very float
                // constants.
                EXPECT_GE(p.REyeX - p.LEyeX, 0.15f - 1e-6f);
                EXPECT_GE(p.MouX, p.LEyeX);
                EXPECT_LE(p.MouX, p.REyeX);
                EXPECT_LE(p.MouY, std::min(p.LEyeY, p.REyeY) - 0.1f + 1e-6f);
                EXPECT_GE(p.LEyeX, 0.26666668f);
                EXPECT_LE(p.REyeX, 0.73333335f);
                EXPECT_GE(p.MouY, 0.1f - 1e-6f);
                EXPECT_LE(std::max(p.LEyeY, p.REyeY), 0.9f + 1e-6f);
            }
        }
    }
}

// The photo drag: the points travel with the photo until a bound stops them,
// and a drag back within the same touch brings them back.
TEST(FacePoints, PointsTravelWithThePhotoUntilABoundStopsThem)
{
    FacePoints points = kDefault;
    movePointsWithPhoto(points, kDefault, -0.1f, 0.05f);
    EXPECT_NEAR(points.REyeX, 0.5f, 1e-6f);
    EXPECT_NEAR(points.LEyeX, 0.3f, 1e-6f);
    EXPECT_NEAR(points.MouY, 0.45f, 1e-6f);

    // Measured from kDefault, not from the previous move. The left eye would reach 0.1 and is held
    // at 0.2667, which keeps the right eye at 0.4167, 0.15 beyond it.
    movePointsWithPhoto(points, kDefault, -0.3f, 0);
    EXPECT_EQ(points.LEyeX, 0.26666668f);
    EXPECT_NEAR(points.REyeX, 0.41666669f, 1e-6f);

    // Returning to no move must restore the defaults exactly: each point is set to its start
    // again, and the default points break no rule.
    movePointsWithPhoto(points, kDefault, 0, 0);
    EXPECT_EQ(points, kDefault);
}

TEST(FacePoints, TheInitialZoomBringsSmallFacesToAnEyeGapOf018)
{
    struct Case {
        float leftX, rightX, zoom;
    } cases[] = {
        {0.4f, 0.6f, 1},        // 0.2 apart: large enough
        {0.41f, 0.59f, 1},      // 0.18
        {0.455f, 0.545f, 2},    // 0.09
        {0.4975f, 0.5025f, 18}, // 0.005
        {0.5f, 0.5f, 18},       // together
        {0.6f, 0.4f, 18},       // the wrong way round
        {0.45f, 0.55f, 1.8f},   // 0.1
    };
    for (const Case& c : cases) {
        // Only the eyes' x values are varied, since the zoom depends on nothing else. Eyes 0.1
        // apart need 0.18 / 0.1 = 1.8, while gaps of 0.01 or less, negative ones included, share
        // the zoom of 18.
        FacePoints points;
        points.LEyeX = c.leftX;
        points.REyeX = c.rightX;
        EXPECT_FLOAT_EQ(initialZoom(points), c.zoom) << c.leftX << " " << c.rightX;
    }
}

TEST(FacePoints, TheInitialShiftBringsTheZoomedFaceIntoTheFrame)
{
    // Expected values are zoom, shift right, shift up. In the small-face case the eyes are 0.09
    // apart, so the zoom is 2. That puts the left eye at (0.01, 1.1), which needs 0.2567 to the
    // right to reach the bound and 0.4 down to reach 0.7.
    struct Case {
        const char* what;
        FacePoints points;
        PhotoPlacement expected;
    } cases[] = {
        {"the default points need nothing", kDefault, {1, 0, 0}},
        {"a small face up and to the left: zoom 2, then right and down", {0.345f, 0.8f, 0.255f, 0.8f, 0.3f, 0.7f},
            {2, 0.25666668f, -0.4f}},
        {"a large face high up: moved down", {0.6f, 0.85f, 0.4f, 0.85f, 0.5f, 0.65f}, {1, 0, -0.15f}},
        {"a large face low down: the mouth is lifted to 0.15", {0.6f, 0.3f, 0.4f, 0.3f, 0.5f, 0.1f}, {1, 0, 0.05f}},
        {"a face at the right edge: moved left", {0.9f, 0.6f, 0.7f, 0.6f, 0.8f, 0.4f}, {1, -0.16666665f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhotoPlacement placement = initialPlacement(c.points);
        EXPECT_FLOAT_EQ(placement.zoom, c.expected.zoom);
        EXPECT_NEAR(placement.shiftX, c.expected.shiftX, 1e-5f);
        EXPECT_NEAR(placement.shiftY, c.expected.shiftY, 1e-5f);
    }
}

// Fingers' lines as the screen sees them (y down): turning clockwise on the
// screen is positive. Degenerate lines never give NaN.
TEST(FacePoints, TheTurnOfTwoFingersIsAlwaysFinite)
{
    constexpr double pi = std::numbers::pi;
    // The lines across the vertical lean by atan(0.1) to either side of it, hence twice that
    // angle. Half a turn has no side of its own, and the table fixes the sign as negative.
    struct Case {
        const char* what;
        os::Point previous, current;
        double angle;
    } cases[] = {
        {"a quarter turn clockwise", {100, 0}, {0, 100}, pi / 2},
        {"a quarter turn counter-clockwise", {100, 0}, {0, -100}, -pi / 2},
        {"clockwise across the vertical (slopes would say otherwise)", {-10, -100}, {10, -100}, 2 * std::atan(0.1)},
        {"counter-clockwise across the vertical", {10, -100}, {-10, -100}, -2 * std::atan(0.1)},
        {"half a turn (counted counter-clockwise)", {50, 0}, {-80, 0}, -pi},
        {"no turn, longer", {30, 40}, {60, 80}, 0},
        {"nearly parallel", {1, 3}, {1.0000001, 3.0000002}, 0},
        {"the previous fingers together", {0, 0}, {10, 10}, 0},
        {"the fingers now together", {10, 10}, {0, 0}, 0},
        {"both together", {0, 0}, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float angle = gestureTurnAngle(c.previous, c.current);
        EXPECT_TRUE(std::isfinite(angle));
        // The tolerance has to be this wide because acos is very steep near 1: one float step
        // below a cosine of 1 already gives an angle of about 0.00035.
        EXPECT_NEAR(angle, c.angle, 1e-3);
    }
}

}
}
