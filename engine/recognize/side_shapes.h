#pragma once

#include "engine/detect/engine_paths.h"
#include "engine/detect/segmentation.h"
#include "engine/recognize/crop_pyramid.h"
#include "engine/recognize/face_points.h"
#include "engine/recognize/side_shape_lists.h"

#include <cstdint>

// Face-side shapes: the last search of stage 1.
//
// A face-side shape is three floats (a, b, c): the x of one side of the face
// at eye level, halfway and mouth level in the face-aligned image, where x
// runs from 0 to 1 across 3.6 eye distances centred on the mouth. The
// allowed shapes come from 32 bitmaps among the recognition data
// (agoDataBmpPaths): bitmap k marks, at file row r and column c, the shape
//   a = ((k / 32) 0.8 + 0.8 + 1.8) / 3.6,
//   b = ((r / 32) 0.8 + 0.8 + 1.8) / 3.6,
//   c = ((c / 32) 0.79999995 + 0.6 + 1.8) / 3.6,
// i.e. distances from the mouth of 0.8 to 1.6 eye distances at eye level and
// halfway and 0.6 to 1.4 at mouth level. A bitmap file is a 54-byte header
// (not read) followed by 32 x 32 pixels of 3 bytes in file order; a pixel
// whose first byte is nonzero marks its shape.
//
// The search segments a face-aligned 64 x 64 image of the crop window and
// ranks every allowed shape, for each side, by how well its curve from eye
// level to halfway follows the region boundaries.
namespace engine {

constexpr int32_t kSideShapeFileCount = kAgoDataBmpCount;
constexpr int32_t kSideShapeBitmapSide = 32;
constexpr int32_t kSideShapeBitmapHeaderBytes = 54;
constexpr int32_t kSideShapeBitmapPixelBytes = 3 * kSideShapeBitmapSide * kSideShapeBitmapSide;

// Face-aligned image: side, and its span across the face in eye distances.
constexpr int32_t kFaceImageSide = 64;
constexpr float kFaceImageSpan = 3.6f;
constexpr float kFaceImageHalfSpan = 1.8f;
// Levels of a side shape's three points in the face-aligned image.
constexpr float kShapeEyeLevel = 0.75f;
constexpr float kShapeHalfLevel = 0.5f;
constexpr float kShapeMouthLevel = 0.25f;
// Pixel colours are weighted means over this radius (Chebyshev distance).
constexpr int32_t kFaceImageFilterRadius = 4;

// Segmentation of the face-aligned image.
constexpr float kSideSegmentThreshold = 200.0f;
constexpr int32_t kSideSegmentMinSize = 2;

// Scoring: spline steps per segment (the first segment's steps are scored),
// reward per boundary hit, and for the right side a penalty per boundary
// between the curve and the face's middle, probed at kSidePenaltyProbes
// points f = (k / 5) 0.45 + 0.5 of the way out.
constexpr int32_t kSideSplineSteps = 12;
constexpr float kSideBoundaryReward = 5.0f;
constexpr float kSideInnerPenalty = 1.0f;
constexpr int32_t kSidePenaltyProbes = 5;

// Results of the bitmap readers (readSideShapeBitmap, readBmpGreenChannel).
constexpr int32_t kBitmapRead = 0;
constexpr int32_t kBitmapMissing = 1;  // cannot be opened
constexpr int32_t kBitmapShort = 2;    // ends before its last pixel byte
constexpr int32_t kBitmapTooLarge = 3; // more pixels than the caller's buffer holds

// Reads one bitmap's pixels (the bytes after its header).
// returns: kBitmapRead; kBitmapMissing silently; kBitmapShort with a message
//   on standard error naming the file (pixels then undefined).
int32_t readSideShapeBitmap(const char* path, uint8_t pixels[kSideShapeBitmapPixelBytes]);

// Counting pass: the number of marked pixels of the readable bitmaps. A
// bitmap that cannot be opened is reported on standard output as
// "<index> <path> not exists."; it and a short one count nothing.
int32_t countSideShapes(const char (*paths)[kDataPathSize], int32_t fileCount);

// Reading pass: appends the shape of every marked pixel, bitmap by bitmap,
// up to capacity rows. A bitmap that cannot be opened is reported on
// standard output as "<path> not exists."; it and a short one add nothing.
// returns: the rows written (never more than capacity).
int32_t readSideShapes(const char (*paths)[kDataPathSize], int32_t fileCount, float (*table)[3], int32_t capacity);

// The face frame (FaceLocation::frame) of the crop-normalised eyes and mouth.
void computeFaceFrame(const EyePair<CropPoint>& cropEyes, CropPoint mouth, float frame[8]);

// Fills the cleared 64 x 64 RGB grid image: row r, column c shows the crop
// point mouth + b (eye axis) + a (up axis) with a = (2 r / 64 - 0.5) L and
// b = (3.6 c / 64 - 1.8) (eye distance) of the face frame, as the weighted
// mean colour of crop.packed512 around it (row 16 mouth level, row 48 eye
// level, column 32 on the mouth).
void buildFaceAlignedImage(const CropPyramid& crop, const float frame[8], GridImage* image);

// Segments the face-aligned image and marks in boundary (64 x 64 bytes) with
// 255 every pixel whose region differs from that of its left neighbour
// (others 0).
void buildSideBoundaryMap(const GridImage* image, uint8_t* boundary);

// Both passes over agoDataBmpPaths into sides.table (replacing any
// previous table) and sides.count, on one reading of each file. A
// reading in which every bitmap was read is kept for the process: later
// loads from the same paths copy it without opening the files, until
// forgetSideShapeTable. The bitmaps are data of the engine, taken not to
// change while it is set up. A reading that missed a bitmap is not kept.
void loadSideShapeTable(SideShapeLists& sides);

// Drops the kept table: the next load reads the bitmaps again. Called
// whenever the engine's data are set up.
void forgetSideShapeTable();

// Boundary score of a shape's right-side curve (reward minus the inner
// penalty) and of its mirrored left-side curve.
float scoreRightSideShape(const float shape[3], const uint8_t* boundary);
float scoreLeftSideShape(const float shape[3], const uint8_t* boundary);

// Ranks every row of sides.table for each side and fills the id lists, the
// shape lists (in eye-distance offsets) and sides.listCount; entries past it
// get id -1 and zeros.
void rankSideShapes(SideShapeLists& sides, const uint8_t* boundary);

// The whole search on the face frame (computeFaceFrame): face-aligned
// image, boundaries, table, ranking, all into sides; sets sides.ready.
// requires: crop.packed512 filled, the frame's points accepted by the
//   checks of stage1_parts.h.
// returns: kRecogOk, or kRecogNoSideShapes (message on standard error, empty
//   lists, sides.ready false) when no shape could be read.
int32_t searchSideShapes(const CropPyramid& crop, const float faceFrame[8], SideShapeLists& sides);

} // namespace engine
