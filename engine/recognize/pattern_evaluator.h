#pragma once

#include "engine/recognize/neural_net.h"
#include "engine/recognize/side_shapes.h"
#include "engine/recognize/stage2_values.h"

#include <cstdint>

// The pattern evaluator: the working record of stage 2's jaw fitting.
//
// The jaw line is a closed loop of kJawPointCount points around the lower
// face: 0 and 1 the top pair above the eyes, 2 to 5 down the right side of
// the picture (side 0), 6 and 7 the chin, 8 to 11 up the left side (side 1).
// Point k mirrors point (13 - k) mod 12.
//
// Jaws are held in two coordinate systems:
// - image points: crop-normalised (x, y), y upward; pixel (128 x, 128 y) of
//   the 128 x 128 evaluation picture;
// - template points: (s, t) in the frame of the anchor's mouth M and eye
//   midpoint E, with d = E - M: (s, t) is the image point M + t d +
//   s (d.y, -d.x). t = 0 at the mouth, 1 at the eye midpoint; +s points to
//   the right of an upright face.
//
// The jaw searches (jaw_search.h) score candidate jaws with the seven AgoOrg2
// nets on samples of the evaluation picture taken at the positions of the
// record's sample grids; a net fed from a grid gets input i x cols + j from
// position (i, j), sampled with sampleGrayF and divided by 255.
//
// Lifecycle (the stage-2 driver): new PartPatternEvaluator, link it to the
// recognition state (linkPatternEvaluator), initPatternEvaluator, set
// anchor, read the jaw template (readHeadTemplate), copy cropGray128 into
// evalImage, prepareEvaluatorImage, resetJawFromTemplate; then the searches;
// at the end fittedJawImage is the fitted jaw. releasePatternEvaluator, then
// delete. Everything lives in the record itself, so nothing here can fail
// for memory.
namespace engine {

struct GridCells;

constexpr int32_t kJawPointCount = 12;

// The evaluation picture is the 128 x 128 crop image.
constexpr int32_t kEvalSide = kCropSide128;
constexpr int32_t kEvalPixelCount = kEvalSide * kEvalSide;

// prepareEvaluatorImage shifts the picture so that the 32 x 32 window around
// the mouth has this mean.
constexpr int32_t kEvalMouthLevel = 90;
constexpr int32_t kEvalMouthWindowRadius = 16;

// Sample grids: the three chin grids, the jaw-side strip, the half-face
// window of the side classifier, and the square grid of the seventh net
// (which no step evaluates; only its input count is used).
constexpr int32_t kChinGridCount = 3;
constexpr int32_t kChinGridRows = 24;
constexpr int32_t kChinGridCols = 48;
constexpr int32_t kStripGridRows = 32;
constexpr int32_t kStripGridCols = 48;
constexpr int32_t kHalfFaceGridRows = 48;
constexpr int32_t kHalfFaceGridCols = 40;
constexpr int32_t kSquareGridSide = 32;
constexpr int32_t kGridMaxSamples = kHalfFaceGridRows * kHalfFaceGridCols;

// Chin grids A, B, C and their spans (a along the face axis, b across), in
// chin widths.
constexpr int32_t kChinGridA = 0;
constexpr int32_t kChinGridB = 1;
constexpr int32_t kChinGridC = 2;
constexpr float kChinGridSpans[kChinGridCount][2] = {{2.0f, 3.0f}, {1.6f, 3.6f}, {2.4f, 2.4f}};

// The half-face window: rows 32 .. 79 of the picture; columns 24 .. 63 for
// the left half, 104 down to 65 (mirrored) for the right half.
constexpr int32_t kHalfFaceTopRow = 32;
constexpr int32_t kHalfFaceLeftColumn = 24;
constexpr int32_t kHalfFaceRightColumn = 104;

// Jaw sides.
constexpr int32_t kJawSideRight = 0;
constexpr int32_t kJawSideLeft = 1;

// The chin prior "ago_map.bmp": 32 x 32, read through its green channel.
constexpr int32_t kChinPriorSide = 32;
constexpr int32_t kChinPriorPixels = kChinPriorSide * kChinPriorSide;

// Bitmap files of the jaw data: a 54-byte header, then 3 bytes a pixel
// (blue, green, red) in file order, rows without padding.
constexpr int32_t kBmpHeaderBytes = 54;

// Sample positions of one grid: (x, y) of sample (i, j) at i x cols + j, in
// evaluation-picture pixels.
struct PatternGrid {
    int32_t rows;
    int32_t cols;
    float positions[kGridMaxSamples][2];
};

// A chin grid: offsets from the chin midpoint, built once per search, and
// the absolute positions of the candidate placeChinGrid placed last (the
// chin searches sample the offsets moved to each candidate's centre and
// leave them).
struct ChinGridPair {
    PatternGrid offsets;
    PatternGrid positions;
};

struct PartPatternEvaluator {
    // x min, x max, y min, y max of the work image inside the crop window,
    // crop-normalised.
    float pictureBounds[4];
    // Input counts of the nets: chin nets 0-2, side nets 4-5, side
    // classifier 3, seventh net 6.
    int32_t chinGridInputs;
    int32_t stripGridInputs;
    int32_t halfFaceGridInputs;
    int32_t squareGridInputs;
    uint8_t evalImage[kEvalPixelCount];
    // Eye A x, y, eye B x, y, mouth x, y, crop-normalised.
    float anchor[6];
    // Rows of the two side-shape tables the side search compares with.
    int32_t refShapeCount;
    const float (*leftShapesRef)[kSideShapeValues];
    const float (*rightShapesRef)[kSideShapeValues];
    // Into the recognition state's faceFrame: unit eye axis and eye distance,
    // unit mouth-to-eye-midpoint axis and its length, the mouth point.
    const float* eyeAxisRef;
    const float* mouthAxisRef;
    const float* frameOriginRef;
    // The anchor's frame: unit vector from the mouth to the eye midpoint,
    // (axisU.y, -axisU.x), and the mouth-to-eye-midpoint distance.
    float axisU[2];
    float axisV[2];
    float frameLength;
    float fittedJawImage[kJawPointCount][2]; // image points
    float jawTemplate[kJawPointCount][2];    // template points
    float fittedJaw[kJawPointCount][2];      // template points; always the same jaw as fittedJawImage
    float candidateJaw[kJawPointCount][2];   // the candidate a search tried last
    bool edgeTermMet;
    bool useEdgeTerm;
    ChinGridPair chinGrids[kChinGridCount];
    PatternGrid stripGrid;
    PatternGrid halfFaceGrid;
};

// Sets the grid sizes and the input counts and clears the picture, the
// grids, the jaws and the search flags. The links, the anchor and
// pictureBounds are left as they are (the driver may set them first).
// returns: kRecogOk.
int32_t initPatternEvaluator(PartPatternEvaluator* ev);

// Puts the grid sizes and input counts back to 0: the evaluator is then
// unusable until initPatternEvaluator runs again.
void releasePatternEvaluator(PartPatternEvaluator* ev);

// Points the evaluator at the side-shape lists (both tables, right for side
// 0, left for side 1) and the face frame (FaceLocation::frame), copies
// pictureBounds, and sets refShapeCount to sides.listCount when sides.ready,
// else 0 (the side search then finds no passing shape). The lists and the
// frame must outlive the evaluator's searches.
void linkPatternEvaluator(
    PartPatternEvaluator* ev, const SideShapeLists& sides, const float faceFrame[8], const float pictureBounds[4]);

// Shifts every pixel of a w x h gray image by level - mean, where mean is
// the float mean of the window of rows cy - r .. cy + r - 1 and columns
// cx - r .. cx + r - 1 clipped to the image; results below 0 become 0, above
// 255 become 255, others are truncated. A window without a pixel inside the
// image leaves the image unchanged.
void shiftWindowMean(uint8_t* image, int32_t level, int32_t cx, int32_t cy, int32_t r, int32_t w, int32_t h);

// Brings the window around the anchor's mouth in evalImage to mean
// kEvalMouthLevel and stores axisU, axisV and frameLength.
// returns: kRecogOk; kRecogDegeneratePoints, with a message on standard
//   error and nothing changed, when an anchor value is not finite or the
//   mouth lies closer than kMinPointSeparation to the eye midpoint.
int32_t prepareEvaluatorImage(PartPatternEvaluator* ev);

// fittedJaw := jawTemplate; fittedJawImage := its image points.
void resetJawFromTemplate(PartPatternEvaluator* ev);

// Template points to image points in the frame of `anchor` (eye A, eye B,
// mouth). in and out may not overlap.
void templateToImage(const float anchor[6], const float in[kJawPointCount][2], float out[kJawPointCount][2]);

// The same mapping from the stored axisU and frameLength (after
// prepareEvaluatorImage): x = M.x + (axisU.x L) t + (axisU.y L) s,
// y = M.y + (axisU.y L) t - (axisU.x L) s.
void templateToImageByFrame(
    const PartPatternEvaluator* ev, const float in[kJawPointCount][2], float out[kJawPointCount][2]);

// The inverse of templateToImage: s is the signed distance from the
// mouth-to-eye line, t the signed distance of the foot of the perpendicular
// from the mouth along that line, both over the line's length.
// requires: the anchor's mouth differs from its eye midpoint.
void imageToTemplate(const float anchor[6], const float in[kJawPointCount][2], float out[kJawPointCount][2]);

// n image points (packed pairs) into the face frame: x along eyeAxis over
// eyeAxis[2], y along mouthAxis over mouthAxis[2], both from origin. Each
// axis is a unit vector followed by its length.
void imageToFaceFrame(
    int32_t n, const float* in, float* out, const float eyeAxis[3], const float mouthAxis[3], const float origin[2]);

// Offsets of chin grid `grid` (kChinGridA .. kChinGridC) for the jaw P
// (image points): with D = |P6 - P7|, offset (i, j) = (W, H) times
// a D axisU (i / rows - 0.5) + b D axisV (j / cols - 0.5). Rows run up the
// face axis, columns across it; all three grids take the rows and columns
// of the first.
void buildChinGrid(
    PartPatternEvaluator* ev, int32_t grid, float a, float b, const float P[kJawPointCount][2], int32_t W, int32_t H);

// The point the chin grids' offsets are moved to: (W, H) times the chin
// midpoint (P6 + P7) / 2.
void chinGridCentre(const float P[kJawPointCount][2], int32_t W, int32_t H, float centre[2]);

// Positions of chin grid `grid`: its offsets moved to chinGridCentre.
void placeChinGrid(PartPatternEvaluator* ev, int32_t grid, const float P[kJawPointCount][2], int32_t W, int32_t H);

inline void buildChinGridA(
    PartPatternEvaluator* ev, float a, float b, const float P[kJawPointCount][2], int32_t W, int32_t H)
{
    buildChinGrid(ev, kChinGridA, a, b, P, W, H);
}
inline void buildChinGridB(
    PartPatternEvaluator* ev, float a, float b, const float P[kJawPointCount][2], int32_t W, int32_t H)
{
    buildChinGrid(ev, kChinGridB, a, b, P, W, H);
}
inline void buildChinGridC(
    PartPatternEvaluator* ev, float a, float b, const float P[kJawPointCount][2], int32_t W, int32_t H)
{
    buildChinGrid(ev, kChinGridC, a, b, P, W, H);
}
inline void placeChinGridA(PartPatternEvaluator* ev, const float P[kJawPointCount][2], int32_t W, int32_t H)
{
    placeChinGrid(ev, kChinGridA, P, W, H);
}
inline void placeChinGridB(PartPatternEvaluator* ev, const float P[kJawPointCount][2], int32_t W, int32_t H)
{
    placeChinGrid(ev, kChinGridB, P, W, H);
}
inline void placeChinGridC(PartPatternEvaluator* ev, const float P[kJawPointCount][2], int32_t W, int32_t H)
{
    placeChinGrid(ev, kChinGridC, P, W, H);
}

// Fills stripGrid along one jaw side of the template jaw T: row i follows
// the side moved outward by a + i (b - a) / (rows - 1) template units (s + it
// on side 0, s - it on side 1), mapped by templateToImageByFrame; columns
// 0 .. 23 sample the Hermite segment 3 -> 4 (side 1: 10 -> 9) and 24 .. 47
// the segment 4 -> 5 (9 -> 8), at tau = (j + 0.5) / 24, with Catmull-Rom
// tangents. Positions are (W x, H y).
void fillJawStripGrid(
    PartPatternEvaluator* ev, int32_t side, float a, float b, const float T[kJawPointCount][2], int32_t W, int32_t H);

// halfFaceGrid over one half of the picture: position (i, j) =
// (24 + j, 32 + i) for the left half, (104 - j, 32 + i) for the right half
// (mirrored, so column 0 is always the outer edge).
void fillHalfFaceGrid(PartPatternEvaluator* ev, bool left);

// The side classifier (AgoOrg2 net 3) on the right half, then the left half:
// out[0] for side 0, out[1] for side 1. Returns out[1].
// requires: the net initialised with halfFaceGridInputs inputs.
float evalSideClassifier(PartPatternEvaluator* ev, NeuralNet* net, float out[2]);

// Output 0 of the net fed with the evaluation picture at the grid's
// positions.
float evalNetOnGrid(PartPatternEvaluator* ev, NeuralNet* net, const PatternGrid& grid);

// The inputs evalNetOnGrid gives the net, written to `inputs` (as many
// floats as the net has inputs); cells are those of the evaluation picture.
void sampleEvalGrid(const GridCells& cells, const NeuralNet* net, const PatternGrid& grid, float* inputs);

// sampleEvalGrid on the grid's positions moved by shift: on a chin grid's
// offsets and its chinGridCentre, the inputs of the placed grid, without
// writing its positions.
void sampleMovedEvalGrid(
    const GridCells& cells, const NeuralNet* net, const PatternGrid& grid, const float shift[2], float* inputs);

// Reads the green channel of a 24-bit bitmap file (kBmpHeaderBytes header;
// width at bytes 18-19 and height at 22-23, little-endian) into out: width
// bytes a row, rows in file order. size receives width and height.
// returns: kBitmapRead; kBitmapMissing when the file cannot be opened
//   (prints "<path> no such file" on standard output); kBitmapShort when it
//   is not a 24-bit bitmap or ends before its pixels; kBitmapTooLarge when
//   width x height exceeds capacity (both with a message on standard
//   error). out is only written when the result is kBitmapRead.
int32_t readBmpGreenChannel(const char* path, uint8_t* out, int32_t capacity, int32_t size[2]);

// Reads the chin prior (kChinPriorSide x kChinPriorSide, green channel).
// returns: kRecogOk; kRecogDataUnreadable, with the file named on standard
//   error and prior untouched, when the file is missing, damaged or of
//   another size.
int32_t readChinPrior(const char* path, uint8_t prior[kChinPriorPixels]);

// Reads a jaw template text: 24 rows of three numbers (C locale); the second
// number of row i is value i of the 12 (s, t) pairs. The other two columns
// are read and not used.
// returns: kRecogOk; kRecogDataUnreadable, with a message on standard error
//   ("no such file: <path>", or "read error headtemplate.txt" and the
//   fault), when the file is missing, holds fewer than 72 numbers, or a
//   value that is not a finite number. The rows present (those whose second
//   number was read before the text ended or a value failed) are then
//   stored and the others left as they were; a missing file changes
//   nothing. The stage fails on this result either way.
int32_t readJawTemplate(const char* path, float jaw[kJawPointCount][2]);

// readJawTemplate(headTemplatePath, ev->jawTemplate).
int32_t readHeadTemplate(PartPatternEvaluator* ev);

// Truncation toward zero of a pixel coordinate that may be far outside any
// image (or not a number, which gives the lower limit): the value is first
// held inside +-2^24, so the conversion is always defined.
int32_t truncPixel(float v);

} // namespace engine
