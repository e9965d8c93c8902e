#pragma once

#include "engine/recognize/crop_pyramid.h"
#include "engine/recognize/face_location.h"
#include "engine/recognize/prm_blocks.h"
#include "engine/recognize/recognition_codes.h"

#include <cstdint>

// The mouth line of stage 2: five points along the dark line between the
// lips, found on a picture of the mouth turned level with the eyes.
//
// The mouth image is kMouthImageSide x kMouthImageSide bytes of
// crop.grayInverted512 (dark lines become bright ridges) resampled in the
// mouth frame: pixel (column k, row r) lies at crop-normalised
//   m + (k / 512 - 0.5) u + (r / 512 - 0.5) w,
// m the mouth point, u the unit vector from eye 1 to eye 0, w = (-u.y, u.x).
// The mouth point is pixel (256, 256) and one pixel is one crop pixel, so
// mouth-image rows grow upward like crop rows.
//
// fitMouthLine runs the steps below in order, by the names the comments use:
// mouth image, row offset, tilt, polyline fit (on the mouth image), crop
// mapping, gap filling, point picking (in the crop). Each step has its own
// function so that it can be checked on its own.
namespace engine {

constexpr int32_t kMouthImageSide = 512;
constexpr int32_t kMouthImagePixels = kMouthImageSide * kMouthImageSide;
constexpr int32_t kMouthImageCentre = kMouthImageSide / 2;

// Row search: dp = -1, 0, 1; the window of the ridge response summed for
// each is rows 251 + dp .. 260 + dp and columns 248 .. 263.
constexpr int32_t kMouthRowOffsetRange = 1;
constexpr int32_t kMouthRowWindowFirst = 251;
constexpr int32_t kMouthRowWindowRows = 10;
constexpr int32_t kMouthRowWindowLeft = 248;
constexpr int32_t kMouthRowWindowColumns = 16;

// Tilt search: the line's ends move by t = -5 .. 5 rows in opposite
// directions.
constexpr int32_t kMouthTiltRange = 5;
// A tilt is clear where its sum exceeds the level line's by this part of
// the level line's.
constexpr float kMouthTiltGain = 0.1f;

// Both searches start below any sum; a later offset must score strictly
// higher.
constexpr int32_t kMouthSearchStart = -10000;

// Fitting of the three-point line: two subdivisions (nine points), the edge
// search range and the factor range of the width refinement.
constexpr int32_t kMouthSubdivisions = 2;
constexpr int32_t kMouthEdgeRange = 5;
constexpr float kMouthWidthFrom = 0.6f;
constexpr float kMouthWidthTo = 1.1f;

// Points of the mouth block (prm.blocks[3]).
constexpr int32_t kMouthPointCount = 5;

// The mouth frame, crop-normalised.
struct MouthFrame {
    float m[2]; // the mouth point
    float u[2]; // unit vector from eye 1 to eye 0
    float w[2]; // (-u.y, u.x)
};

// Rows of the fitted line per mouth-image column (0 where unset) and its
// first and last column.
struct MouthLineColumns {
    int32_t rows[kMouthImageSide];
    int32_t first;
    int32_t last;
};

// The mouth line in the crop: crop-pixel row per crop-pixel column (0 where
// unset) and the line's first and last crop column.
struct MouthLineCrop {
    float rows[kCropSide512];
    int32_t left;
    int32_t right;
};

// The frame from crop-normalised eye points (eye 0 x, y, eye 1 x, y) and the
// mouth point.
// requires: the eyes apart (stage 1 checks).
MouthFrame mouthFrame(const float cropEyes[4], const float mouth[2]);

// Crop-normalised position of mouth-image pixel (k, r):
// m + (k / 512 - 0.5) u + (r / 512 - 0.5) w.
void mouthImageToCrop(const MouthFrame& frame, float k, float r, float out[2]);

// Mouth image: image := the mouth image, each pixel trunc(sampleGrayF) of
// invertedCrop (kCropSide512 squared) at 512 times its crop position.
void buildMouthImage(const MouthFrame& frame, const uint8_t* invertedCrop, uint8_t* image);

// The same for rows firstRow .. endRow - 1 only; the other rows are not
// written.
void buildMouthImageRows(
    const MouthFrame& frame, const uint8_t* invertedCrop, int32_t firstRow, int32_t endRow, uint8_t* image);

// Rows of the mouth image that the row offset, tilt and polyline fit can
// read: 256 - kMouthFitRowReach .. 256 + kMouthFitRowReach - 1. The row and
// tilt searches read at most 12 rows from the centre. The edge search moves
// each of the four outer points of a side at most kMouthEdgeRange rows (plus
// one of rounding) from a prediction that extends the previous step by half,
// so no step exceeds 2 (5 + 1) rows and an end lies within 1 + 4 x 12 rows
// of the centre; the width scan reaches 10 % of the half width past an end
// along the outer segment (under 5 rows), and the ridge response 2 rows
// beyond. fitMouthLine samples only these rows and leaves the others 0.
constexpr int32_t kMouthFitRowReach = 80;

// Mouth image: the eye distance in mouth-image columns,
// trunc(512 (0.5 + (e0 - m) . u)) - trunc(512 (0.5 + (e1 - m) . u)).
int32_t mouthEyeDistance(const MouthFrame& frame, const float cropEyes[4]);

// Row offset: the row offset dp (-1, 0 or 1) whose window holds the largest sum
// of the ridge response, the first of equal sums. Prints "maxdp is <dp>".
int32_t searchMouthRowOffset(const uint8_t* image);

// Tilt, for one tilt: the ridge response summed along the line from
// (256 - h, my - t) to (256 + h, my + t) over the columns 256 - h ..
// 256 + h - 1, the row at column x being
// my - t + trunc((x - (256 - h)) (2t / 2h) + 0.5) (slope in single
// precision). h = 0 sums nothing.
int32_t mouthTiltSum(const uint8_t* image, int32_t my, int32_t t, int32_t h);

// Tilt: the tilt t (-5 .. 5) with the largest mouthTiltSum, the first of
// equal sums. Prints "maxdp is <t>".
int32_t searchMouthTilt(const uint8_t* image, int32_t my, int32_t h);

// Polyline fit: the polyline through (256 - h, my - t), (256, my),
// (256 + h, my + t), subdivided twice, fitted to the image
// (searchContourEdges, refineContourWidth), then drawn into columns: for
// each column x between the first and last point (limited to the image),
// the row interpolated on the segment that holds x, rounded half up.
void fitMouthPolyline(const uint8_t* image, int32_t my, int32_t t, int32_t h, MouthLineColumns* columns);

// Whether tilt t sums at least kMouthTiltGain more ridge response than the
// level line (t = 0).
bool mouthTiltIsClear(const uint8_t* image, int32_t my, int32_t t, int32_t h);

// Rows per column between the fitted line's two end columns (read at the
// nearest columns inside the image); 0 for a line of one column.
float mouthLineSlope(const MouthLineColumns& columns);

// Tilt and polyline fit. A smile's corners rise on both sides, and one
// lip's edge is often darker at one corner: a line through the mouth point
// then gains a little by reaching the upper lip on one side and the lower
// lip on the other, and the fit carries its ends further apart. Where the
// tilt found is not clear (mouthTiltIsClear), the line is fitted from the
// level start too, and the fit whose ends lie more nearly level is kept.
void fitMouthLineColumns(const uint8_t* image, int32_t my, int32_t h, MouthLineColumns* columns);

// Crop mapping: every column x with rows[x] >= 1 mapped into the crop; its crop
// pixel (X, Y) stores Y at column X when 0 <= X < 512. left and right are
// the crop columns of the line's first and last column.
void mouthLineToCrop(const MouthFrame& frame, const MouthLineColumns& columns, MouthLineCrop* crop);

// Gap filling: fills the columns first .. last (limited to 0 .. 511) whose row is
// not above 0, left to right: at `first` the nearest row above 0 to the
// right, at `last` the nearest to the left, in between the mean of the
// nearest on each side, a filled column counting as set for the next. A
// column with a row on one side only takes that row; one with none stays 0.
void fillMouthLineGaps(float rows[kCropSide512], int32_t first, int32_t last);

// Point picking: the five points at the columns a = left, c = (left + right) / 2,
// e = right, b = (a + c) / 2, d = (c + e) / 2, in the order a .. e:
// (column / 512, rows[column] / 512), crop-normalised.
// returns: true; false (points untouched) when the columns are outside the
//   crop, right is before left or a chosen column has no row above 0.
bool pickMouthPoints(const MouthLineCrop& crop, float points[kMouthPointCount][2]);

// The whole mouth line from crop.grayInverted512, face.cropEyes and
// face.mouth: prm.blocks[3] := the five points (crop-normalised),
// prm.blockCounts[3] := 5. Allocates the mouth image for the call only.
// returns: kRecogOk; kRecogNoImage without crop.grayInverted512;
//   kRecogDegeneratePoints when the eye or mouth points are not finite or
//   the eyes coincide, or no usable line was found. On failure the block is
//   unchanged and a message goes to standard error.
int32_t fitMouthLine(const CropPyramid& crop, const FaceLocation& face, PrmBlocks& prm);

} // namespace engine
