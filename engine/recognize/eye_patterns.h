#pragma once

#include "engine/recognize/eye_fit_record.h"
#include "engine/recognize/neural_net.h"

#include <algorithm>
#include <cstdint>
#include <numbers>

// Sampling patterns of the eye fitting and the evaluation of the EyeOrg nets
// on them.
//
// Every search of the eye fitting scores candidate positions with one or
// more of the 22 EyeOrg nets, each fed with gray samples of the eye patch at
// a fixed pattern of positions around the candidate. Positions are patch
// pixels (patch units times kEyePatchUnit); a candidate shifts the whole
// pattern by one offset. Sampling and evaluation allocate nothing: patterns
// are built into caller-owned tables (EyeFitScratch) once per stage.
//
// Patch coordinates: x runs along the eye line toward the other eye, y across
// it, larger y higher in the face; (0.5, 0.5) is the eye point.
namespace engine {

constexpr int32_t kEyePatchPixels = kEyePatchSide * kEyePatchSide;
// Patch pixels per patch unit.
constexpr float kEyePatchUnit = 128.0f;

// Eye-shape rings (net 0): row j is the eye shape scaled about its lid
// centre by kEyeShapeRingFirstScale + j kEyeShapeRingScaleStep, with 8 j + 8
// samples on the closed curve through the six scaled points.
constexpr int32_t kEyeShapeRingRows = 20;
constexpr float kEyeShapeRingFirstScale = 0.05f;
constexpr float kEyeShapeRingScaleStep = 1.95f / 19.0f;
constexpr int32_t eyeShapeRingCount(int32_t row)
{
    return 8 * row + 8;
}
constexpr int32_t kEyeShapeRingInputs = 1680;

// Point rings (nets 1 to 18): row j is a circle of radius (j + 1) / 512
// patch units with trunc(pi (j + 1) + 0.5) samples, stretched along and
// across an axis.
constexpr int32_t kPointRingRows = 20;
constexpr float kPointRingRadiusStep = 1.0f / 512.0f;
constexpr int32_t pointRingCount(int32_t row)
{
    return static_cast<int32_t>(std::numbers::pi * (row + 1) + 0.5);
}
constexpr int32_t kPointRingInputs = 660;

// Fans (nets 19 and 20): from the lid centre toward an outline end at
// distance R, row j at radius R (kFanFirstRadius + j kFanRadiusStep) with
// trunc(48 j / 23 + 0.5) + 16 samples spread over kFanHalfAngle either side.
constexpr int32_t kFanRows = 24;
constexpr float kFanFirstRadius = 0.25f;
constexpr float kFanRadiusStep = 1.25f / 23.0f;
constexpr float kFanHalfAngle = 0.2f * std::numbers::pi_v<float>;
constexpr int32_t fanRowCount(int32_t row)
{
    return static_cast<int32_t>(static_cast<float>(row) * (48.0f / 23.0f) + 0.5f) + 16;
}
constexpr int32_t kFanInputs = 960;

// Upper-side rings (net 21): row r is the outline with its points 0 to 5
// scaled about the lid centre by kUpperSideFirstScale + r
// kUpperSideScaleStep, with trunc(40 r / 31 + 0.5) + 24 samples on the
// curve's segments 0-1 to 4-5.
constexpr int32_t kUpperSideRows = 32;
constexpr float kUpperSideFirstScale = 0.25f;
constexpr float kUpperSideScaleStep = 1.5f / 31.0f;
constexpr int32_t upperSideRowCount(int32_t row)
{
    return static_cast<int32_t>(static_cast<float>(row) * (40.0f / 31.0f) + 0.5f) + 24;
}
constexpr int32_t kUpperSideInputs = 1408;

// The EyeOrg nets the fitting runs (eyeOrgNets[k]); nets 1 and 6 are loaded
// with the others but never run.
constexpr int32_t kEyeShapeNet = 0;
constexpr int32_t kInnerCornerNets[2] = {2, 3};
constexpr int32_t kOuterCornerNets[2] = {4, 5};
// Three nets for each lid point, in the order 1, 2, 4, 5 of the eye shape.
constexpr int32_t kLidPointNets[4][3] = {{7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {16, 17, 18}};
constexpr int32_t kInnerEndNet = 19;
constexpr int32_t kOuterEndNet = 20;
constexpr int32_t kUpperSideNet = 21;

// Input count of eyeOrgNets[k]: 1680 for net 0, 660 for nets 1 to 18, 960
// for nets 19 and 20, 1408 for net 21; 0 for any other k. The nets are
// built with these inputs, 4 hidden units and one output.
int32_t eyeOrgNetInputCount(int32_t k);

// True for the EyeOrg nets the fitting evaluates (all but nets 1 and 6).
bool eyeOrgNetRuns(int32_t k);

// Most point-ring patterns one search evaluates together.
constexpr int32_t kPointRingPatterns = 3;

// The work image with two more columns and two more rows repeating its last
// column and row, stored as cells: the word of cell (x, y) holds the pixels
// (x, y), (x + 1, y), (x, y + 1) and (x + 1, y + 1) of the padded image as its
// bytes from the lowest up (a neighbour past the padding repeats the last
// one). A sample's four neighbours are then one read without clamping, and
// give what the clamped reads of the work image give.
constexpr int32_t kEyePaddedSide = kEyePatchSide + 2;
constexpr int32_t kEyePaddedCells = kEyePaddedSide * kEyePaddedSide;

// Working memory of one eye fitting: the stretched copy of the patch that
// every sample reads and its padded copy, the pattern tables and the
// containment mask. About 600 KB; the fitting keeps one in its record
// (EyeFitRecord::scratch), tests make their own.
// The most stretch factors a shape-ring search tries.
constexpr int32_t kMaxShapeFactors = 56;

// The most inputs of one search's nets together.
constexpr int32_t kColumnInputs = std::max({kUpperSideInputs, kPointRingPatterns* kPointRingInputs, kFanInputs});

struct EyeFitScratch {
    uint8_t work[kEyePatchPixels];
    uint32_t padded[kEyePaddedCells];
    float shapeRings[kEyeShapeRingInputs][2]; // offsets of net 0's rings in the ring frame
    // A shape-ring search's inputs at its second offset of a pair, one row
    // for every factor, while those of the first are scored.
    float nextShapeInputs[kMaxShapeFactors][kEyeShapeRingInputs];
    float pointRings[kPointRingPatterns][kPointRingInputs][2];
    float fan[kFanInputs][2];
    // A group of candidates' samples for every net of a search, input by
    // input (forwardNetColumns).
    float columns[kColumnInputs * kNetColumns];
    uint8_t mask[kEyePatchPixels];
};

// Gray value of the work image at patch pixel (x, y), in 0..1:
// sampleGrayQ4 at (trunc(16 x), trunc(16 y)) with negative positions taken
// as 0 (positions past the last column or row read it), divided by 255.
float sampleEyeWork(const uint8_t* work, float x, float y);

// Writes the samples at positions[i] + (dx, dy), i < count, as inputs
// 0..count-1 of net, runs it and returns output 0.
// requires: net has at least count inputs and one output.
float scoreEyePattern(
    NeuralNet* net, const uint8_t* work, const float (*positions)[2], int32_t count, float dx, float dy);

// padded := the cells of the work image padded to kEyePaddedSide (see above).
void padEyeWorkImage(const uint8_t* work, uint32_t* padded);

// scoreEyePattern on a work image padded by padEyeWorkImage: the same inputs
// and output. The fitting's searches pad once and score many candidates.
float scorePaddedPattern(
    NeuralNet* net, const uint32_t* padded, const float (*positions)[2], int32_t count, float dx, float dy);

// The inputs scorePaddedPattern gives the net, written to inputs[0..count-1].
void samplePaddedPattern(
    const uint32_t* padded, const float (*positions)[2], int32_t count, float dx, float dy, float* inputs);

// samplePaddedPattern for kNetColumns shifts, stored input by input for
// forwardNetColumns: the sample at positions[i] + (shifts[0][c],
// shifts[1][c]) goes to columns[i * kNetColumns + c], i < count.
void samplePaddedPatternColumns(const uint32_t* padded, const float (*positions)[2], int32_t count,
    const float (*shifts)[kNetColumns], float* columns);

// samplePaddedPatternColumns for the shifts (dx + c, dy), c < kNetColumns:
// consecutive pixels along one row, whose cells lie side by side.
void samplePaddedPatternRowColumns(
    const uint32_t* padded, const float (*positions)[2], int32_t count, float dx, float dy, float* columns);

// The eye-shape rings of six eye points: frame := (c, s, -s, c, 128 cx,
// 128 cy) with (c, s) the unit corner line from point 3 to point 0 ((1, 0)
// when the corners coincide) and (cx, cy) the lid centre; offsets receive
// the kEyeShapeRingInputs ring samples, row by row, as (u, v) pixels along
// and across the corner line from the lid centre.
void buildEyeShapeRings(const float points[12], float frame[6], float (*offsets)[2]);

// Net 0 on the rings of `offsets` placed by frame, stretched by ga along the
// corner line and gc across it: the sample of (u, v) lies at
// (c ga u - s gc v + tx, s ga u + c gc v + ty).
float scoreEyeShapeRings(
    NeuralNet* net, const uint8_t* work, const float frame[6], const float (*offsets)[2], float ga, float gc);

// scoreEyeShapeRings on a padded work image.
float scorePaddedShapeRings(
    NeuralNet* net, const uint32_t* padded, const float frame[6], const float (*offsets)[2], float ga, float gc);

// The inputs scorePaddedShapeRings gives net 0, written to
// inputs[0..kEyeShapeRingInputs-1].
void samplePaddedShapeRings(
    const uint32_t* padded, const float frame[6], const float (*offsets)[2], float ga, float gc, float* inputs);

// padded := the cells of the work image transposed (rows for columns),
// padded as padEyeWorkImage pads. A sample at (x, y) of the work image is
// the same, to the bit, as the sample at (y, x) of this one.
void padTransposedEyeWorkImage(const uint8_t* work, uint32_t* padded);

// Two candidates of a shape-ring search one pixel apart: the inputs of
// samplePaddedShapeRings into inputs, and with the frame's translation
// along `axis` (0 for x, 1 for y) replaced by nextTranslation into
// nextInputs. padded is the padded work image for axis 0 and the padded
// transposed one (padTransposedEyeWorkImage) for axis 1.
void samplePaddedShapeRingsPair(const uint32_t* padded, const float frame[6], const float (*offsets)[2], float ga,
    float gc, int32_t axis, float nextTranslation, float* inputs, float* nextInputs);

// The point rings around p (patch units) with the unit axis u, stretched by
// `along` along u and `across` across it, into kPointRingInputs positions.
void buildPointRings(const float p[2], const float u[2], float along, float across, float (*positions)[2]);

// The fan from the lid centre `centre` toward `end` into kFanInputs
// positions, row by row from the inside out, each row by increasing angle.
// A fan toward its own centre collapses onto the centre.
void buildFan(const float centre[2], const float end[2], float (*positions)[2]);

// The upper-side rings of a twelve-point outline about the lid centre into
// kUpperSideInputs positions: rows 0 to 31, segments 0 to 4 of the closed
// curve through the outline (points 0 to 5 scaled, 6 to 11 as they are).
void buildUpperSideRings(const float outline[24], const float centre[2], float (*positions)[2]);

// The samples at the upper-side rings of kNetColumns outlines about one
// centre, stored input by input for forwardNetColumns: outlines[i][c] is
// value i of outline c, and sample k of outline c (samplePaddedPattern at
// no shift on buildUpperSideRings's position k) goes to
// columns[k * kNetColumns + c].
void sampleUpperSideColumns(
    const uint32_t* padded, const float (*outlines)[kNetColumns], const float centre[2], float* columns);

} // namespace engine
