/*
 * Checks the contour polyline functions on small hand-made lines and synthetic images whose
 * results can be worked out by hand. Lines are built by appending points and held in a smart
 * pointer that releases points and segments before the record. The first tests cover insertion,
 * capacity, subdivision and copying, with expectLinked checking that segments still point at the
 * right points. The later ones use a black image with one bright band, so the best row, the ridge
 * response and the resulting scale factor follow from the band's position. The last test frees a
 * line and fills it again.
 */
#include "engine/recognize/contour_polyline.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace engine {
namespace {

// Releases a line the way callers do.
struct LineDeleter {
    void operator()(ContourPolyline* line) const
    {
        // The record has no destructor that would release its points and segments, so they must go
        // before the record itself.
        freeContourPolyline(line);
        delete line;
    }
};
using Line = std::unique_ptr<ContourPolyline, LineDeleter>;

Line newLine()
{
    // The braces zero every field; null slots and zero counts are what insertion and freeing rely
    // on.
    return Line(new ContourPolyline{});
}

ContourPoint& pt(const Line& line, int i)
{
    return *line->points[i];
}

Line makeLine(std::initializer_list<ContourPoint> points)
{
    Line line = newLine();
    for (const ContourPoint& p : points)
        addContourPoint(line.get(), -2, p.x, p.y);
    return line;
}

void expectLinked(ContourPolyline* line)
{
    // A failed ASSERT leaves only this helper, not the calling test, but it does keep the loop
    // from running on a wrong count.
    ASSERT_EQ(line->segmentCount, line->pointCount - 1);
    for (int i = 0; i < line->segmentCount; ++i) {
        // Compares addresses, not coordinates: a segment must refer to the very point objects of
        // the line.
        EXPECT_EQ(line->segments[i]->start, line->points[i]) << "segment " << i;
        EXPECT_EQ(line->segments[i]->end, line->points[i + 1]) << "segment " << i;
    }
}

// A width x width black image with a bright band over rows [top, top + rows).
std::vector<uint8_t> bandImage(int width, int top, int rows, uint8_t value = 200)
{
    // The band must fit in the image, top + rows <= width, because the fill loop does no bounds
    // check.
    std::vector<uint8_t> image(width * width, 0);
    for (int y = top; y < top + rows; ++y)
        for (int x = 0; x < width; ++x)
            image[y * width + x] = value;
    return image;
}

TEST(ContourPolyline, InsertionIndicesOnEmptyLine)
{
    struct Case {
        int index;
        int result;
    };
    // With no points there is no position to insert after, so index 0 is refused just like 1,
    // while append and prepend both work.
    for (Case c : {Case{-2, 1}, Case{-1, 1}, Case{0, -1}, Case{1, -1}, Case{-3, -1}}) {
        Line line = newLine();
        EXPECT_EQ(addContourPoint(line.get(), c.index, 0.1f, 0.2f), c.result) << c.index;
        EXPECT_EQ(line->pointCount, c.result < 0 ? 0 : 1);
        EXPECT_EQ(line->segmentCount, 0);
    }
}

TEST(ContourPolyline, InsertionPlacesPointAndRelinksSegments)
{
    Line line = makeLine({{0.1f, 0}, {0.3f, 0}});
    // The x values become 0.1, 0.2, 0.3, then 0.0 goes in front, which makes index 3 the last
    // point and the right place for 0.4. Index 5 then equals pointCount and is refused.
    EXPECT_EQ(addContourPoint(line.get(), 0, 0.2f, 0), 3);  // after position 0
    EXPECT_EQ(addContourPoint(line.get(), -1, 0.0f, 0), 4); // before everything
    EXPECT_EQ(addContourPoint(line.get(), 3, 0.4f, 0), 5);  // after the last
    EXPECT_EQ(addContourPoint(line.get(), 5, 0.5f, 0), -1);
    ASSERT_EQ(line->pointCount, 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(pt(line, i).x, 0.1f * static_cast<float>(i));
    expectLinked(line.get());
}

TEST(ContourPolyline, FullLineRefusesInsertionAndKeepsCallersPoint)
{
    Line line = newLine();
    for (int i = 0; i < kContourMaxPoints; ++i)
        ASSERT_EQ(addContourPoint(line.get(), -2, static_cast<float>(i), 0), i + 1);
    // Lives on the stack, so the line must not take it: the deleter would otherwise call delete on
    // it.
    ContourPoint extra{1, 1};
    EXPECT_EQ(insertContourPoint(line.get(), -1, &extra), -1);
    EXPECT_EQ(addContourPoint(line.get(), -2, 1, 1), -1);
    EXPECT_EQ(line->pointCount, kContourMaxPoints);
    EXPECT_EQ(line->segmentCount, kContourMaxPoints - 1);
    // Point 0 still has x = 0, so the refused prepend shifted nothing.
    EXPECT_FLOAT_EQ(pt(line, 0).x, 0.0f);
}

TEST(ContourPolyline, SubdividingThreePointsTwiceGivesNineMidpoints)
{
    Line line = makeLine({{0.2f, 0.4f}, {0.5f, 0.6f}, {0.8f, 0.4f}});
    subdivideContour(line.get());
    subdivideContour(line.get());
    // Each pass turns n points into 2n - 1: 3, then 5, then 9.
    ASSERT_EQ(line->pointCount, 9);
    EXPECT_EQ(line->segmentCount, 8);
    expectLinked(line.get());
    // Every odd point was inserted between its neighbours.
    for (int i = 1; i < 9; i += 2) {
        EXPECT_FLOAT_EQ(pt(line, i).x, (pt(line, i - 1).x + pt(line, i + 1).x) * 0.5f) << i;
        EXPECT_FLOAT_EQ(pt(line, i).y, (pt(line, i - 1).y + pt(line, i + 1).y) * 0.5f) << i;
    }
    // The first midpoint, (0.2 + 0.5) / 2 = 0.35, moves from index 1 to index 2 in the second
    // pass. The original middle point goes from 1 to 2 to 4 and keeps y = 0.6.
    EXPECT_FLOAT_EQ(pt(line, 2).x, 0.35f);
    EXPECT_FLOAT_EQ(pt(line, 4).y, 0.6f);
}

TEST(ContourPolyline, CopiesCoordinates)
{
    Line source = makeLine({{0.1f, 0.2f}, {0.3f, 0.4f}});
    Line copy = newLine();
    appendContourCopy(source.get(), copy.get());
    ASSERT_EQ(copy->pointCount, 2);
    // The copy must own separate points, since both lines delete theirs.
    EXPECT_NE(copy->points[0], source->points[0]);
    // Changing the source after the copy lets the next call show that it overwrites existing
    // points.
    pt(source, 1) = {0.7f, 0.8f};
    copyContourCoords(source.get(), copy.get());
    EXPECT_FLOAT_EQ(pt(copy, 1).x, 0.7f);
    EXPECT_FLOAT_EQ(pt(copy, 1).y, 0.8f);
}

TEST(ContourPolyline, ScaleSideCases)
{
    struct Case {
        const char* name;
        std::vector<ContourPoint> points;
        int side;
        float factor;
        std::vector<ContourPoint> expected;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"factor 1 keeps the line",
         {{0.1f, 0.2f}, {0.3f, 0.5f}, {0.5f, 0.5f}, {0.7f, 0.1f}, {0.9f, 0.3f}}, 1, 1.0f,
         {{0.1f, 0.2f}, {0.3f, 0.5f}, {0.5f, 0.5f}, {0.7f, 0.1f}, {0.9f, 0.3f}}},
        {"extrapolated beyond the end",
         {{0.4f, 0.5f}, {0.5f, 0.5f}, {0.6f, 0.6f}}, 1, 1.2f,
         {{0.4f, 0.5f}, {0.5f, 0.5f}, {0.62f, 0.62f}}},
        {"extrapolated beyond the start",
         {{0.4f, 0.6f}, {0.5f, 0.5f}, {0.6f, 0.5f}}, -1, 1.2f,
         {{0.38f, 0.62f}, {0.5f, 0.5f}, {0.6f, 0.5f}}},
        {"points slide along the old line",
         {{0.1f, 0.1f}, {0.2f, 0.3f}, {0.3f, 0.5f}, {0.4f, 0.3f}, {0.5f, 0.1f}}, 1, 0.5f,
         {{0.1f, 0.1f}, {0.2f, 0.3f}, {0.3f, 0.5f}, {0.35f, 0.4f}, {0.4f, 0.3f}}},
        {"start half shrinks",
         {{0.1f, 0.1f}, {0.2f, 0.3f}, {0.3f, 0.5f}, {0.4f, 0.3f}, {0.5f, 0.1f}}, -1, 0.5f,
         {{0.2f, 0.3f}, {0.25f, 0.4f}, {0.3f, 0.5f}, {0.4f, 0.3f}, {0.5f, 0.1f}}},
        {"four points: only the outer ones move",
         {{0.2f, 0.5f}, {0.4f, 0.5f}, {0.6f, 0.5f}, {0.8f, 0.5f}}, 1, 1.5f,
         {{0.2f, 0.5f}, {0.4f, 0.5f}, {0.6f, 0.5f}, {1.0f, 0.5f}}},
        {"two points stay",
         {{0.2f, 0.5f}, {0.8f, 0.6f}}, 1, 2.0f,
         {{0.2f, 0.5f}, {0.8f, 0.6f}}},
        {"repeated x gives a finite y",
         {{0.5f, 0.2f}, {0.5f, 0.4f}, {0.6f, 0.5f}}, -1, 2.0f,
         {{0.5f, 0.2f}, {0.5f, 0.4f}, {0.6f, 0.5f}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        Line line = newLine();
        for (const ContourPoint& p : c.points)
            addContourPoint(line.get(), -2, p.x, p.y);
        // In the case where points slide along the line, the end moves from 0.5 to 0.3 + 0.5 * 0.2
        // = 0.4 and takes the old y there, 0.3; its neighbour lands at 0.35, halfway between old
        // points, and gets 0.4. With a repeated x the interpolation has no width, so the outer
        // point's own y is used.
        scaleContourSide(line.get(), c.side, c.factor);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_NEAR(pt(line, int(i)).x, c.expected[i].x, 1e-6) << c.name << ", point " << i;
            EXPECT_NEAR(pt(line, int(i)).y, c.expected[i].y, 1e-6) << c.name << ", point " << i;
        }
    }
}

TEST(ContourPolyline, RidgeResponsePeaksOnAThreeRowLine)
{
    const int w = 16;
    std::vector<uint8_t> image = bandImage(w, 6, 3); // rows 6, 7, 8
    // Row 7 is the band's centre: both neighbours are bright and the rows two away are black.
    EXPECT_EQ(ridgeResponse(image.data(), w, 5, 7), 4 * 200 + 100 + 100);
    // On the top edge the row above adds nothing and row 8, two below, is subtracted.
    EXPECT_EQ(ridgeResponse(image.data(), w, 5, 6), 4 * 200 + 0 + 100 - 200);
    // Row 4 is black itself; only row 6, two below, counts, and it counts negatively.
    EXPECT_EQ(ridgeResponse(image.data(), w, 5, 4), -200);
    // Rows and columns outside the image count as black.
    std::vector<uint8_t> white(w * w, 255);
    // The two rows above the image add nothing, 255 / 2 gives 127, and row 2 is subtracted.
    EXPECT_EQ(ridgeResponse(white.data(), w, 3, 0), 4 * 255 + 127 - 255);
    EXPECT_EQ(ridgeResponse(white.data(), w, -1, 3), 0);
}

TEST(ContourPolyline, ShiftSearch)
{
    const int w = 64;
    std::vector<uint8_t> black(w * w, 0);
    std::vector<uint8_t> band = bandImage(w, 20, 1);
    ContourPoint a{10.0f / w, 16.5f / w};
    ContourPoint b{30.0f / w, 13.7f / w};

    // Range 0 puts the moving end on its own pixel row.
    ContourSegment segment{&a, &b};
    // With range 0 the only shift is 0, so the result shows the truncation alone: 16.5 becomes 16
    // and, for the other end, 13.7 becomes 13.
    searchSegmentShift(&segment, -1, black.data(), 0, w);
    EXPECT_FLOAT_EQ(segment.startX, a.x);
    EXPECT_FLOAT_EQ(segment.startY, 16.0f / w);
    searchSegmentShift(&segment, 1, black.data(), 0, w);
    EXPECT_FLOAT_EQ(segment.endX, b.x);
    EXPECT_FLOAT_EQ(segment.endY, 13.0f / w);

    // The bright row draws each end onto it when the other end is there.
    ContourPoint onBand{10.0f / w, 20.2f / w};
    ContourSegment toEnd{&onBand, &b};
    // The end starts on row 13 and needs d = 7, within the range of 8. All 21 columns then lie on
    // the band and sum to 4200; at d = 6 the last column leaves it and the sum is 4000.
    searchSegmentShift(&toEnd, 1, band.data(), 8, w);
    EXPECT_FLOAT_EQ(toEnd.endY, 20.0f / w);
    ContourPoint endOnBand{30.0f / w, 20.2f / w};
    ContourSegment toStart{&a, &endOnBand};
    // Here the start is on row 16 and d = 4 brings it to row 20.
    searchSegmentShift(&toStart, -1, band.data(), 8, w);
    EXPECT_FLOAT_EQ(toStart.startY, 20.0f / w);

    // On a black image every shift ties and the first one wins; shifts far
    // past the border read nothing outside the image.
    searchSegmentShift(&segment, 1, black.data(), 100, w);
    EXPECT_FLOAT_EQ(segment.endY, (13.0f - 100.0f) / w);
}

TEST(ContourPolyline, EdgeSearchFitsPointsOntoBrightRow)
{
    const int w = 64;
    std::vector<uint8_t> band = bandImage(w, 30, 1);
    // The middle point is on the band's row, the others three rows above it, within the range of
    // 4.
    const float y0 = 30.4f / w, off = 27.4f / w;
    Line line = makeLine({{12.0f / w, off}, {22.0f / w, off}, {32.0f / w, y0}, {42.0f / w, off}, {52.0f / w, off}});
    // The inner points move from row 27 to row 30. The outer ones are then predicted at 30 + 0.5 *
    // (30 - 30.4) = 29.8, which is row 29, and a shift of 1 brings them to row 30 as well.
    searchContourEdges(line.get(), band.data(), 4, w);
    const float xs[] = {12, 22, 32, 42, 52};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(pt(line, i).x, xs[i] / w) << i;
        EXPECT_FLOAT_EQ(pt(line, i).y, i == 2 ? y0 : 30.0f / w) << i;
    }

    // One segment has no middle point to work outward from, so the line must stay as it is.
    Line single = makeLine({{12.0f / w, off}, {22.0f / w, off}});
    searchContourEdges(single.get(), band.data(), 4, w);
    EXPECT_FLOAT_EQ(pt(single, 0).y, off);
    EXPECT_FLOAT_EQ(pt(single, 1).y, off);
}

TEST(ContourPolyline, WidthScanStepCount)
{
    const int w = 64;
    std::vector<uint8_t> band = bandImage(w, 31, 3);
    Line line = makeLine({{0.3f, 0.5f}, {0.5f, 0.5f}, {0.7f, 0.5f}});
    // Both arrays need the full size, because the scan clears all kContourWidthMaxSteps slots even
    // when it makes fewer steps.
    int a[kContourWidthMaxSteps], b[kContourWidthMaxSteps];
    struct Case {
        float from, to;
        int steps, unitStep;
    };
    // From 0.6 to 1.1 in steps of 0.01 is 51 factors with both ends counted. A start above the end
    // gives none, and 0.5 to 2.5 would need about 201, so it stops at the capacity.
    for (Case c : {Case{0.6f, 1.1f, 51, 40}, Case{1.0f, 1.0f, 1, 0},
             Case{1.2f, 1.1f, 0, -19 /* -19.5 truncated toward zero */}, Case{0.5f, 2.5f, kContourWidthMaxSteps, 50}}) {
        EXPECT_EQ(scanContourWidth(line.get(), band.data(), c.from, c.to, w, a, b), c.steps) << c.from << ".." << c.to;
        EXPECT_EQ(contourWidthUnitStep(c.from), c.unitStep) << c.from;
        EXPECT_EQ(line->scratch, nullptr);
    }
    EXPECT_FLOAT_EQ(pt(line, 0).x, 0.3f);
    EXPECT_FLOAT_EQ(pt(line, 2).x, 0.7f);
}

TEST(ContourPolyline, ResponsePlateau)
{
    struct Case {
        const char* name;
        std::vector<int> head; // the rest of the 64 entries are 0
        int last, end;
    };
    const std::vector<Case> cases = {
        {"plateau after the peak", {10, 50, 100, 90, 80, 79, 100}, 6, 5},
        {"first of equal peaks", {100, 100, 20}, 1, 2},
        {"no response", {}, 40, 40},
        {"peak at the last entry", std::vector<int>(64, 7), 63, 40},
    };
    // The unit step passed is 40, so 40 in a result means that nothing was found. For 64 equal
    // entries the first is the peak, the plateau runs to index 63 and no end is found, which
    // leaves 40.
    for (const Case& c : cases) {
        std::vector<int> responses(kContourWidthMaxSteps, 0);
        std::copy(c.head.begin(), c.head.end(), responses.begin());
        // Start at -1, a value no case expects, so that an output left unwritten would show.
        int last = -1, end = -1;
        findResponsePlateau(responses.data(), 40, &last, &end);
        EXPECT_EQ(last, c.last) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
    }
}

TEST(ContourPolyline, WidthRefinementOnAnEndlessRidgeShrinksBothHalves)
{
    // The ridge answers at every factor of the 51 steps, so each plateau runs
    // from the first factor to the 51st and ends past it: each half is scaled by
    // 0.79 * (0.6 + 0.505).
    const int w = 64;
    std::vector<uint8_t> band = bandImage(w, 31, 3);
    Line line =
        makeLine({{0.3f, 33.0f / w}, {0.4f, 33.0f / w}, {0.5f, 33.0f / w}, {0.6f, 33.0f / w}, {0.7f, 33.0f / w}});
    // The points lie on row 33, the band's lowest, where each pixel answers 800 + 100 - 200 = 700.
    // Every factor therefore gives 3500, and the first slot after the 51 steps holds 0.
    refineContourWidth(line.get(), band.data(), 0.6f, 1.1f, w);
    // The plateau's last index is 50 and its end 51, so the middle is (1.10 + 1.11) / 2 = 1.105.
    const float factor = 0.79f * 1.105f;
    EXPECT_NEAR(pt(line, 0).x, 0.5f - 0.2f * factor, 1e-5);
    EXPECT_NEAR(pt(line, 1).x, 0.5f - 0.1f * factor, 1e-5);
    EXPECT_NEAR(pt(line, 3).x, 0.5f + 0.1f * factor, 1e-5);
    EXPECT_NEAR(pt(line, 4).x, 0.5f + 0.2f * factor, 1e-5);
    // The line is level, so sliding its points along it must not change y.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(pt(line, i).y, 33.0f / w, 1e-6) << i;
    EXPECT_EQ(line->scratch, nullptr);
}

TEST(ContourPolyline, FreedLineIsEmptyAndReusable)
{
    Line line = makeLine({{0.1f, 0}, {0.2f, 0}, {0.3f, 0}});
    freeContourPoints(line.get());
    EXPECT_EQ(line->pointCount, 0);
    EXPECT_EQ(line->segmentCount, 0);
    EXPECT_EQ(line->points[0], nullptr);
    EXPECT_EQ(line->segments[0], nullptr);
    // A return value of 1 shows that counting starts again from an empty line.
    EXPECT_EQ(addContourPoint(line.get(), -2, 0.4f, 0), 1);
    // No scratch line exists here, so the call has nothing to free.
    EXPECT_EQ(freeContourScratch(line.get()), 0);
}

} // namespace
} // namespace engine
