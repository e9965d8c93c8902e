/*
 * Checks where drawn lines, polygon outlines and Catmull-Rom curves put their pixels, and the
 * numbers that curve sampling and point-to-line distance return. A drawing test paints a nonzero
 * value on a zeroed canvas, reads the nonzero pixels back as a set of (x, y) pairs and compares
 * them with pixels worked out in the test. Such a set holds no paint value, order or repeats, so
 * it shows which pixels were touched and nothing else. The sampling and distance tests need no
 * canvas and compare coordinates directly.
 */
#include "engine/detect/image_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// A gray canvas with guard bytes on both sides, to catch writes outside it.
struct Canvas {
    // Bytes on each side. A write past the end of a row but still inside the image lands in a
    // neighbouring row, so the pixel set shows it, not the guards.
    static constexpr int kGuard = 64;
    int width, height;
    std::vector<uint8_t> storage;
    Canvas(int w, int h)
        : width(w)
        , height(h)
        , storage(w * h + 2 * kGuard, 0)
    {
    }
    uint8_t* image() { return storage.data() + kGuard; }
    Pixels set() const
    {
        Pixels p;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (storage[kGuard + y * width + x])
                    p.insert({x, y});
        return p;
    }
    // Walks inwards from both ends of the storage at once. Guards start at 0, so a stray write of
    // 0 goes unnoticed.
    bool guardsIntact() const
    {
        for (int i = 0; i < kGuard; ++i)
            if (storage[i] || storage[storage.size() - 1 - i])
                return false;
        return true;
    }
};

TEST(DrawLine, StepsAlongTheLongerAxis)
{
    Canvas c(20, 20);
    // drawLine takes height before width, while drawPolygon and the curve functions take width
    // first.
    engine::drawLine(c.image(), 10, 10, 0, 13, c.height, c.width, 255);
    Pixels expected;
    // Casting truncates towards zero: k = -3 gives 0.9 and stays on row 10, k = -4 gives 1.2 and
    // moves to row 11.
    for (int k = 0; k >= -10; --k)
        expected.insert({10 + k, 10 + static_cast<int>(k * 3.0f / -10.0f)});
    EXPECT_EQ(expected.size(), 11u);
    EXPECT_EQ(c.set(), expected);

    Canvas steep(20, 20);
    engine::drawLine(steep.image(), 2, 1, 4, 9, steep.height, steep.width, 1);
    Pixels steepExpected;
    for (int k = 0; k <= 8; ++k)
        steepExpected.insert({2 + static_cast<int>(k * 2.0f / 8.0f), 1 + k});
    EXPECT_EQ(steep.set(), steepExpected);

    // Equal endpoints leave no longer axis to step along, yet the one pixel must be set.
    Canvas dot(5, 5);
    engine::drawLine(dot.image(), 3, 2, 3, 2, dot.height, dot.width, 9);
    EXPECT_EQ(dot.set(), (Pixels{{3, 2}}));
}

TEST(DrawLine, ClampsPixelsIntoTheImage)
{
    Canvas c(8, 6);
    engine::drawLine(c.image(), -5, 2, 12, 2, c.height, c.width, 7);
    Pixels row;
    for (int x = 0; x < 8; ++x)
        row.insert({x, 2});
    EXPECT_EQ(c.set(), row);

    Canvas far(8, 6);
    // x runs from 100 to 120, beyond the last column, so whatever is drawn must clamp to x = 7.
    engine::drawLine(far.image(), 100, -40, 120, 90, far.height, far.width, 7);
    EXPECT_TRUE(far.guardsIntact());
    for (const auto& p : far.set())
        EXPECT_EQ(p.first, 7);
}

TEST(DrawPolygon, ClosesTheOutline)
{
    Canvas c(10, 10);
    // Coordinates are fractions of the canvas size: 0.2 becomes pixel 2 and 0.6 pixel 6. Without
    // the closing edge, column 2 would lack rows 3 to 5.
    const float square[] = {0.2f, 0.2f, 0.6f, 0.2f, 0.6f, 0.6f, 0.2f, 0.6f};
    engine::drawPolygon(c.image(), 5, square, 4, c.width, c.height);
    Pixels expected;
    for (int i = 2; i <= 6; ++i) {
        expected.insert({i, 2});
        expected.insert({i, 6});
        expected.insert({2, i});
        expected.insert({6, i});
    }
    EXPECT_EQ(c.set(), expected);
}

TEST(CatmullRom, InterpolationSamplesEverySegment)
{
    // Points with a third field: stride 3.
    const float points[] = {0, 0, 99, 10, 5, 99, 20, 0, 99};
    // Two segments of 16 samples give 32 points of two floats, which fill this exactly. Point 16
    // starts the second segment, at out[32].
    std::vector<float> out(64, -1.0f);
    EXPECT_EQ(engine::interpCatmullRom(3, 3, points, out.data(), 16), 32);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[32], 10.0f);
    EXPECT_EQ(out[33], 5.0f);
    // Halfway along the first segment: P0 = P1 = (0, 0), P2 = (10, 5),
    // P3 = (20, 0): 0.5 P2 + 0.125 (m1 - m2).
    EXPECT_FLOAT_EQ(out[16], 0.5f * 10 + 0.125f * (5.0f - 10.0f));
    // With m1 = (P2 - P0) / 2 = (5, 2.5) and m2 = (P3 - P1) / 2 = (10, 0), the sample is (4.375,
    // 2.8125).
    EXPECT_FLOAT_EQ(out[17], 0.5f * 5 + 0.125f * (2.5f - 0.0f));

    // Neither a single point, which has no segment, nor zero samples per segment yields output.
    EXPECT_EQ(engine::interpCatmullRom(1, 2, points, out.data(), 16), 0);
    EXPECT_EQ(engine::interpCatmullRom(3, 3, points, out.data(), 0), 0);
}

TEST(CatmullRom, OpenCurveWithTwoPointsIsItsChord)
{
    Canvas c(20, 20);
    const float points[] = {0.1f, 0.5f, 0.9f, 0.5f};
    int32_t mean[2] = {-1, -1};
    engine::drawCatmullRomOpenMean(2, 2, points, 200, c.image(), mean, c.width, c.height);
    // The expected mean is the first control point's pixel, not the midpoint (10, 10) of the two.
    EXPECT_EQ(mean[0], 2);
    EXPECT_EQ(mean[1], 10);
    Pixels expected;
    for (int x = 2; x < 18; ++x)
        expected.insert({x, 10});
    EXPECT_EQ(c.set(), expected) << "the last control point (18, 10) is not drawn";

    Canvas none(20, 20);
    // mean still holds (2, 10) from the call above, so the zeros below prove that it is written
    // even when nothing is drawn.
    engine::drawCatmullRomOpenMean(1, 2, points, 200, none.image(), mean, none.width, none.height);
    EXPECT_TRUE(none.set().empty());
    EXPECT_EQ(mean[0], 0);
    EXPECT_EQ(mean[1], 0);
}

TEST(CatmullRom, ClosedCurves)
{
    Canvas one(10, 10);
    // Scales to (3.5, 7.5), which truncates to pixel (3, 7).
    const float point[] = {0.35f, 0.75f};
    engine::drawCatmullRomClosed(1, 2, point, 1, one.image(), one.width, one.height);
    EXPECT_EQ(one.set(), (Pixels{{3, 7}}));

    Canvas c(40, 40);
    const float square[] = {0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f};
    int32_t mean[2];
    engine::drawCatmullRomClosedMean(4, 2, square, 1, c.image(), mean, c.width, c.height);
    EXPECT_EQ(mean[0], 20);
    EXPECT_EQ(mean[1], 20);
    const Pixels drawn = c.set();
    for (auto corner : {std::pair{10, 10}, std::pair{30, 10}, std::pair{30, 30}, std::pair{10, 30}})
        EXPECT_TRUE(drawn.count(corner)) << corner.first << "," << corner.second;
    EXPECT_FALSE(drawn.count({20, 20}));

    // Control points outside the image clamp onto its border.
    Canvas clamped(10, 10);
    // These scale to (-10, 5), (20, 5) and (5, 30); the first clamps to (0, 5), the pixel looked
    // for below.
    const float wide[] = {-1.0f, 0.5f, 2.0f, 0.5f, 0.5f, 3.0f};
    engine::drawCatmullRomClosed(3, 2, wide, 1, clamped.image(), clamped.width, clamped.height);
    EXPECT_TRUE(clamped.guardsIntact());
    EXPECT_TRUE(clamped.set().count({0, 5}));
}

TEST(CatmullRom, TracingAClosedCurveHandsOverThePixelsItsDrawingSets)
{
    // One point, a square, control points beyond the image (clamped).
    const std::vector<float> curves[] = {
        {0.35f, 0.75f},
        {0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f},
        {-1.0f, 0.5f, 2.0f, 0.5f, 0.5f, 3.0f},
    };
    for (const std::vector<float>& points : curves) {
        const auto n = static_cast<int32_t>(points.size() / 2);
        // Unequal sides make a swap of width and height show up.
        Canvas drawn(24, 16);
        engine::drawCatmullRomClosed(n, 2, points.data(), 1, drawn.image(), drawn.width, drawn.height);
        Pixels traced;
        engine::traceCatmullRomClosed(n, 2, points.data(), drawn.width, drawn.height, [&](int32_t x, int32_t y) {
            // A failed assertion leaves just this callback, so the trace goes on without that
            // pixel in the set.
            ASSERT_TRUE(x >= 0 && x < drawn.width && y >= 0 && y < drawn.height) << x << "," << y;
            traced.insert({x, y});
        });
        EXPECT_EQ(traced, drawn.set()) << n << " points";
    }
}

TEST(CatmullRom, PointOfAClosedCurveWrapsAround)
{
    // Segment 3 of the square runs from (0, 1) back to (0, 0); its tangents
    // wrap: m3 = (P0 - P2) / 2, m0 = (P1 - P3) / 2.
    const float square[] = {0, 0, 1, 0, 1, 1, 0, 1};
    float p[2];
    engine::catmullRomClosedPoint(4, 2, square, 3, 0.0f, p);
    EXPECT_EQ(p[0], 0.0f);
    EXPECT_EQ(p[1], 1.0f);
    engine::catmullRomClosedPoint(4, 2, square, 3, 0.5f, p);
    // 0.5 (P3 + P0) + 0.125 (m3 - m0) with m3 = (-0.5, -0.5), m0 = (0.5, -0.5).
    EXPECT_FLOAT_EQ(p[0], -0.125f);
    // The x tangents differ by -1, which bows the curve outside the square to -0.125; the y
    // tangents are equal and cancel.
    EXPECT_FLOAT_EQ(p[1], 0.5f);
}

TEST(DistPointLine, FootOfThePerpendicular)
{
    const float p[] = {3, 4}, a[] = {-1, 0}, b[] = {1, 0};
    float foot[2];
    EXPECT_FLOAT_EQ(engine::distPointLine(p, a, b, foot), 4.0f);
    EXPECT_FLOAT_EQ(foot[0], 3.0f) << "the line is not clamped to the segment";
    EXPECT_FLOAT_EQ(foot[1], 0.0f);

    // Coinciding points give no direction, so the foot is the point itself and the distance runs
    // from (3, 4) to (1, 1).
    const float same[] = {1, 1};
    EXPECT_FLOAT_EQ(engine::distPointLine(p, same, same, foot), std::sqrt(4.0f + 9.0f));
    EXPECT_EQ(foot[0], 1.0f);
    EXPECT_EQ(foot[1], 1.0f);
}

} // namespace
