#pragma once

#include "engine/detect/segmentation.h"
#include "engine/recognize/pattern_evaluator.h"
#include "engine/recognize/recognition_state.h"

#include <cstdint>

// Stage 3, first half of the head contour fitting (head_contour.h runs it):
// the mean head contour placed on the face and extended to the picture's
// bottom edge (P), an inner (A) and an outer (B) copy of it, and the 64 x 64
// masks built from them and from stage 2's points: the jaw region, the band
// trimap between A and B, and the background seeds beside and below the face.
//
// Coordinates are those of the stage-2 image (stage2.blocks): both axes run
// 0..1 over it and y grows upward, so row 0 of every grid is the bottom. A
// point lands on an s x s grid at column trunc(x s), row trunc(y s); pixel
// (c, r) of a 64 x 64 mask is element r 64 + c.
//
// Contours are arrays of N packed (x, y) floats. half = N / 2, the mirror of
// point i is point N - 1 - i, and centre[i] = (P[i] + P[N-1-i]) / 2 for
// i < half. All arithmetic is single precision.
namespace engine {

constexpr int32_t kHeadGridSide = 64;
constexpr int32_t kHeadGridPixels = kHeadGridSide * kHeadGridSide;
constexpr int32_t kHeadGridLast = kHeadGridSide - 1;
constexpr int32_t kHeadGridMiddle = kHeadGridSide / 2;
constexpr float kHeadGridScale = static_cast<float>(kHeadGridSide);
// The value of a set pixel in the binary masks.
constexpr uint8_t kHeadMaskSet = 255;

// Most points of the extended contour P: its smoothed form (2 N - 1 points)
// must fit FaceData.prm's 4096.
constexpr int32_t kHeadContourMaxPoints = 2048;
// The steps address points down to half - 24.
constexpr int32_t kHeadContourMinPoints = 48;

// The point blocks of stage2.blocks that stage 3 reads, and their points.
constexpr int32_t kHeadJawBlock = 0;   // J0..J11
constexpr int32_t kHeadEye0Block = 1;  // E0_0..E0_5 (eye 0: the larger x)
constexpr int32_t kHeadEye1Block = 2;  // E1_0..E1_5
constexpr int32_t kHeadMouthBlock = 3; // M0..M4
constexpr int32_t kHeadMouthMiddle = 2;
constexpr int32_t kHeadBlockCount = 4;
constexpr int32_t kHeadBlockPoints[kHeadBlockCount] = {kJawPointCount, kEyeShapePoints, kEyeShapePoints, 5};
// The eye points whose mean is an eye's centre (the four lid points).
constexpr int32_t kHeadEyeCentrePoints[4] = {1, 2, 4, 5};

// Point i of a packed contour, and the index of its mirror.
inline float* contourPoint(float* points, int32_t i)
{
    return points + 2 * i;
}
inline const float* contourPoint(const float* points, int32_t i)
{
    return points + 2 * i;
}
inline int32_t contourMirror(int32_t n, int32_t i)
{
    return n - 1 - i;
}

// Column or row of a normalised coordinate on the 64 grid: trunc(v 64),
// defined for any value (truncPixel).
int32_t headGridCoord(float v);

// Extension: the extension points end this high above the bottom edge and
// drift outward by this much per point.
constexpr float kExtensionEndY = 0.02f;
constexpr float kExtensionDriftX = 0.003f;

// Inner and outer contour: the factors k of the four deformers (below) that make the
// inner and the outer contour, and the inner temples' shift inward.
struct ContourDeformation {
    float middleY;
    float halfPairs;
    float halfY;
    float nearMiddle;
};
constexpr ContourDeformation kInnerDeformation = {-0.15f, -0.55f, -0.3f, -0.3f};
constexpr ContourDeformation kOuterDeformation = {0.45f, 0.25f, 0.35f, 1.1f};
constexpr float kInnerSideShift = 1.0f / 64.0f;

// The searches along the contour keep the first strictly best score; every
// score beats this.
constexpr float kHeadSearchStartScore = -100000.0f;

// Coarse and fine clamps of contour coordinates.
constexpr float kCoarseClampMin = 1.0f / 128.0f;
constexpr float kCoarseClampMax = 127.0f / 128.0f;
constexpr float kFineClampMin = 1.0f / 512.0f;
constexpr float kFineClampMax = 511.0f / 512.0f;

// Seeds: the colour step that marks a background edge beside the face
// (inclusive), and the start of the edge statistics.
constexpr int32_t kSideEdgeMinStep = 17;
constexpr int32_t kSideEdgeReachStart = -10;

// ---- Contour deformers: each works in place on N points and does nothing
// when N < 2. side 1 moves point i, side 0 its mirror.

// For i < half, j = half - i: g = 1 - 0.04 j (j <= 19) or 0.24 - 0.15
// sqrt(j - 19), at least 0; y := (y - yRef)(1 + k g) + yRef for point i and
// its mirror (the middle point of an odd N is not touched).
void scaleContourMiddleY(int32_t n, float* points, float k, float yRef);

// For i < half: g = 1 below half - 26, else 1 - 0.14 sqrt(i - half + 26.5);
// f = max(0, g) k; the point := centre[i] + (point - centre[i])(1 + f).
void scaleContourHalfAboutPairs(int32_t side, int32_t n, float* points, const float* centres, float k);

// For i < half: g falls from the lower end toward the crown in three
// pieces (see the definition); the point's y := 0.01 + (y - 0.01)(1 + k
// max(0, g)).
void scaleContourHalfY(int32_t side, int32_t n, float* points, float k);

// For half - 16 <= i <= half - 1 only: g = max(0, 1 + (i - half + 19) c),
// c = -0.07 when k >= 0 else -0.01; the point := centre[i] + (point -
// centre[i])(1 + g k).
void scaleContourNearMiddle(int32_t side, int32_t n, float* points, const float* centres, float k);

// Every coordinate into [1/128, 127/128].
void clampPointsCoarse(float* points, int32_t n);

// Every coordinate into [1/512, 511/512].
void clampPointsFine(int32_t n, float* points);

// ---- The steps.

// Jaw mask: mask := 255 outside the jaw region (the closed curve through the
// twelve jaw points, filled from column 32 at the height of J3 and J10,
// eroded once), 0 inside.
void drawJawOutsideMask(const float jaw[kJawPointCount][2], uint8_t* mask);

// Anchors: anchors := the centres of eye 0 and eye 1 (mean of their lid
// points) and the middle mouth point, in the order of head.anchorPoints
// (eye 0 x, eye 1 x, eye 0 y, eye 1 y, mouth x, mouth y).
void computeHeadAnchors(const float (*blocks)[kPrmBlockPoints][2], float anchors[6]);

// Placement: dst point i = (x e) u + (y h) v + o of mean contour point (x, y)
// with the frame (e, h, ux, uy, vx, vy, ox, oy) of head.frame.
void mapMeanContour(const float* src, int32_t n, const float frame[8], float* dst);

// Extension: how many points the contour gains at each end so that it reaches
// down to the bottom edge: trunc(m / (Ymid - m) (n / 2)) with m the lower
// of the two end heights and Ymid the height of point n / 2; 0 when m <= 0
// or Ymid <= m (a contour already at the edge, or one whose crown is no
// higher than its ends). At most (kHeadContourMaxPoints - n) / 2, so that a
// crown barely above the ends cannot ask for an unbounded contour.
// requires: 1 <= n <= kHeadContourMaxPoints.
int32_t contourExtensionCount(const float* mapped, int32_t n);

// Extension: P := `extra` points leading down from the first mapped point, the
// n mapped points, `extra` points leading down from the last; returns N =
// n + 2 extra. The outermost added points lie exactly at y = 0.02, the
// added points step evenly in y between there and their end point and
// drift outward by 0.003 in x per point.
// requires: P holds 2 (n + 2 extra) floats.
int32_t extendContourToBottom(const float* mapped, int32_t n, int32_t extra, float* P);

// Midpoints: the pair midpoints centre[i] for i < N / 2.
void contourCentres(int32_t n, const float* P, float* centres);

// Inner contour: the inner contour A from P: shrunk toward the pair midpoints,
// lowered at the crown, its temples straightened and pulled inward by a
// pixel of the 64 grid, clamped coarsely.
// requires: n >= kHeadContourMinPoints.
void makeInnerContour(int32_t n, const float* P, const float* centres, float* A);

// Outer contour: the outer contour B from P: widened and raised, its temples and
// crown flattened, clamped coarsely. Then the end points of A and B are put
// on the bottom edge (y = 0).
// requires: n >= kHeadContourMinPoints.
void makeOuterContour(int32_t n, const float* P, const float* centres, float* A, float* B);

// Band trimap: trimap := 128 on the band between the open curves through A and B
// (closed by lines between their end points), 255 inside A, 0 outside B.
void drawBandTrimap(int32_t n, const float* A, const float* B, uint8_t* trimap);

// Band outside the jaw: band := 255 where the trimap is 128 and jawOutside is 255, else 0.
void maskBandOutsideJaw(const uint8_t* trimap, const uint8_t* jawOutside, uint8_t* band);

// Colour grid: image (an RGB GridImage of kHeadGridSide squared) := red, green,
// blue of the stage-2 image (kStage2Side squared, red in the low byte) at
// pixel (2c, 2r).
void buildHeadColorImage(const uint32_t* stage2Image, GridImage* image);

// Seeds: the rows and columns of the seed search, in the 64 grid.
struct SideSeedRows {
    int32_t jawRow;   // the chin: rows of J6 and J7
    int32_t mouthRow; // M2
    int32_t startRow; // 2 jawRow - mouthRow (jawRow, then 0, when negative)
    int32_t eyeRow;   // the inner eye corners, at most 63
    int32_t leftCol;  // E1_0
    int32_t rightCol; // E0_0
};
SideSeedRows sideSeedRows(const float (*blocks)[kPrmBlockPoints][2]);

// The first background edge of each row, by column, -1 where a row has none.
struct SideEdges {
    int32_t left[kHeadGridSide];
    int32_t right[kHeadGridSide];
};

// Seed gradient: gradient := 0, then in rows startRow..eyeRow the largest
// channel step of the image toward the face's middle: columns 0..leftCol
// against their right neighbour, rightCol..63 against their left one.
void sideGradient(const GridImage* image, const SideSeedRows& rows, uint8_t* gradient);

// Side edges: per row of startRow..eyeRow, the first column from the left
// border up to leftCol (from the right border down to rightCol) whose
// gradient is at least kSideEdgeMinStep and that lies outside the jaw; -1
// where there is none. Other rows read -1.
void findSideEdges(const uint8_t* gradient, const uint8_t* jawOutside, const SideSeedRows& rows, SideEdges* edges);

// Edges below the mouth: below the mouth (rows startRow..mouthRow) an edge that lies
// less than half as far from column 32 as the widest edge of the rows
// mouthRow..eyeRow is moved out to that widest distance (a row without an
// edge counts as distance 0).
void evenSideEdges(const SideSeedRows& rows, SideEdges* edges);

// Side seeds: sideSeeds := 0; with an edge in every row of startRow..eyeRow
// the columns outside the left edges are seeds, otherwise columns 0..31 of
// rows mouthRow..eyeRow outside the dilated jaw mask; the right side alike.
// Seeds below the chin are then kept only in columns seeded all the way up
// to mouthRow - 3.
void drawSideSeeds(const SideSeedRows& rows, const SideEdges& edges, const uint8_t* dilatedJaw, uint8_t* sideSeeds);

// Lower seeds: lowerSeeds := seed columns below the face, column by column
// (left half by the left edges, right half by the right ones), eroded once.
void drawLowerSeeds(const SideSeedRows& rows, const SideEdges& edges, const uint8_t* sideSeeds, uint8_t* lowerSeeds);

// Seeds: the dilated jaw mask, the gradient and the edges in the caller's
// scratch (2 kHeadGridPixels bytes), then sideSeeds and lowerSeeds.
void findSeedMasks(const float (*blocks)[kPrmBlockPoints][2], const GridImage* image, const uint8_t* jawOutside,
    uint8_t* scratch, uint8_t* sideSeeds, uint8_t* lowerSeeds);

} // namespace engine
