#pragma once

#include "engine/detect/segmentation.h"
#include "engine/detect/trimap.h"
#include "engine/recognize/pattern_evaluator.h"
#include "engine/recognize/stage2_inputs.h"

#include <cstdint>
#include <memory>

// The jaw-line area map and the head frame.
//
// makeAgoArea gives the side search of the jaw fitting (jaw_search.h) its
// evidence: the area map, a 128 x 128 map of the face-crop window (crop
// pixels, row = 128 y, y upward), high (up to 255) over the area the jaw
// encloses (cheeks, chin, mouth) and low outside it. It segments a smoothed
// colour picture of the crop and labels each region by how much of it lies
// inside an inner contour (shrunk from the jaw template) or the mouth, in
// the band between that and an outer contour, or outside. On the way it
// narrows the fitted chin when the chin lies very close to the mouth.
//
// Each step of the map has its own function below; makeAgoArea runs them in
// this order, by the names the comments use: colour picture, picture edges
// (everything outside the photo painted), segmentation, template frame,
// inner contour, outer contour, inner mask, chin narrowing, mouth mask,
// trimap, region labels, smoothing, and the map stored. All images are
// kEvalSide x kEvalSide bytes.
namespace engine {

constexpr int32_t kAgoSide = kStage2Side;
constexpr int32_t kAgoPixels = kAgoSide * kAgoSide;

// Colour picture: the colour picture is crop.packed512 at every fourth pixel from
// (2, 2), each channel smoothed with a box of this radius.
constexpr int32_t kAgoSampleStep = 4;
constexpr int32_t kAgoSampleOffset = 2;
constexpr int32_t kAgoColorBlurRadius = 1;

// Segmentation: segmentation settings.
constexpr float kAgoSegmentThreshold = 70.0f;
constexpr int32_t kAgoSegmentMinSize = 2;

// Outer contour: the outer contour's lowest points stay above this crop height.
constexpr float kAgoOuterMinY = 1.01f / 128.0f;

// Chin narrowing: the chin is narrowed when its midpoint lies closer than
// kChinNarrowingReach / kChinNarrowingGain (0.125) to the mouth's middle
// point, to no less than kChinNarrowingMin of its width.
constexpr float kChinNarrowingGain = 1.2f;
constexpr float kChinNarrowingReach = 0.15f;
constexpr float kChinNarrowingMin = 0.7f;
constexpr float kChinNarrowingYShare = 0.9f;

// Region labels: trimap classes (below kAgoLowLimit outside, from kAgoHighLimit
// inside, between them the band) and the labels.
constexpr int32_t kAgoLowLimit = 32;
constexpr int32_t kAgoHighLimit = 200;
constexpr uint8_t kAgoLabelOutside = 0;
constexpr uint8_t kAgoLabelBand = 64;
constexpr uint8_t kAgoLabelInside = 255;
constexpr float kAgoBandShare = 0.7f;
constexpr float kAgoMixedGain = 0.35f;

// Smoothing: box blur radius, and the share of the unblurred contrast kept
// (1 / kAgoContrastDivisor).
constexpr int32_t kAgoSmoothRadius = 8;
constexpr int32_t kAgoContrastDivisor = 4;

// Picture edges: the last columns and rows outside the picture on each side (at
// least 1, so a frame of two pixels is always painted).
struct PictureEdges {
    int32_t left;   // columns 0 .. left
    int32_t bottom; // rows 0 .. bottom
    int32_t right;  // columns right .. 127
    int32_t top;    // rows top .. 127
};

// Template frame: a template point (s, t) maps to origin + (sx s) axisX + (sy t)
// axisY: origin the mouth, axisX the unit vector from eye 1 to eye 0, sx the
// eye distance, axisY the unit vector from the mouth to the eye midpoint, sy
// their distance.
struct AgoFrame {
    float origin[2];
    float axisX[2];
    float axisY[2];
    float sx;
    float sy;
};

// The chin narrowing's factors: s1 = min(1, q^2), s2 = min(1, 0.9 q^2) with q = 1.2 d /
// 0.15, d the distance from the chin midpoint to the mouth's middle point.
struct ChinNarrowing {
    float s1;
    float s2;
};

// Colour picture: image (an RGB GridImage of kAgoSide x kAgoSide) := red, green and
// blue of crop.packed512 (512 x 512) at (4c + 2, 4r + 2), each channel box
// blurred with radius 1.
void buildAgoColorImage(const uint32_t* cropPacked512, GridImage* image);

// Picture edges: the edges of the picture in the map from stage2.pictureBounds (x min,
// x max, y min, y max, crop-normalised), and the painting of everything
// outside them in blue (0, 0, 255).
PictureEdges agoPictureEdges(const float pictureBounds[4]);
void paintOutsidePicture(GridImage* image, const PictureEdges& edges);

// Template frame.
// requires: eyes (eye 0 x, y, eye 1 x, y) apart and the mouth off their
//   midpoint (makeAgoArea checks).
AgoFrame agoTemplateFrame(const float eyes[4], const float mouth[2]);

// Inner contour and outer contour: the inner contour (the template shrunk inside the cheeks
// and lifted to the mouth) and the outer contour (widened, the chin twice
// as deep, kept above the map's bottom row), mapped into crop coordinates.
void agoInnerContour(const float jawTemplate[kJawPointCount][2], const AgoFrame& frame, float out[kJawPointCount][2]);
void agoOuterContour(const float jawTemplate[kJawPointCount][2], const AgoFrame& frame, float out[kJawPointCount][2]);

// Inner mask: mask := 0, the inner contour drawn with 128 and the region of the
// mouth point filled with 255.
void drawAgoInnerMask(const float inner[kJawPointCount][2], const float mouth[2], uint8_t* mask);

// Chin narrowing: narrows the evaluator's fitted chin (points 6 and 7 of
// fittedJawImage moved toward their midpoint to max(0.7, sqrt(s1)) of their
// distance, fittedJaw following by imageToTemplate) when s1 < 1; returns
// s1 and s2.
ChinNarrowing narrowChin(PartPatternEvaluator* ev, const float mouthMiddle[2]);

// Mouth mask: mask := 0, and the mouth area around the five mouth points (an
// upper lip line 0.11 above them, a lower one 0.14 below, 0.15 at the
// middle, scaled by s1 across and s2 along axisY) filled with 255.
void drawAgoMouthMask(
    const float (*mouthBlock)[2], const ChinNarrowing& narrowing, const float axisY[2], uint8_t* mask);

// Trimap: trimap := 128 inside the outer contour (filled from two rows above
// its chin), 0 outside it and outside the picture, 255 where the inner mask
// or the mouth mask is 255.
void drawAgoTrimap(const float outer[kJawPointCount][2], const PictureEdges& edges, const uint8_t* innerMask,
    const uint8_t* mouthMask, uint8_t* trimap);

// Region labels: the label of a region with nLow trimap pixels below 32, nMid of
// 32 .. 199 and nHigh from 200: 0 or 64 without inside pixels (64 when it
// has no outside pixels either), 255 with inside and no outside pixels,
// otherwise 64 when more than 70 % are band pixels, else
// min(255, trunc(nHigh / nLow x 89.25)).
uint8_t agoRegionLabel(int32_t nLow, int32_t nMid, int32_t nHigh);

// Region labels over all regions: every pixel of a region gets in area the
// agoRegionLabel of the region's trimap counts. The regions are the
// segmentation's components: roots[i] (in 0 .. kAgoPixels - 1) is the root
// of pixel i's component. counts holds 3 x kAgoPixels values of scratch.
void labelAgoRegions(const int32_t* roots, const uint8_t* trimap, uint8_t* area, int32_t* counts);

// Smoothing: area := blur + (area - blur) / 4 (truncated toward zero) with the
// box blur of radius 8; scratch holds kAgoPixels bytes.
void smoothAgoArea(uint8_t* area, uint8_t* scratch);

// Builds areaMap (kAgoPixels bytes, replacing any previous map) from
// crop.packed512, stage2.pictureBounds, face.cropEyes, face.mouth, the mouth
// block (prm.blocks[3], five points) and the evaluator ev (its jawTemplate
// and fitted jaw, whose chin it may narrow). Draws from the engine's random
// sequence (the segmentation).
// returns: kRecogOk; kRecogNoImage when crop.packed512 or ev is missing; kRecogDegeneratePoints when the eye or mouth
// points are not
//   finite, the eyes coincide or the mouth lies on their midpoint. On
//   failure nothing changes and a message goes to standard error.
int32_t makeAgoArea(const JawInputs& in, PartPatternEvaluator* ev, std::unique_ptr<uint8_t[]>& areaMap);

// head.frame from head.anchorPoints (eye 0 x, eye 1 x, eye 0 y, eye 1 y,
// mouth x, y): half the eye distance, the eye-midpoint-to-mouth distance,
// the unit axis toward eye 0, the unit axis toward the mouth, the eye
// midpoint.
// returns: kRecogOk; kRecogDegeneratePoints (head.frame unchanged) when a
//   point is not finite, the eyes coincide or the mouth lies on their
//   midpoint.
int32_t computeHeadFrame(HeadOutline& head);

} // namespace engine
