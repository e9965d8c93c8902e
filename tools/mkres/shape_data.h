#pragma once

// Shape priors of the recognition stages: the face-side shape bitmaps
// ("ago_data/yokoNN.bmp"), the chin-depth prior ("ago_map.bmp"), the jaw
// template ("AgoOrg2/headtemplate.txt") and the mean head contour
// ("meancont.txt").

#include <cstdint>
#include <string>
#include <vector>

namespace mkres {

constexpr int32_t kSideShapeFiles = 32;
constexpr int32_t kSideShapeSide = 32; // each bitmap is 32 x 32

// A face-side shape is the distance of one side of the face from the mouth,
// along the eye line, at eye level (a), halfway down (b) and at mouth level
// (c), in eye distances. Bitmap k marks at file row r, column c the shape
// a = 0.8 + 0.025 k, b = 0.8 + 0.025 r, c = 0.6 + 0.025 c.
//
// Allowed are the shapes of a plausible face: 0.85 <= a <= 1.45; halfway at
// most 0.05 wider and at most 0.2 narrower than at eye level; at mouth level
// 0.05 to 0.35 narrower than halfway, and narrowing at least as much on the
// lower half as on the upper half (the jaw curves in toward the chin).
// Arguments are the bitmap index, file row and column.
bool isAllowedSideShape(int32_t file, int32_t row, int32_t column);

// Bitmap k: white where the shape is allowed, black elsewhere.
std::vector<uint8_t> sideShapeBitmap(int32_t file);

// The 32 x 32 chin-depth prior, read through its green channel: row =
// mouth-to-eye distance over eye distance, column = chin-to-eye distance
// over mouth-to-eye distance. It allows every chin depth (all white), so
// only the face proportions bound the chin search.
std::vector<uint8_t> chinDepthBitmap();

// The jaw template: 24 lines of three numbers; the middle column, read down
// the file, is s0, t0, s1, t1, ... of the 12 jaw points in the template frame
// (s across the face toward the right of the picture, t from the mouth (0)
// toward the eye midpoint (1), both in mouth-to-eye distances). The other
// two columns are not read by the engine and hold 0.
std::string headTemplateText();

// The mean head outline: the point count, then one "x y" line a point, in the
// head frame (x in half eye distances toward eye 0, y in eye-to-mouth
// distances from the eye midpoint toward the mouth). It runs from the lower
// end on the side of eye 1 up over the crown to the lower end on the side of
// eye 0, mirror symmetric, with an even count so that the crown lies between
// points n/2 - 1 and n/2.
std::string meanContourText();

constexpr int32_t kJawPoints = 12;
constexpr int32_t kMeanContourPoints = 64;

// The points behind the two texts, as (x, y) pairs.
std::vector<float> jawTemplatePoints();
std::vector<float> meanContourPoints();

} // namespace mkres
