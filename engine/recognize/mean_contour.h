#pragma once

#include <cstdint>

// The mean head contour: the data file "meancont.txt" (meanContPath) from
// which stage 3 starts its head outline.
//
// Text: an integer n, then n pairs "x y", all separated by white space, in
// the C number format. The points are in the head frame (head.frame of the
// recognition state): x in half eye distances toward eye 0, y in
// eye-midpoint-to-mouth distances toward the mouth. They run from the lower
// end of the outline on the side of eye 1 over the crown to the lower end on
// the other side, with point n / 2 at the crown; the head contour's steps
// rely on that order, not on any particular spacing or symmetry.
namespace engine {

// The head contour's steps address points down to half - 24 of a contour of
// 2 half points, so they need at least this many.
constexpr int32_t kMeanContourMinPoints = 48;
// Most points a mean contour may have; with its extension to the picture's
// bottom edge the head contour then stays within kHeadContourMaxPoints.
constexpr int32_t kMeanContourMaxPoints = 1024;
// Longest text read (a contour of kMeanContourMaxPoints needs far less).
constexpr int32_t kMeanContourMaxBytes = 1 << 20;

// Reads the mean contour at path.
// requires: points holds 2 kMeanContourMaxPoints floats.
// ensures: kRecogOk with *count = n and points[0 .. 2n) = the pairs;
//   kRecogDataUnreadable, with a message naming the file and the fault on
//   standard error and nothing written, when the file cannot be read, is
//   longer than kMeanContourMaxBytes, its count is not a whole number from
//   kMeanContourMinPoints to kMeanContourMaxPoints, it holds fewer or more
//   numbers than the count announces, or a value is not a finite number.
int32_t readMeanContour(const char* path, float* points, int32_t* count);

} // namespace engine
