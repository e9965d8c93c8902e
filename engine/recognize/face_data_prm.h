#pragma once

#include "engine/recognize/head_outline.h"
#include "engine/recognize/prm_blocks.h"
#include "engine/recognize/recognition_codes.h"

#include <cstdint>
#include <string>

// FaceData.prm: the text file that carries the recognition's result to the
// synthesis (engine/synthesis/face_data_prm_reader.h reads it).
//
// One value or point per line, each ended by one line feed; integers in
// decimal, floats as single-precision values with 6 significant digits and
// no trailing zeros ("1", "0.5", "0.00195312", "1e-05"), values of a line
// separated by one space:
//   1       256 when prm.flag is set, else 0
//   2       0
//   3 .. 5  prm.scale, prm.contourBottom, prm.contourTop
//   6 .. 23 "255 255 255"
//   six times, block k: trunc(prm.blockCounts[k]), then that many "x y" lines
//           of prm.blocks[k] (work-normalised)
//   then the head contour: m = head.count, then m "x y" lines of the
//           contour transformed by transformHeadContour.
// With stage 2's counts (12, 6, 6, 5, 12, 12) the file has 83 + m lines.
namespace engine {

constexpr int32_t kFaceDataPrmFlagValue = 256;
constexpr int32_t kFaceDataPrmColorLines = 18;
constexpr int32_t kFaceDataPrmColorValue = 255;

// The head contour's coordinates are kept one work pixel inside the picture.
constexpr float kHeadContourMin = 1.0f / 512.0f;
constexpr float kHeadContourMax = 511.0f / 512.0f;

// Samples per segment of the contour's spline when it is resampled (the
// contour range reaches below the picture's bottom edge).
constexpr int32_t kHeadContourSplineSteps = 16;

// Most head-contour points the synthesis reader takes.
constexpr int32_t kFaceDataPrmMaxContourPoints = 4096;

// Index of the first local minimum of |y - t| over the n (x, y) samples,
// scanning forward from sample 0 (an equal distance keeps scanning), and of
// the one met scanning backward from sample n - 1, which never examines
// sample 0. requires: n >= 1.
void contourNearestSpan(const float* samples, int32_t n, float t, int32_t* first, int32_t* last);

// The m = head.count points of head.points in the picture's
// coordinates, into out (2 m floats). With S = prm.scale, B =
// prm.contourBottom, R = prm.contourTop - B and t = -B / R:
// - t <= 0: point i = (((0.5 - 0.5 R) + R x - (0.5 - 0.5 S)) / S,
//   (R y + B) / S) of stored point (x, y) (the identity for S = R = 1,
//   B = 0);
// - t > 0 (the range reaches below the bottom edge) and m >= 2: the contour
//   is sampled as an open Catmull-Rom spline, 16 samples a segment, and
//   point k is spline sample i0 + trunc((k / m) (i1 - i0)) (clamped into
//   the samples) transformed as above, i0 and i1 from contourNearestSpan
//   at t; a single point is transformed directly.
// Every coordinate is then clamped into [kHeadContourMin, kHeadContourMax]
// and the y of the first and last point set to 0.
// requires: m >= 1, head.points set, S and R not 0.
void transformHeadContour(const PrmBlocks& prm, const HeadOutline& head, float* out);

// The whole text of FaceData.prm from the point blocks and the head contour.
// returns: kRecogOk with text filled; kRecogNoHeadContour (text untouched,
//   message on standard error) when there is no head contour, it has more
//   than kFaceDataPrmMaxContourPoints points, a block count is outside
//   0 .. kPrmBlockPoints, prm.scale or the contour range is 0, or a value the
//   file would carry is not finite.
int32_t formatFaceDataPrm(const PrmBlocks& prm, const HeadOutline& head, std::string* text);

// Writes FaceData.prm at path from the point blocks and the head contour,
// atomically (a temporary file beside it, renamed over an existing file, not
// flushed to the disk: a work file), so that a failed write leaves no
// partial file.
// returns: kRecogOk, with head.points and head.aux released and
//   cleared (their counts 0); kRecogNoHeadContour as formatFaceDataPrm;
//   kRecogWriteFailed when path is empty or the file cannot be
//   created or written. On failure the message goes to standard error,
//   nothing is released (the run stops, and its release operations free the
//   contour) and an existing file is left as it was.
int32_t writeFaceDataPrm(const PrmBlocks& prm, HeadOutline& head, const std::string& path);

} // namespace engine
