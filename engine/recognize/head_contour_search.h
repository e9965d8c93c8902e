#pragma once

#include "engine/detect/segmentation.h"
#include "engine/detect/trimap.h"
#include "engine/recognize/head_contour_band.h"

#include <cstdint>
#include <memory>

// Stage 3, second half of the head contour fitting (head_contour.h runs it):
// the 64 x 64 colour image is segmented, its segments are classified by the
// band trimap and then decided by neighbour votes, a ring-shaped prior
// around the face, colour histograms of the hair band and the segments of
// the crown. The result is a soft head map (0 background, 255 head, values
// between where unsure), from which the head mask is made; the colour spread
// of the background segments tells whether the background is uniform. The
// extended mean contour P is then moved along its normals to where the soft
// map changes from head to background and smoothed to 2 N - 1 points.
//
// Grids, coordinates and contour notation are those of head_contour_band.h.
namespace engine {

// Segmentation settings.
constexpr float kHeadSegmentSmoothing = 0.1f;
constexpr float kHeadSegmentThreshold = 35.0f;
constexpr int32_t kHeadSegmentMinSize = 2;

// Background spread: a background whose regions' mean colours vary by at most this
// much (the sum of the three channel variances) counts as uniform.
constexpr float kUniformBackgroundVariance = 1000.0f;

// Normal search: the search along each normal, and the neighbours that share a
// point's move.
constexpr float kNormalSearchFrom = -0.03f;
constexpr float kNormalSearchTo = 0.2f;
constexpr float kNormalSearchStep = 0.0005f;
constexpr int32_t kNormalNeighbourReach = 5;
// Room for the offsets along a normal.
constexpr int32_t kNormalSearchRoom = 512;

// Smoothing and the stage-3 driver: samples per segment of the smoothed
// contour, which has 2 N - 1 points.
constexpr int32_t kHeadContourSmoothSteps = 2;

// pushContourOutOfJaw's jaw mask.
constexpr int32_t kJawPushSide = 256;

// What the segmentation leaves for the later steps. X1 (the
// component map) and X2 (the region map) are the caller's; the rest is
// allocated by segmentHeadImage and released by releaseHeadSegments.
struct HeadSegments {
    GridImage* means;      // the mean-colour image
    GridImage* classified; // classifySegmentsBySeeds' image
    SegmentForest* forest;
    SegmentRegion** regions;
    int32_t regionCount;
    int32_t* componentMap; // X1, kHeadGridPixels
    int32_t* regionMap;    // X2, kHeadGridPixels
};

// The contrast across a boundary at p in the unit direction d (pointing out
// of the head) on a width x height byte image: with s_l = 0.02 - 0.005 l
// and u_m = 0.00625 m (l, m = 0..7) and base_lm = p + s_l (d.y, -d.x), the
// sum of the 64 samples at base_lm - u_m d over (the sum of the 64 at
// base_lm + u_m d, plus 8192). A sample at (x, y) reads column trunc(x
// width), row trunc(y height), clamped into the image.
float sideContrastRatio(const uint8_t* image, int32_t width, int32_t height, const float p[2], const float d[2]);

// Moves contour points out of the jaw region sideways: on a 256 x 256 mask
// of the jaw (its closed curve filled from between J3 and J10, dilated
// once), each of the first 3 n / 8 points steps left and each point from
// 5 n / 8 on steps right, from its own pixel, while it is inside the mask
// and the picture; a point that moved takes x = (final column) / 256, so a
// point whose row is jaw up to the border ends at -1/256 or 1.0.
void pushContourOutOfJaw(const float jaw[kJawPointCount][2], int32_t n, float* points);

// Segmentation and classification: the segmentation of image (threshold 35, minimum size 2)
// and its regions, and classified (T1) := the components classified by the
// band trimap's seeds.
// requires: segments->componentMap and regionMap point at kHeadGridPixels
//   entries each.
void segmentHeadImage(const GridImage* image, const uint8_t* bandTrimap, uint8_t* classified, HeadSegments* segments);

// Releases what segmentHeadImage allocated and clears the pointers (the
// forest and the regions may have been released before).
void releaseHeadSegments(HeadSegments* segments);

// Ring prior: prior := the band of the trimap above row 27, weighted highest
// on a ring of radius 11.2 pixels around column 32, row 42 (falling to 0
// 8.4 pixels inside and 19.2 outside it, and below row 42 with the distance
// from that row), blurred with a 3 x 3 box; scratch holds kHeadGridPixels.
void buildRingPrior(const uint8_t* bandTrimap, uint8_t* prior, uint8_t* scratch);

// Background spread: the region labels from the soft map, and whether the background
// regions of the upper half vary in colour by at most
// kUniformBackgroundVariance (1) or more (0). Prints the variance on
// standard output as "SEGMENT VARIANCE = <value>" between empty lines.
int32_t decideUniformBackground(const uint8_t* soft, HeadSegments* segments);

// Prior injection: when the prior over the unknown pixels of rows 32..63 averages
// above 0.005 (each pixel counting 2 (W / 255 - 0.5), the sum over 2048),
// every unknown pixel whose prior is at least 129 takes the prior's value.
void injectRingPrior(const uint8_t* prior, uint8_t* soft);

// Hair colours: unknown regions in the hair band that share no colour (or
// neighbouring colour) with the head regions of the band become
// background, unknown regions low on the face that share a colour with the
// head there become head; soft := the region labels.
void relabelByHairColors(int32_t n, const float* A, const float* B, uint8_t* soft, HeadSegments* segments);

// Middle contour: C[i] and its mirror := f A + (1 - f) B with f = 0.5 + 0.04 j for
// j = half - 13 - i >= 0 (at most 0.8), else 0.5. For an odd N the middle
// point takes f = 0.5 as well, as the pairs next to it do.
void makeMiddleContour(int32_t n, const float* A, const float* B, float* C);

// Crown mask: crown := 255 on the band between the inner contour's and the
// middle contour's 40 crown points (A and C from half - 20), 0 elsewhere.
// requires: n >= kHeadContourMinPoints.
void drawCrownMask(int32_t n, const float* A, const float* C, uint8_t* crown);

// Crown votes: three rounds of background votes among the regions; after each
// round its snapshot (E1, E2, E3) holds the region labels inside the crown
// mask and 0 outside it; after the first round the crown's regions that are
// not background become head, after the second its background regions
// become unknown. Releases the regions.
void voteCrownRegions(const uint8_t* crown, HeadSegments* segments, uint8_t* e1, uint8_t* e2, uint8_t* e3);

// Vote blend: every pixel of soft that is not 255 := (E1 + E2 + E3) / 3.
void blendCrownVotes(const uint8_t* e1, const uint8_t* e2, const uint8_t* e3, uint8_t* soft);

// Head mask: headMask := soft with row 63 and column 63 cleared; that is also
// copied to headCore (for the core cut). Then every pixel of rows and columns
// 0..62 inside the jaw region (jawOutside 0) := 255 in headMask.
void makeHeadMask(const uint8_t* soft, const uint8_t* jawOutside, uint8_t* headMask, uint8_t* headCore);

// Normals: the unit outward normal of every point, (-t.y, t.x) / |t| of the
// tangent t (the chord to the next point at the first, from the previous
// point at the last, between both neighbours elsewhere). A point whose
// tangent has no length gets the normal (0, 0) and stays where it is.
void contourNormals(int32_t n, const float* P, float* normals);

// Normal search: offsets := the offsets t along a normal, from -0.03 by
// 0.0005 while t <= 0.2 (each the sum of the one before and the step);
// returns how many. offsets holds kNormalSearchRoom entries.
int32_t normalSearchOffsets(float* offsets);

// Normal search, one point: scores[j] := sideContrastRatio on soft (the
// head grid) at p + offsets[j] d in the direction d, for j < count (from
// normalSearchOffsets). scores holds kNormalSearchRoom entries; those past
// count are overwritten.
void scoreAlongNormal(
    const uint8_t* soft, const float p[2], const float d[2], int32_t count, const float* offsets, float* scores);

// Normal search: each point's best offset t along its normal (from -0.03 by
// 0.0005 while t <= 0.2, the first of the strictly largest
// sideContrastRatio on soft) is shared with its neighbours within 5 points,
// weighted by closeness and the agreement of their normals; then every
// point moves by half its own best offset plus half the weighted mean of
// its neighbours' along its normal. A point that no neighbour shares with
// stays where it is. best, shared (floats) and sharers (ints) hold n
// entries each.
void searchAlongNormals(
    int32_t n, float* P, const float* normals, const uint8_t* soft, float* best, float* shared, int32_t* sharers);

// Smoothing (also the stage-3 driver's last step): Q := the open Catmull-Rom
// curve through P at 2 samples per segment and P's last point, clamped
// finely and pushed out of the jaw; returns M = 2 n - 1.
// requires: n >= 2; Q holds 2 (2 n - 1) floats.
int32_t smoothHeadContour(const float jaw[kJawPointCount][2], int32_t n, const float* P, float* Q);

// Smoothing (and the stage-3 driver): *array := a new copy of the m points
// of Q, replacing the previous array; *count := m. Used for head.aux and
// head.points of the recognition state.
void storeContourCopy(std::unique_ptr<float[]>* array, int32_t* count, const float* Q, int32_t m);

// Core cut: headCore eroded four times; band := 0 wherever that is 255.
void clearBandUnderHead(uint8_t* headCore, uint8_t* band);

} // namespace engine
