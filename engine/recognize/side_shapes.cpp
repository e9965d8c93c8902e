/*
 * Ranks allowed face-side shapes against the region boundaries of a small mouth-centred image of
 * the face, separately for the right and the left side. searchSideShapes drives the work: the crop
 * is resampled along the face frame, segmented and reduced to a boundary map, the shape table is
 * loaded, then each table row is scored and the best go into the caller's lists. A row's position
 * in the table is its id, so the order in which bitmaps are read decides ids and ties. The state
 * that outlives a call is the kept table, guarded by keptTableMutex.
 */
#include "engine/recognize/side_shapes.h"

#include "engine/detect/image_draw.h"
#include "engine/detect/image_helpers.h"
#include "engine/detect/segmentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

constexpr int32_t kFaceImagePixels = kFaceImageSide * kFaceImageSide;
constexpr int32_t kShapePoints = 3;
// Three points give two segments of 12 steps, so 24 curve points; the curve buffers hold an x and
// a y for each, 48 floats.
constexpr int32_t kCurvePoints = (kShapePoints - 1) * kSideSplineSteps;

// Weight of a neighbour at Chebyshev distance d: 255 - trunc(63.75 d), not
// below 0 (255, 192, 128, 64, 0).
constexpr int32_t neighbourWeight(int32_t d)
{
    // The cast drops the fraction before the subtraction: d = 1 gives 255 - 63 = 192. At d = 4 the
    // weight is 0, so the outermost ring of a radius 4 window adds nothing to the mean.
    const int32_t w = 255 - static_cast<int32_t>(63.75 * d);
    return w > 0 ? w : 0;
}

// Bitmap pixel values: the distance from the mouth in eye distances, then
// normalised across the face-aligned image.
float shapeValue(int32_t index, float span, float base)
{
    // With span and base 0.8, index 0 gives (0 + 0.8 + 1.8) / 3.6 = 0.722 and index 31 gives
    // (0.775 + 0.8 + 1.8) / 3.6 = 0.9375.
    const float fraction = static_cast<float>(index) / static_cast<float>(kSideShapeBitmapSide);
    return (fraction * span + base + kFaceImageHalfSpan) / kFaceImageSpan;
}

constexpr float kShapeSpan = 0.8f;
constexpr float kMouthLevelSpan = 0.79999995f;
constexpr float kShapeBase = 0.8f;
constexpr float kMouthLevelBase = 0.6f;

// Crop-normalised to crop.packed512 pixel, clamped into the image.
int32_t cropPixel(float v)
{
    const float p = v * static_cast<float>(kCropSide512);
    // The negated test also sends NaN to pixel 0, before the integer conversion that would be
    // undefined for it.
    if (!(p > 0.0f))
        return 0;
    if (p >= static_cast<float>(kCropSide512 - 1))
        return kCropSide512 - 1;
    return static_cast<int32_t>(p);
}

// Integer part of 64 v when that lies inside the boundary map, else -1.
int32_t boundaryIndex(float v)
{
    const float p = v * static_cast<float>(kFaceImageSide);
    // NaN fails this test too. A value just below zero still passes: v = -0.01 gives p = -0.64,
    // which truncates to index 0, while v = 1 gives 64 and is rejected.
    if (!(p > -1.0f && p < static_cast<float>(kFaceImageSide)))
        return -1;
    return static_cast<int32_t>(p);
}

// A point outside the map counts as no boundary, so a curve that leaves the image neither gains
// nor loses score there.
bool boundaryAt(const uint8_t* boundary, float x, float y)
{
    const int32_t column = boundaryIndex(x);
    const int32_t row = boundaryIndex(y);
    if (column < 0 || row < 0)
        return false;
    return boundary[row * kFaceImageSide + column] != 0;
}

// The first segment's samples (eye level to halfway) of the curve through
// the shape's three points at x = xs[k].
void sideCurve(const float xs[kShapePoints], float curve[2 * kCurvePoints])
{
    // The points run from eye level to mouth level, so the first 12 samples go from row 48 towards
    // row 32. The mouth-level x still bends them, because a Catmull-Rom tangent at the halfway
    // point depends on both its neighbours.
    const float points[2 * kShapePoints] = {xs[0], kShapeEyeLevel, xs[1], kShapeHalfLevel, xs[2], kShapeMouthLevel};
    interpCatmullRom(kShapePoints, 2, points, curve, kSideSplineSteps);
}

} // namespace

int32_t readSideShapeBitmap(const char* path, uint8_t pixels[kSideShapeBitmapPixelBytes])
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return kBitmapMissing;
    uint8_t header[kSideShapeBitmapHeaderBytes];
    // The header is read only to move past it. A short header skips the pixel read, and the file
    // is closed on either outcome before the result is chosen.
    const bool complete = std::fread(header, 1, sizeof header, file) == sizeof header &&
        std::fread(pixels, 1, kSideShapeBitmapPixelBytes, file) == static_cast<size_t>(kSideShapeBitmapPixelBytes);
    std::fclose(file);
    if (!complete) {
        std::fprintf(
            stderr, "%s: side-shape bitmap ends before its %d pixel bytes\n", path, kSideShapeBitmapPixelBytes);
        return kBitmapShort;
    }
    return kBitmapRead;
}

namespace {

// The bitmaps of one pass, each read from its file once.
struct SideShapeBitmaps {
    std::vector<uint8_t> pixels; // fileCount x kSideShapeBitmapPixelBytes
    std::vector<int32_t> status; // readSideShapeBitmap's result per file

    SideShapeBitmaps(const char (*paths)[kDataPathSize], int32_t fileCount)
        : pixels(static_cast<size_t>(fileCount) * kSideShapeBitmapPixelBytes)
        , status(static_cast<size_t>(fileCount))
    {
        // A file that fails keeps its slot, so index k goes on matching paths[k] and the shape
        // value a derived from k. Check status[k] before using of(k), whose bytes may be partly
        // filled.
        for (int32_t k = 0; k < fileCount; ++k)
            status[static_cast<size_t>(k)] = readSideShapeBitmap(paths[k], of(k));
    }

    uint8_t* of(int32_t k) { return pixels.data() + static_cast<size_t>(k) * kSideShapeBitmapPixelBytes; }
};

// Gives the exact table size for fillShapeRows on the same bitmaps. Both must apply the same test
// for a marked pixel, or the count and the rows written would disagree.
int32_t countMarkedPixels(const char (*paths)[kDataPathSize], SideShapeBitmaps& bitmaps)
{
    int32_t count = 0;
    for (int32_t k = 0; k < static_cast<int32_t>(bitmaps.status.size()); ++k) {
        const int32_t read = bitmaps.status[static_cast<size_t>(k)];
        if (read == kBitmapMissing)
            std::printf("%d %s not exists.\n", k, paths[k]);
        if (read != kBitmapRead)
            continue;
        const uint8_t* pixels = bitmaps.of(k);
        for (int32_t p = 0; p < kSideShapeBitmapPixelBytes; p += 3)
            count += pixels[p] != 0;
    }
    return count;
}

// Rows are appended by file, then bitmap row, then column, which fixes their ids. Reaching
// capacity ends only the pixel loop, so later missing files are still reported.
int32_t fillShapeRows(
    const char (*paths)[kDataPathSize], SideShapeBitmaps& bitmaps, float (*table)[3], int32_t capacity)
{
    int32_t rows = 0;
    for (int32_t k = 0; k < static_cast<int32_t>(bitmaps.status.size()); ++k) {
        const int32_t read = bitmaps.status[static_cast<size_t>(k)];
        if (read == kBitmapMissing)
            std::printf("%s not exists.\n", paths[k]);
        if (read != kBitmapRead)
            continue;
        const uint8_t* pixels = bitmaps.of(k);
        const float a = shapeValue(k, kShapeSpan, kShapeBase);
        for (int32_t p = 0; p < kSideShapeBitmapSide * kSideShapeBitmapSide && rows < capacity; ++p) {
            if (pixels[3 * p] == 0)
                continue;
            table[rows][0] = a;
            // p = 33 is row 1, column 1: b = (0.025 + 0.8 + 1.8) / 3.6 = 0.729 and c = (0.025 +
            // 0.6 + 1.8) / 3.6 = 0.674.
            table[rows][1] = shapeValue(p / kSideShapeBitmapSide, kShapeSpan, kShapeBase);
            table[rows][2] = shapeValue(p % kSideShapeBitmapSide, kMouthLevelSpan, kMouthLevelBase);
            ++rows;
        }
    }
    return rows;
}

// The table rows of the kSideShapeListSize best scores, best first, equal
// scores in table order (the list a ranked insertion of one row after
// another keeps), into ids; entries past the rows get id -1.
void keepBestScores(const std::vector<float>& scores, int32_t* ids)
{
    std::vector<int32_t> rows(scores.size());
    std::iota(rows.begin(), rows.end(), 0);
    // With no scores kept is 0: nothing is sorted or copied, and the fill below sets all 256 ids
    // to -1.
    const auto kept = static_cast<std::ptrdiff_t>(std::min(rows.size(), static_cast<size_t>(kSideShapeListSize)));
    std::partial_sort(rows.begin(), rows.begin() + kept, rows.end(), [&scores](int32_t a, int32_t b) {
        const float sa = scores[static_cast<size_t>(a)];
        const float sb = scores[static_cast<size_t>(b)];
        // partial_sort is not stable, so the comparison of indices is what keeps equal scores in
        // table order.
        return sa > sb || (sa == sb && a < b);
    });
    std::copy(rows.begin(), rows.begin() + kept, ids);
    std::fill(ids + kept, ids + kSideShapeListSize, -1);
}

} // namespace

int32_t countSideShapes(const char (*paths)[kDataPathSize], int32_t fileCount)
{
    SideShapeBitmaps bitmaps(paths, fileCount);
    return countMarkedPixels(paths, bitmaps);
}

int32_t readSideShapes(const char (*paths)[kDataPathSize], int32_t fileCount, float (*table)[3], int32_t capacity)
{
    SideShapeBitmaps bitmaps(paths, fileCount);
    return fillShapeRows(paths, bitmaps, table, capacity);
}

// The eye axis points from the second eye to the first, the up axis from the mouth to the eyes'
// midpoint. They are normalised separately and not made perpendicular, so a mouth off the centre
// line shears the sampled image. The eyes must not coincide and the mouth must not lie on their
// midpoint, since both lengths are divisors.
void computeFaceFrame(const EyePair<CropPoint>& cropEyes, CropPoint mouthPoint, float frame[8])
{
    const std::array<float, 4> e = coordinates(cropEyes);
    const std::array<float, 2> mouth = coordinates(mouthPoint);
    const float dx = e[0] - e[2];
    const float dy = e[1] - e[3];
    const float dist = std::sqrt(dx * dx + dy * dy);
    const float upX = (e[0] + e[2]) / 2.0f - mouth[0];
    const float upY = (e[1] + e[3]) / 2.0f - mouth[1];
    const float length = std::sqrt(upX * upX + upY * upY);
    float* f = frame;
    f[0] = mouth[0];
    f[1] = mouth[1];
    f[2] = dx / dist;
    f[3] = dy / dist;
    f[4] = dist;
    f[5] = upX / length;
    f[6] = upY / length;
    f[7] = length;
}

void buildFaceAlignedImage(const CropPyramid& crop, const float frame[8], GridImage* image)
{
    constexpr int32_t kRadius = kFaceImageFilterRadius;
    constexpr int32_t kWindow = 2 * kRadius + 1;
    int32_t weights[kWindow][kWindow];
    for (int32_t dy = -kRadius; dy <= kRadius; ++dy)
        for (int32_t dx = -kRadius; dx <= kRadius; ++dx)
            weights[dy + kRadius][dx + kRadius] = neighbourWeight(std::max(std::abs(dx), std::abs(dy)));

    const float* f = frame;
    constexpr float kSide = static_cast<float>(kFaceImageSide);
    for (int32_t r = 0; r < kFaceImageSide; ++r) {
        // Row 0 gives -0.5 f[7], half the mouth-to-eyes length beyond the mouth, and row 63 gives
        // about 1.47 f[7], beyond the eyes.
        const float a = (2.0f * static_cast<float>(r) / kSide - 0.5f) * f[7];
        for (int32_t c = 0; c < kFaceImageSide; ++c) {
            const float b = (kFaceImageSpan * static_cast<float>(c) / kSide - kFaceImageHalfSpan) * f[4];
            const int32_t px = cropPixel(f[0] + b * f[2] + a * f[5]);
            const int32_t py = cropPixel(f[1] + b * f[3] + a * f[6]);
            int32_t sum[3] = {0, 0, 0};
            int32_t total = 0;
            for (int32_t dy = -kRadius; dy <= kRadius; ++dy) {
                const int32_t y = py + dy;
                // Neighbours outside the crop add neither colour nor weight, so the mean near an
                // edge is not darkened.
                if (y < 0 || y >= kCropSide512)
                    continue;
                const uint32_t* row = crop.packed512.get() + static_cast<size_t>(y) * kCropSide512;
                for (int32_t dx = -kRadius; dx <= kRadius; ++dx) {
                    const int32_t x = px + dx;
                    if (x < 0 || x >= kCropSide512)
                        continue;
                    const int32_t w = weights[dy + kRadius][dx + kRadius];
                    const uint32_t p = row[x];
                    sum[0] += w * static_cast<int32_t>(p & 0xFF);
                    sum[1] += w * static_cast<int32_t>(p >> 8 & 0xFF);
                    sum[2] += w * static_cast<int32_t>(p >> 16 & 0xFF);
                    total += w;
                }
            }
            // The clamped centre pixel lies in the crop, so total is at least 255 and the division
            // is defined. A full window weighs 5375, and 5375 * 255 fits easily in int32_t.
            uint8_t* out = rgbPixel(image, c, r);
            for (int32_t k = 0; k < 3; ++k)
                out[k] = static_cast<uint8_t>(sum[k] / total);
        }
    }
}

// Only changes along a row are marked; a region edge between two rows leaves no mark, which suits
// curves that run mainly up and down.
void buildSideBoundaryMap(const GridImage* image, uint8_t* boundary)
{
    // Two pixels lie in one region exactly when they share a root.
    int32_t roots[kFaceImagePixels];
    segmentRgbRoots(image, kSideSegmentThreshold, kSideSegmentMinSize, roots);
    for (int32_t r = 0; r < kFaceImageSide; ++r) {
        const int32_t* rootRow = roots + r * kFaceImageSide;
        uint8_t* out = boundary + r * kFaceImageSide;
        out[0] = 0;
        for (int32_t c = 1; c < kFaceImageSide; ++c)
            out[c] = rootRow[c] != rootRow[c - 1] ? 255 : 0;
    }
}

namespace {

// The table of the last reading in which every bitmap was read, and the
// paths it was read from.
struct KeptSideShapeTable {
    std::vector<std::string> paths;
    std::vector<std::array<float, kSideShapeValues>> rows;
};

// Guards keptTable; loading and forgetting both take it.
std::mutex keptTableMutex;
std::optional<KeptSideShapeTable> keptTable;

bool keptForPaths(const KeptSideShapeTable& kept, const char (*paths)[kDataPathSize])
{
    for (int32_t k = 0; k < kSideShapeFileCount; ++k)
        if (kept.paths[static_cast<size_t>(k)] != paths[k])
            return false;
    return true;
}

// Gives the caller its own copy, so dropping or replacing the kept table leaves loaded records
// intact.
void useTableRows(SideShapeLists& sides, const std::vector<std::array<float, kSideShapeValues>>& rows)
{
    sides.count = static_cast<int32_t>(rows.size());
    sides.table = std::make_unique_for_overwrite<float[][kSideShapeValues]>(rows.size());
    for (size_t t = 0; t < rows.size(); ++t)
        std::copy(rows[t].begin(), rows[t].end(), sides.table[t]);
}

} // namespace

void loadSideShapeTable(SideShapeLists& sides)
{
    sides.table.reset();
    sides.count = 0;
    // Held through the file reading too, so a concurrent load waits and can then use the table
    // just kept.
    std::lock_guard lock(keptTableMutex);
    if (keptTable && keptForPaths(*keptTable, agoDataBmpPaths)) {
        useTableRows(sides, keptTable->rows);
        return;
    }
    // Both passes work on the same reading of the files.
    SideShapeBitmaps bitmaps(agoDataBmpPaths, kSideShapeFileCount);
    const int32_t count = countMarkedPixels(agoDataBmpPaths, bitmaps);
    // No marked pixel leaves the table null and the count 0, as reset above, and nothing is kept.
    if (count <= 0)
        return;
    sides.table = std::make_unique_for_overwrite<float[][kSideShapeValues]>(count);
    sides.count = fillShapeRows(agoDataBmpPaths, bitmaps, sides.table.get(), count);
    // A reading that missed a bitmap is not kept: the next load reads the
    // files again and reports them again.
    if (std::any_of(bitmaps.status.begin(), bitmaps.status.end(), [](int32_t read) { return read != kBitmapRead; }))
        return;
    KeptSideShapeTable kept;
    kept.paths.assign(agoDataBmpPaths, agoDataBmpPaths + kSideShapeFileCount);
    kept.rows.resize(static_cast<size_t>(sides.count));
    for (size_t t = 0; t < kept.rows.size(); ++t)
        std::copy(sides.table[t], sides.table[t] + kSideShapeValues, kept.rows[t].begin());
    // Assigned only once paths and rows are complete.
    keptTable = std::move(kept);
}

void forgetSideShapeTable()
{
    std::lock_guard lock(keptTableMutex);
    keptTable.reset();
}

// Scores lie between -60 and 60: 12 samples, each worth 5 for a hit and losing 1 for each of up to
// 5 inner probes.
float scoreRightSideShape(const float shape[3], const uint8_t* boundary)
{
    float curve[2 * kCurvePoints];
    sideCurve(shape, curve);
    float score = 0.0f;
    for (int32_t q = 0; q < kSideSplineSteps; ++q) {
        const float x = curve[2 * q];
        const float y = curve[2 * q + 1];
        if (boundaryAt(boundary, x, y))
            score += kSideBoundaryReward;
        for (int32_t k = 0; k < kSidePenaltyProbes; ++k) {
            // f runs 0.5, 0.59, 0.68, 0.77, 0.86, so the probes move out from the middle x = 0.5
            // and stop short of the curve at f = 1.
            const float f = static_cast<float>(k) / static_cast<float>(kSidePenaltyProbes) * 0.45f + 0.5f;
            if (boundaryAt(boundary, x * f + (1.0f - f) * 0.5f, y))
                score -= kSideInnerPenalty;
        }
    }
    return score;
}

// Mirrors the shape about x = 0.5 and has no inner penalty, so its scores run from 0 to 60.
float scoreLeftSideShape(const float shape[3], const uint8_t* boundary)
{
    const float mirrored[kShapePoints] = {1.0f - shape[0], 1.0f - shape[1], 1.0f - shape[2]};
    float curve[2 * kCurvePoints];
    sideCurve(mirrored, curve);
    float score = 0.0f;
    for (int32_t q = 0; q < kSideSplineSteps; ++q)
        if (boundaryAt(boundary, curve[2 * q], curve[2 * q + 1]))
            score += kSideBoundaryReward;
    return score;
}

void rankSideShapes(SideShapeLists& sides, const uint8_t* boundary)
{
    const auto count = static_cast<size_t>(std::max(sides.count, 0));
    std::vector<float> rightScores(count);
    std::vector<float> leftScores(count);
    for (size_t t = 0; t < count; ++t) {
        rightScores[t] = scoreRightSideShape(sides.table[t], boundary);
        leftScores[t] = scoreLeftSideShape(sides.table[t], boundary);
    }
    keepBestScores(rightScores, sides.rightIds);
    keepBestScores(leftScores, sides.leftIds);

    sides.listCount = std::min(sides.count, kSideShapeListSize);
    for (int32_t i = 0; i < kSideShapeListSize; ++i) {
        const bool filled = i < sides.listCount;
        for (int32_t k = 0; k < kSideShapeValues; ++k) {
            // Past listCount the id is -1, so the table must not be indexed there.
            const float right = filled ? sides.table[sides.rightIds[i]][k] : 0.0f;
            const float left = filled ? sides.table[sides.leftIds[i]][k] : 0.0f;
            // Undoes the normalisation: 0.722 becomes 0.8 on the right, and (1 - 0.722) * 3.6 -
            // 1.8 = -0.8 on the left.
            sides.rightShapes[i][k] = filled ? right * kFaceImageSpan - kFaceImageHalfSpan : 0.0f;
            sides.leftShapes[i][k] = filled ? (1.0f - left) * kFaceImageSpan - kFaceImageHalfSpan : 0.0f;
        }
    }
}

int32_t searchSideShapes(const CropPyramid& crop, const float faceFrame[8], SideShapeLists& sides)
{
    // Cleared first, so a failed search cannot leave an earlier result marked as ready.
    sides.ready = false;

    GridImage image;
    initRgbGridImage(&image, kFaceImageSide, kFaceImageSide, 1);
    buildFaceAlignedImage(crop, faceFrame, &image);
    uint8_t boundary[kFaceImagePixels];
    buildSideBoundaryMap(&image, boundary);
    freeRgbGridImage(&image);

    loadSideShapeTable(sides);
    // Runs even when the table is empty, because it is what resets the lists from an earlier
    // search to -1 and zeros.
    rankSideShapes(sides, boundary);
    if (sides.listCount == 0) {
        std::fprintf(stderr, "stage 1: no face-side shape could be read\n");
        return kRecogNoSideShapes;
    }
    sides.ready = true;
    return kRecogOk;
}

} // namespace engine
