#pragma once

#include "engine/recognize/eye_patterns.h"

#include <cstdint>

// Eye point fitting: the six eye points of one eye, found by a fixed
// sequence of searches over the eye's gray patch, the first stages of
// fitEyeContour (eye_fit.h). By the names the comments use: height fit,
// width fit, inner corner, outer corner, lid points, ordering.
//
// Points are in patch units (eye_patterns.h). The six eye points, in array
// order: 0 inner corner (toward the other eye, larger x), 1 upper lid inner
// point, 2 upper lid outer point, 3 outer corner, 4 lower lid outer point,
// 5 lower lid inner point; going 0 to 5 walks once around the eye. The corner
// line runs through points 3 and 0; the mid line through the midpoints of
// points 1, 2 and of points 4, 5; the lid centre is the mean of points 1, 2,
// 4 and 5.
//
// Every stage reads the record's eyeShape (height fit reads eyeShapeTemplate),
// scores its candidates with the EyeOrg nets on samples of scratch.work and
// writes its result back to eyeShape. A search keeps the first best
// candidate: a later one replaces it only with a strictly greater score, so
// a patch that scores every candidate alike keeps the first of each search.
//
// requires (all stages): scratch.work holds the stretched patch; the nets a
// stage names are initialised with eyeOrgNetInputCount inputs and one output
// and their weights are loaded.
namespace engine {

// Height fit: vertical offsets dy = -3..3 pixels, each with height factors g
// from 0.2 in steps of 0.02 (56 values, accumulated in single precision);
// net 0 on the rings of eyeShapeTemplate moved by dy and stretched by g
// across the corner line. Best start: score -10000, dy 0, g 1.
constexpr int32_t kEyeHeightOffsetRange = 3;
constexpr float kEyeHeightFirstFactor = 0.2f;
constexpr float kEyeFactorStep = 0.02f;
constexpr int32_t kEyeHeightFactorCount = 56;
// Width fit: horizontal offsets dx = -3..3 pixels, width factors from 0.7
// (31 values, accumulated as the height fit's) along the corner line, of
// which the first six (below 0.82) are not scored: under dark make-up and
// lashes net 0 scored the iris's dark ring, about 0.7 of the eye's width,
// above the whole eye, and the corners then followed it inside the eye. Of
// 648 faces with reference eye corners this changes 45 fits, and 33 of them
// come nearer the photos' own corners.
constexpr int32_t kEyeWidthOffsetRange = 3;
constexpr float kEyeWidthFirstFactor = 0.7f;
constexpr int32_t kEyeWidthFactorCount = 31;
constexpr int32_t kEyeWidthFirstScored = 6;
constexpr float kEyeShapeSearchStart = -10000.0f;

// Inner corner and outer corner: every shift of -8..8 pixels on both axes.
constexpr int32_t kEyeCornerShiftRange = 8;
// Lid points: shifts of -5..5 pixels outward and -2..2 (point 2: -3..3) along
// the lid.
constexpr int32_t kLidOutwardRange = 5;
constexpr int32_t kLidAlongRange = 2;
constexpr int32_t kLidAlongRangePoint2 = 3;
constexpr float kEyePointSearchStart = -100.0f;

// Ordering: the least gap between ordered points.
constexpr float kEyeOrderGap = 1.0f / 128.0f;

// The working copy: work := the patch (kEyePatchPixels bytes) with
// its range stretched over 0..255 (stretchContrast; a patch of one gray
// level becomes all 0). Every sample of the fitting reads work.
void prepareEyeWorkImage(const uint8_t* patch, uint8_t* work);

// Height fit, vertical position and height (net 0). eyeShape := the template
// moved by (0, dy/128), then every point's distance from the corner line
// multiplied by g (the corners stay on it). eyeRingFrame holds the template's
// ring frame with the last candidate's translation.
void fitEyeHeight(EyeFitRecord& fit, EyeFitScratch& scratch);

// Width fit, horizontal position and width (net 0, rings of eyeShape).
// eyeShape := moved by (dx/128, 0), then every point's distance from the mid
// line multiplied by g.
void fitEyeWidth(EyeFitRecord& fit, EyeFitScratch& scratch);

// Inner corner (nets 2 and 3, score their product): the point rings
// around point 0 with the axis from the lid centre to it, stretched (3, 1.5)
// and (1.5, 3.5). Point 0 += the best shift / 128.
void fitInnerCorner(EyeFitRecord& fit, EyeFitScratch& scratch);

// Outer corner: as the inner corner on point 3 with nets 4 (3, 3) and
// 5 (3, 1.5).
void fitOuterCorner(EyeFitRecord& fit, EyeFitScratch& scratch);

// Lid points: points 1, 2, 4, 5 in this order, each with its three nets
// (kLidPointNets) on point rings stretched (2, 2), (2, 1), (1, 2) along the
// chord of its neighbours (points 0-2, 1-3, 5-3, 0-4, taken from the current
// points). With a = eyeUpDir and a' its quarter turn, a candidate moves the
// point by (k w + l a') / 128, w = a for the upper lid and -a for the lower
// one, k outer and l inner; the score is the product of the three outputs.
void fitLidPoints(EyeFitRecord& fit, EyeFitScratch& scratch);

// Ordering: each rule reading the values the previous one left,
// with d = kEyeOrderGap: P0.y >= P5.y + d; P0.y <= P1.y - d; P3.y >= P4.y + d;
// P3.y <= P2.y - d; P0.x >= P1.x + d; P0.x >= P5.x + d; P3.x <= P2.x - d;
// P3.x <= P4.x - d. A value outside its bound is set to the bound.
void orderEyeShape(float shape[12]);

} // namespace engine
