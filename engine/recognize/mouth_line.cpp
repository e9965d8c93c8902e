/*
 * Finds the mouth's line in the face crop and stores points along it in a parameter block.
 * fitMouthLine drives the rest: it resamples the inverted gray crop into an image centred on the
 * mouth and turned level with the eyes, searches there for the row and then the tilt with the
 * strongest ridge response, and fits a polyline from that start. The fitted rows are mapped back
 * to crop columns, gaps are filled and the points picked, in that order, because a row of 0 means
 * "no line in this column" until the gaps are closed.
 */
#include "engine/recognize/mouth_line.h"

#include "engine/detect/image_sample.h"
#include "engine/detect/lanes.h"
#include "engine/detect/wide_lanes.h"
#include "engine/recognize/contour_polyline.h"
#include "engine/recognize/finite_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace engine {
namespace {

constexpr float kSide = static_cast<float>(kMouthImageSide);

// Normalised coordinate -> pixel, truncated toward zero; far-off values are
// pinned well outside any image so that the conversion stays defined.
int32_t toPixel(float v)
{
    constexpr float kLimit = 1.0e6f;
    const float p = v * kSide;
    // The negated comparison also catches NaN, which compares false with everything and would
    // otherwise reach the integer conversion, undefined for it.
    if (!(p > -kLimit))
        return -static_cast<int32_t>(kLimit);
    if (p > kLimit)
        return static_cast<int32_t>(kLimit);
    return static_cast<int32_t>(p);
}

#if VESPERINE_WIDE_LANES
// Eight lanes where the processor has AVX2, sixteen where it has AVX-512.
VESPERINE_TARGET_AVX2_BEGIN
namespace mouthLanes8 {
using namespace wide8;
#include "engine/recognize/mouth_image_lanes.h"
} // namespace mouthLanes8
VESPERINE_TARGET_END

VESPERINE_TARGET_AVX512_BEGIN
namespace mouthLanes16 {
using namespace wide16;
#include "engine/recognize/mouth_image_lanes.h"
} // namespace mouthLanes16
VESPERINE_TARGET_END
#endif

// Crop pixel of mouth-image column x at row `row`.
void cropPixelOf(const MouthFrame& frame, int32_t x, int32_t row, int32_t out[2])
{
    // toPixel scales by the mouth image's side, so the results are crop pixels only while that
    // side equals kCropSide512.
    float p[2];
    mouthImageToCrop(frame, static_cast<float>(x), static_cast<float>(row), p);
    out[0] = toPixel(p[0]);
    out[1] = toPixel(p[1]);
}

} // namespace

// u is the unit vector from eye 1 to eye 0 and w is u turned a quarter turn: level eyes with eye 0
// on the right give u = (1, 0) and w = (0, 1), down the crop. The eyes must not coincide, as
// length is a divisor; fitMouthLine checks that first.
MouthFrame mouthFrame(const float cropEyes[4], const float mouth[2])
{
    const float dx = cropEyes[0] - cropEyes[2];
    const float dy = cropEyes[1] - cropEyes[3];
    const float length = std::sqrt(dx * dx + dy * dy);
    const float c = dx / length;
    const float s = dy / length;
    return MouthFrame{{mouth[0], mouth[1]}, {c, s}, {-s, c}};
}

// The image's centre, k = r = kSide / 2, gives a = b = 0 and so lands on the mouth point.
void mouthImageToCrop(const MouthFrame& frame, float k, float r, float out[2])
{
    const float a = k / kSide - 0.5f;
    const float b = r / kSide - 0.5f;
    out[0] = frame.m[0] + a * frame.u[0] + b * frame.w[0];
    out[1] = frame.m[1] + a * frame.u[1] + b * frame.w[1];
}

void buildMouthImage(const MouthFrame& frame, const uint8_t* invertedCrop, uint8_t* image)
{
    buildMouthImageRows(frame, invertedCrop, 0, kMouthImageSide, image);
}

// Rows outside firstRow to endRow - 1 are left untouched, so a caller that reads them has to fill
// them itself, as fitMouthLine does.
void buildMouthImageRows(
    const MouthFrame& frame, const uint8_t* invertedCrop, int32_t firstRow, int32_t endRow, uint8_t* image)
{
    // Four columns a pass (or the widest lanes'): each lane maps and samples
    // its pixel with mouthImageToCrop's and sampleGrayF's operations in their
    // order.
    static_assert(kMouthImageSide % kLaneCount == 0);
    constexpr float kCrop = static_cast<float>(kCropSide512);
    for (int32_t r = std::max(firstRow, 0); r < std::min(endRow, kMouthImageSide); ++r) {
        uint8_t* row = image + r * kMouthImageSide;
        const float b = static_cast<float>(r) / kSide - 0.5f;
        const float across[2] = {b * frame.w[0], b * frame.w[1]};
#if VESPERINE_WIDE_LANES
        // Inside the switch, continue goes on to the next row of the outer loop, so a row done by
        // the wide lanes skips the four-lane loop; other widths fall into it.
        switch (laneWidth()) {
        case mouthLanes16::kLanes:
            mouthLanes16::mouthImageRow(frame, across, invertedCrop, row);
            continue;
        case mouthLanes8::kLanes:
            mouthLanes8::mouthImageRow(frame, across, invertedCrop, row);
            continue;
        default:
            break;
        }
#endif
        for (int32_t k = 0; k < kMouthImageSide; k += kLaneCount) {
            const Floats4 a = toFloats4(Ints4{0, 1, 2, 3} + k) / kSide - 0.5f;
            const Floats4 x = frame.m[0] + a * frame.u[0] + across[0];
            const Floats4 y = frame.m[1] + a * frame.u[1] + across[1];
            const Floats4 v = sampleGrayF4(invertedCrop, kCrop * x, kCrop * y, kCropSide512, kCropSide512);
            for (int32_t j = 0; j < kLaneCount; ++j)
                row[k + j] = static_cast<uint8_t>(v[j]);
        }
    }
}

// The eyes are projected on u and cut to whole columns before the subtraction, so the result can
// be one off the truncated distance. It is not negative, since u points toward eye 0.
int32_t mouthEyeDistance(const MouthFrame& frame, const float cropEyes[4])
{
    const auto column = [&frame](float x, float y) {
        const float along = (x - frame.m[0]) * frame.u[0] + (y - frame.m[1]) * frame.u[1];
        return toPixel(0.5f + along);
    };
    return column(cropEyes[0], cropEyes[1]) - column(cropEyes[2], cropEyes[3]);
}

// Slides a window over the rows and keeps the offset with the largest sum of ridge responses.
// Equal sums keep the smallest offset, and -kMouthRowOffsetRange is returned if no sum exceeds
// kMouthSearchStart.
int32_t searchMouthRowOffset(const uint8_t* image)
{
    int32_t best = kMouthSearchStart;
    int32_t bestOffset = -kMouthRowOffsetRange;
    for (int32_t dp = -kMouthRowOffsetRange; dp <= kMouthRowOffsetRange; ++dp) {
        int32_t sum = 0;
        for (int32_t y = kMouthRowWindowFirst + dp; y < kMouthRowWindowFirst + dp + kMouthRowWindowRows; ++y)
            for (int32_t x = kMouthRowWindowLeft; x < kMouthRowWindowLeft + kMouthRowWindowColumns; ++x)
                sum += ridgeResponse(image, kMouthImageSide, x, y);
        if (sum > best) {
            best = sum;
            bestOffset = dp;
        }
    }
    std::printf("maxdp is %d\n", bestOffset);
    return bestOffset;
}

// Adds the ridge response along a straight line from row my - t at h columns left of the centre
// toward my + t at h columns right of it. With my = 300, t = 4 and h = 40 the slope is 8 / 80 =
// 0.1, so the line starts at row 296 and crosses the centre, 40 columns on, at row 300. An h of 0
// would divide by zero, hence the early return.
int32_t mouthTiltSum(const uint8_t* image, int32_t my, int32_t t, int32_t h)
{
    if (h <= 0)
        return 0;
    const int32_t yLeft = my - t;
    const int32_t yRight = my + t;
    const float slope = static_cast<float>(yRight - yLeft) / static_cast<float>(2 * h);
    const int32_t first = kMouthImageCentre - h;
    int32_t sum = 0;
    for (int32_t x = first; x < kMouthImageCentre + h; ++x)
        sum += ridgeResponse(
            image, kMouthImageSide, x, yLeft + static_cast<int32_t>(static_cast<float>(x - first) * slope + 0.5f));
    return sum;
}

// Equal sums keep the tilt tried first, the more negative one.
int32_t searchMouthTilt(const uint8_t* image, int32_t my, int32_t h)
{
    int32_t best = kMouthSearchStart;
    int32_t bestTilt = -kMouthTiltRange;
    for (int32_t t = -kMouthTiltRange; t <= kMouthTiltRange; ++t) {
        const int32_t sum = mouthTiltSum(image, my, t, h);
        if (sum > best) {
            best = sum;
            bestTilt = t;
        }
    }
    std::printf("maxdp is %d\n", bestTilt);
    return bestTilt;
}

// Starts from the two ends and the middle of the tilted line, lets the subdivision, edge and width
// steps work on it, and then reads one row for each image column the result covers.
void fitMouthPolyline(const uint8_t* image, int32_t my, int32_t t, int32_t h, MouthLineColumns* columns)
{
    std::unique_ptr<ContourPolyline> line(new ContourPolyline{});
    addContourPoint(
        line.get(), -2, static_cast<float>(kMouthImageCentre - h) / kSide, static_cast<float>(my - t) / kSide);
    addContourPoint(line.get(), -2, static_cast<float>(kMouthImageCentre) / kSide, static_cast<float>(my) / kSide);
    addContourPoint(
        line.get(), -2, static_cast<float>(kMouthImageCentre + h) / kSide, static_cast<float>(my + t) / kSide);
    for (int32_t i = 0; i < kMouthSubdivisions; ++i)
        subdivideContour(line.get());
    searchContourEdges(line.get(), image, kMouthEdgeRange, kMouthImageSide);
    refineContourWidth(line.get(), image, kMouthWidthFrom, kMouthWidthTo, kMouthImageSide);

    // Pixel points of the fitted line.
    const int32_t n = line->pointCount;
    int32_t px[kContourMaxPoints];
    int32_t py[kContourMaxPoints];
    for (int32_t i = 0; i < n; ++i) {
        px[i] = toPixel(line->points[i]->x);
        py[i] = toPixel(line->points[i]->y);
    }
    // The points are reached through line, so their pixels have to be copied out before this call.
    freeContourPolyline(line.get());

    std::memset(columns->rows, 0, sizeof columns->rows);
    // The ends stay unclamped and may lie outside the image, while rows is filled only inside it;
    // readers clamp before indexing.
    columns->first = px[0];
    columns->last = px[n - 1];
    const int32_t from = std::max(px[0], 0);
    const int32_t to = std::min(px[n - 1], kMouthImageSide - 1);
    for (int32_t x = from; x <= to; ++x) {
        int32_t i = 0;
        while (i < n - 2 && x > px[i + 1])
            ++i;
        const int32_t dx = px[i + 1] - px[i];
        // Points sharing a column (not met on a fitted line) give the
        // segment's first row.
        const float ratio = dx == 0
            ? 0.0f
            : static_cast<float>(x - px[i]) * static_cast<float>(py[i + 1] - py[i]) / static_cast<float>(dx);
        // Between (10, 200) and (14, 203), column 12 has the ratio 2 * 3 / 4 = 1.5 and, with 0.5
        // added, gets row 202.
        columns->rows[x] = py[i] + static_cast<int32_t>(ratio + 0.5f);
    }
}

// fabs keeps the margin an increase when the level sum is negative: with a sum of -100 and, say, a
// gain of 0.5 the tilt has to reach -50, where a plain product would lower the bar to -150.
bool mouthTiltIsClear(const uint8_t* image, int32_t my, int32_t t, int32_t h)
{
    const float level = static_cast<float>(mouthTiltSum(image, my, 0, h));
    return static_cast<float>(mouthTiltSum(image, my, t, h)) >= level + kMouthTiltGain * std::fabs(level);
}

float mouthLineSlope(const MouthLineColumns& columns)
{
    const int32_t a = std::clamp(columns.first, 0, kMouthImageSide - 1);
    const int32_t e = std::clamp(columns.last, 0, kMouthImageSide - 1);
    return e > a ? static_cast<float>(columns.rows[e] - columns.rows[a]) / static_cast<float>(e - a) : 0.0f;
}

// A tilt of 0 or one clearly better than level stands. Otherwise a second fit starts level and the
// flatter result wins, a tie keeping the first. The slopes are taken from the fitted lines, which
// need not keep the tilt they started with.
void fitMouthLineColumns(const uint8_t* image, int32_t my, int32_t h, MouthLineColumns* columns)
{
    const int32_t t = searchMouthTilt(image, my, h);
    fitMouthPolyline(image, my, t, h, columns);
    if (t == 0 || mouthTiltIsClear(image, my, t, h))
        return;
    const std::unique_ptr<MouthLineColumns> level(new MouthLineColumns{});
    fitMouthPolyline(image, my, 0, h, level.get());
    if (std::fabs(mouthLineSlope(*level)) < std::fabs(mouthLineSlope(*columns)))
        *columns = *level;
}

// On a turned face two image columns can land in the same crop column, where the later one wins,
// or a crop column can be skipped; it then stays 0 for fillMouthLineGaps.
void mouthLineToCrop(const MouthFrame& frame, const MouthLineColumns& columns, MouthLineCrop* crop)
{
    std::memset(crop->rows, 0, sizeof crop->rows);
    for (int32_t x = 0; x < kMouthImageSide; ++x) {
        if (columns.rows[x] < 1)
            continue;
        int32_t p[2];
        cropPixelOf(frame, x, columns.rows[x], p);
        if (p[0] >= 0 && p[0] < kCropSide512)
            crop->rows[p[0]] = static_cast<float>(p[1]);
    }
    // The ends: the line's first and last column at their fitted rows (read
    // at the nearest column inside the image).
    const auto endColumn = [&](int32_t x) {
        int32_t p[2];
        cropPixelOf(frame, x, columns.rows[std::clamp(x, 0, kMouthImageSide - 1)], p);
        return p[0];
    };
    crop->left = endColumn(columns.first);
    crop->right = endColumn(columns.last);
}

// Works in place from left to right, so a filled column is the left neighbour of the next. With
// 100 in column 10, 108 in column 13 and nothing between, column 11 gets 104 and column 12 gets
// (104 + 108) / 2 = 106. The first column prefers its right neighbour and the last its left; with
// no set column on either side the gap stays 0.
void fillMouthLineGaps(float rows[kCropSide512], int32_t first, int32_t last)
{
    first = std::max(first, 0);
    last = std::min(last, kCropSide512 - 1);
    int32_t right = -1; // nearest set column to the right of the current one, once searched
    for (int32_t x = first; x <= last; ++x) {
        if (rows[x] > 0.0f)
            continue;
        float leftValue = 0.0f;
        for (int32_t j = x - 1; j >= 0 && leftValue <= 0.0f; --j)
            leftValue = rows[j];
        // The position found stays valid until x reaches it, because filling changes only columns
        // up to x.
        if (right <= x) {
            right = x + 1;
            while (right < kCropSide512 && !(rows[right] > 0.0f))
                ++right;
        }
        const float rightValue = right < kCropSide512 ? rows[right] : 0.0f;
        const bool hasLeft = leftValue > 0.0f;
        const bool hasRight = rightValue > 0.0f;
        if (hasLeft && hasRight && x != first && x != last)
            rows[x] = (leftValue + rightValue) / 2.0f;
        else if (hasRight && (x == first || !hasLeft))
            rows[x] = rightValue;
        else if (hasLeft)
            rows[x] = leftValue;
    }
}

// Halves the span twice: ends 200 and 300 give the columns 200, 225, 250, 275 and 300. Ends
// outside the crop or in reversed order, or a column without a row, give false before anything is
// written to points.
bool pickMouthPoints(const MouthLineCrop& crop, float points[kMouthPointCount][2])
{
    const int32_t a = crop.left;
    const int32_t e = crop.right;
    if (a < 0 || e >= kCropSide512 || e < a)
        return false;
    const int32_t c = (a + e) / 2;
    const int32_t columns[kMouthPointCount] = {a, (a + c) / 2, c, (c + e) / 2, e};
    for (int32_t column : columns)
        if (!(crop.rows[column] > 0.0f))
            return false;
    for (int32_t k = 0; k < kMouthPointCount; ++k) {
        points[k][0] = static_cast<float>(columns[k]) / static_cast<float>(kCropSide512);
        points[k][1] = crop.rows[columns[k]] / static_cast<float>(kCropSide512);
    }
    return true;
}

int32_t fitMouthLine(const CropPyramid& crop, const FaceLocation& face, PrmBlocks& prm)
{
    if (!crop.grayInverted512) {
        std::fprintf(stderr, "mouth line: no inverted crop image\n");
        return kRecogNoImage;
    }
    const std::array<float, 4> eyes = coordinates(face.cropEyes);
    const std::array<float, 2> mouth = coordinates(face.mouth);
    const float dx = eyes[0] - eyes[2];
    const float dy = eyes[1] - eyes[3];
    // Coinciding eyes have no direction, and mouthFrame would divide by zero.
    if (!allFinite(eyes.data(), 4) || !allFinite(mouth.data(), 2) || (dx == 0.0f && dy == 0.0f)) {
        std::fprintf(stderr, "mouth line: eye or mouth points unusable\n");
        return kRecogDegeneratePoints;
    }

    // Mouth image, row offset, tilt and polyline fit on the mouth image.
    const MouthFrame frame = mouthFrame(eyes.data(), mouth.data());
    MouthLineColumns columns;
    {
        const std::unique_ptr<uint8_t[]> image(new uint8_t[kMouthImagePixels]);
        constexpr int32_t kFirst = kMouthImageCentre - kMouthFitRowReach;
        constexpr int32_t kEnd = kMouthImageCentre + kMouthFitRowReach;
        // Only the rows within the fit's reach are sampled; the rest are cleared because new
        // leaves the buffer uninitialised.
        std::memset(image.get(), 0, static_cast<size_t>(kFirst) * kMouthImageSide);
        buildMouthImageRows(frame, crop.grayInverted512.get(), kFirst, kEnd, image.get());
        std::memset(
            image.get() + kEnd * kMouthImageSide, 0, static_cast<size_t>(kMouthImageSide - kEnd) * kMouthImageSide);
        const int32_t h = mouthEyeDistance(frame, eyes.data()) / 2;
        const int32_t my = kMouthImageCentre + searchMouthRowOffset(image.get());
        fitMouthLineColumns(image.get(), my, h, &columns);
    }

    // Crop mapping, gap filling and point picking in the crop.
    MouthLineCrop line;
    mouthLineToCrop(frame, columns, &line);
    fillMouthLineGaps(line.rows, line.left, line.right);
    float points[kMouthPointCount][2];
    if (!pickMouthPoints(line, points)) {
        std::fprintf(stderr, "mouth line: no line found between crop columns %d and %d\n", line.left, line.right);
        return kRecogDegeneratePoints;
    }
    // prm is written only here, so a failed fit leaves it as it was.
    std::memcpy(prm.blocks[3], points, sizeof points);
    prm.blockCounts[3] = static_cast<float>(kMouthPointCount);
    return kRecogOk;
}

} // namespace engine
