// Contour polyline: a small editable polyline fitted to a nearly horizontal
// bright line of a square gray image (the mouth line of stage 2).
//
// Coordinates are normalised: a point (x, y) lies at pixel (x W, y W) of a
// square gray image of W x W bytes, row-major. "Side" selects a half of the
// line: side < 0 the start (low indices), side >= 0 the end.
#pragma once

#include <cstdint>

namespace engine {

constexpr int kContourMaxPoints = 1024;

// Results of the shift search at positions below this value are never kept.
constexpr int kContourShiftSearchFloor = -10000;

// Factor scan of refineContourWidth: step between factors, number of
// response slots, and the part of them that the plateau search reads.
constexpr float kContourWidthStep = 0.01f;
constexpr int kContourWidthMaxSteps = 128;
constexpr int kContourWidthPlateauSpan = 64;
// A factor belongs to the plateau while its response is at least this part
// of the best response.
constexpr float kContourWidthPlateauLevel = 0.8f;
// Each half ends at this part of the middle of its plateau.
constexpr float kContourWidthShrink = 0.79f;
// Pixels of the ridge response summed at each end of the line.
constexpr int kContourWidthProbe = 5;

struct ContourPoint {
    float x;
    float y;
};

// Segment i joins points i and i + 1; the result fields hold the last
// searchSegmentShift on this record.
struct ContourSegment {
    ContourPoint* start;
    ContourPoint* end;
    float startX;
    float endX;
    float startY;
    float endY;
};

// Create with `new ContourPolyline{}` (every field zero); release with
// freeContourPolyline, then delete.
struct ContourPolyline {
    int32_t segmentCount; // pointCount - 1 once there is a point, else 0
    int32_t pointCount;
    ContourPoint* points[kContourMaxPoints];     // owned
    ContourSegment* segments[kContourMaxPoints]; // owned
    ContourPolyline* scratch;                    // only while refineContourWidth runs
};

// Inserts `point` (allocated with new) and takes ownership of it.
// index -2 appends, -1 prepends, 0 <= index < pointCount inserts after
// position index. Every segment record is re-pointed at its two points; the
// result fields of existing records are not touched.
// Returns the new pointCount, or -1 when the index is invalid or the line is
// full (kContourMaxPoints); the line is then unchanged and the caller keeps
// the point.
int insertContourPoint(ContourPolyline* line, int index, ContourPoint* point);

// Allocates the point (x, y) and inserts it as insertContourPoint does; a
// refused point is freed again. Returns the insertion's result.
int addContourPoint(ContourPolyline* line, int index, float x, float y);

// Inserts the midpoint of every segment: a line of n points gets 2n - 1
// (as far as the capacity allows).
void subdivideContour(ContourPolyline* line);

// Appends a new point with the coordinates of every source point, in order.
void appendContourCopy(const ContourPolyline* source, ContourPolyline* destination);

// Copies the coordinates of source point i into destination point i for
// every i that both lines have.
void copyContourCoords(const ContourPolyline* source, ContourPolyline* destination);

// Scales one half of the line horizontally about the middle point
// mid = (n - 1) / 2 by `factor`; each moved point takes the y of the line as
// it was before the call at its new x (interpolated between the old points
// of that half, or extrapolated along the outermost old segment). The middle
// point, and for an even n also point mid + 1, stay. Nothing happens for
// fewer than 3 points. Where the two old points around the new x share
// their x, the outer one gives the y.
void scaleContourSide(ContourPolyline* line, int side, float factor);

// Ridge response at pixel (x, y) of a width x width gray image:
// 4 p(y) + p(y-1)/2 + p(y+1)/2 - p(y-2) - p(y+2) (integer halving), large on
// a bright horizontal line two to three pixels thick. Pixels outside the
// image count as 0.
int ridgeResponse(const uint8_t* gray, int width, int x, int y);

// Shifts one end of `segment` (the start for side < 0, the end for side >= 0)
// by d = -range..range rows and keeps the first d whose pixel sum along the
// segment is largest. Stores startX/startY (side < 0) or endX/endY
// (side >= 0): the end's x unchanged and its shifted row divided by width.
// The segment's points are not moved. Pixels outside the image count as 0.
void searchSegmentShift(ContourSegment* segment, int side, const uint8_t* gray, int range, int width);

// Fits the line's y coordinates outward from the middle: each outer end of a
// segment moves to the brightest shifted row (searchSegmentShift), and the
// next outer point is predicted by extending the last step by half. x does
// not change. Nothing happens for fewer than 2 segments.
void searchContourEdges(ContourPolyline* line, const uint8_t* gray, int range, int width);

// Step of the factor scan at which the factor is 1: trunc((1 - from) / 0.01 + 0.5).
int contourWidthUnitStep(float from);

// The width scan of the width refinement: for factors m = from, from + 0.01, ...
// while m <= to (accumulated in single precision, at most
// kContourWidthMaxSteps), scales a scratch copy of the line's start half
// (then its end half) by m and writes the ridge response summed over
// kContourWidthProbe pixels inward from that end into startResponses[k]
// (endResponses[k]). Requires at least 3 points. The line is not changed.
// Returns the number of steps.
int scanContourWidth(ContourPolyline* line, const uint8_t* gray, float from, float to, int width, int* startResponses,
    int* endResponses);

// The plateau search of the width refinement over responses[0 .. kContourWidthPlateauSpan):
// with the first largest response at ia, *plateauLast = the largest index
// i >= ia whose response is at least kContourWidthPlateauLevel of the best,
// *plateauEnd = the first index i >= ia below that level; either is
// unitStep when no index qualifies (also when the best response is 0).
void findResponsePlateau(const int* responses, int unitStep, int* plateauLast, int* plateauEnd);

// Chooses a horizontal scale factor for each half of the line from the ridge
// response at its ends (scanContourWidth, findResponsePlateau) and applies
// it: each half is scaled by 0.79 of the factor in the middle of its
// plateau. Uses and releases `scratch`. Nothing happens for fewer than 3
// points.
void refineContourWidth(ContourPolyline* line, const uint8_t* gray, float from, float to, int width);

// Deletes every point and segment record and empties the line; the record
// itself may then be reused or deleted.
void freeContourPoints(ContourPolyline* line);

// The same as freeContourPoints.
void freeContourPolyline(ContourPolyline* line);

// When `scratch` is set: frees its points, deletes it and clears the field.
// Returns 0.
int freeContourScratch(ContourPolyline* line);

} // namespace engine
