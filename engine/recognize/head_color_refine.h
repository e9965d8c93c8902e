#pragma once

#include "engine/recognize/head_contour.h"

#include <cstdint>

// Stage 3's colour-model refinement of the head contour, for pictures whose
// background is uniform: the colours of the jaw line, of the area between
// the eyes and of the head in two bands below the mouth are each set against
// the background's with a linear discriminant; the four projections are
// thresholded at the background's level and merged into a 128 x 128
// head-likelihood map, to which the seed masks and a line detector are
// added; every contour point then moves along a fixed outward direction to
// the strongest head/background transition on that map, weak points are
// interpolated from good neighbours and a side with too few good points is
// put back.
//
// The steps, in order, by the names the comments use: planes (the image's
// colour planes), upper background, jaw line, between the eyes and lower
// rows (the sample sets and their models), projection (each head model
// against the background, the maps merged), seeding, line response and log
// scale (the likelihood map), contour anchors, directions, direction search,
// side check and weak-point repair (the search), smoothing.
//
// The 128 grid covers the window of the 64 grid (head_contour_band.h): pixel
// (c, r) of a 128 map lies in cell (c / 2, r / 2) of the 64 masks. A point
// lands on it at (trunc(128 x), trunc(128 y)) clamped into 0..127; a 64 cell
// (c, r) is sampled at pixel (2c + 1, 2r + 1).
namespace engine {

constexpr int32_t kRefineSide = kStage2Side;
constexpr int32_t kRefinePixels = kRefineSide * kRefineSide;
constexpr int32_t kColorSampleCapacity = kHeadGridPixels;

// The colour models: 0 the jaw line, 1 between the eyes, 2 the head from
// half the mouth's height to the mouth, 3 the head below that.
constexpr int32_t kHeadColorModels = 4;
constexpr float kHeadModelMix[kHeadColorModels] = {0.5f, 0.5f, 0.15f, 0.05f};

// Between the eyes: the between-the-eyes samples restart the engine's random sequence
// here, so the same picture always gives the same samples.
constexpr uint32_t kBetweenEyesSeed = 55;
constexpr int32_t kBetweenEyesSamples = 512;

// Direction search, side check and weak-point repair: a point whose best score is above this is good, below
// kWeakScore weak; a side with fewer than kGoodSideShare good points is put
// back.
constexpr float kGoodScore = 0.6f;
constexpr float kWeakScore = 0.3f;
constexpr double kGoodSideShare = 0.3;

// The red, green and blue planes of the stage-2 image.
struct ColorPlanes {
    uint8_t red[kRefinePixels];
    uint8_t green[kRefinePixels];
    uint8_t blue[kRefinePixels];
};

// A colour sample set: three parallel channels.
struct ColorSamples {
    uint8_t c0[kColorSampleCapacity];
    uint8_t c1[kColorSampleCapacity];
    uint8_t c2[kColorSampleCapacity];
    int32_t count;
};

// Mean and scatter of a sample set (color_stats.h).
struct ColorModel {
    float mean[3];
    float scatter[9];
};

// Contour indices of the contour anchors (see findContourAnchors).
struct ContourAnchors {
    int32_t k1;
    int32_t k2;
    int32_t k3;
    int32_t k4;
};

// Outcome of the direction search: points counted on each side and those
// that scored above kGoodScore.
struct SideScores {
    int32_t countLeft;
    int32_t goodLeft;
    int32_t countRight;
    int32_t goodRight;
};

// Planes: the planes of a kRefineSide squared packed image (red in the low
// byte).
void splitColorPlanes(const uint32_t* image, ColorPlanes* planes);

// Appends the colour of 128-grid pixel (c, r) to a sample set.
void addColorSample(const ColorPlanes& planes, int32_t c, int32_t r, ColorSamples* samples);

// Upper background: the background above the face: rows 63 down to 33, columns 0..20
// and 42..63 where headMask is 0, stopping after the first row that brings
// the count to 256 or more.
void sampleUpperBackground(const ColorPlanes& planes, const uint8_t* headMask, ColorSamples* samples);

// Jaw line: 224 points of the curve through J9, J10, J11, J0 .. J4 (32 per
// segment).
void sampleJawLine(const ColorPlanes& planes, const float jaw[kJawPointCount][2], ColorSamples* samples);

// Between the eyes: 512 points around the inner eye corners' midpoint, x within
// +-0.1 and y within +-0.2 (randSigned, x first), after seeding the
// engine's sequence with kBetweenEyesSeed.
void sampleBetweenEyes(
    const ColorPlanes& planes, const float eye0Inner[2], const float eye1Inner[2], ColorSamples* samples);

// Lower rows: the cells of rows mouthRow / 2 .. mouthRow where headMask is 0
// (background) and 255 (headLow), and of rows 0 .. max(mouthRow / 2, 0)
// where it is 255 (headBottom); rows outside the grid are left out.
void sampleLowerRows(const ColorPlanes& planes, const uint8_t* headMask, int32_t mouthRow, ColorSamples* background,
    ColorSamples* headLow, ColorSamples* headBottom);

// Lower rows: the model of a sample set.
ColorModel colorModel(const ColorSamples& samples);

// Projection: map := the projection of the whole image on axis, stretched so
// that everything at or below the background's level (mix of its largest
// and mean projection) is 0.
void projectHeadModel(
    const ColorPlanes& planes, const float axis[3], float mix, const ColorSamples& background, uint8_t* map);

// Projection: rows 2 mouthRow .. 127 of the two lower-head maps are cleared,
// then the maps merge downward by byte maxima: maps[0] ends as the
// likelihood map.
void mergeHeadModels(int32_t mouthRow, uint8_t (*maps)[kRefinePixels]);

// Seeding: on the likelihood map, side seeds := 0, lower seeds := 128, and
// the jaw region := 255 in rows and columns 4..123.
void applyHeadSeeds(const HeadContourMasks& masks, uint8_t* likelihood);

// Line response: thin dark lines of the likelihood map (its 2 x 2 means, where
// both sides rise across a valley within 7 cells) are added to it, at most
// 255. scratch holds 2 kHeadGridPixels bytes.
void addLineResponse(uint8_t* likelihood, uint8_t* scratch);

// Log scale: values below 64 (rows above the mouth row of the 128 grid) or
// below 32 (the others) := 0, then every value v := min(255, trunc(32
// ln(v + 1))).
void logScaleLikelihood(int32_t mouthRow128, uint8_t* likelihood);

// Contour anchors: k1 = the first point of the first half at or above eyeMouthY
// (half when none), k2 = the first from the end down to half at or above it
// (half - 1 when none); k3 and k4 the same at mouthY.
ContourAnchors findContourAnchors(int32_t n, const float* P, float eyeMouthY, float mouthY);

// Directions: the fixed search direction of every point: up and out at the
// sides (the first 6 below k3 blending into steeper ones by k3 - 3, and
// back after k4 + 2), fanning from 0.9 pi at k1 to 0.1 pi at k2 over the
// crown (a single crown point points straight up). directions holds 2 n.
void searchDirections(int32_t n, const ContourAnchors& anchors, float* directions);

// Direction search: each point in turn moves to the first offset of its best score
// along its direction (from -0.15 beside the crown, -0.025 on it, by 0.002
// while <= 0.25), the score being sideContrastRatio on the likelihood map
// where the position lies on the band mask and 0 elsewhere; scores[i] :=
// the best score.
SideScores searchAlongDirections(int32_t n, float* P, const float* directions, const ContourAnchors& anchors,
    const uint8_t* band, const uint8_t* likelihood, float* scores);

// Side check and weak-point repair: a side whose share of good points is below
// kGoodSideShare is put back from backup; on a kept side every weak point
// between two good ones (searched within the side's bounds) is placed on
// the line between them.
void repairContourSides(int32_t n, float* P, const float* backup, const float* scores, const ContourAnchors& anchors,
    const SideScores& sides);

// The whole refinement on the contour P (n points) from fitHeadContour, with its
// masks and stage 2's points and image: head.points
// (count head.count) and head.aux (count head.auxCount)
// := new copies of the refined contour smoothed to 2 n - 1 points, the
// previous arrays released. P is moved.
// requires: n >= kHeadContourMinPoints, stage2.image set.
// returns: true; false, with nothing stored, when the background or the
//   upper background has no cell left to sample (the caller then keeps the
//   contour of fitHeadContour).
bool refineHeadContour(
    const Stage2Values& stage2, HeadOutline& head, const HeadContourMasks& masks, int32_t n, float* P);

} // namespace engine
