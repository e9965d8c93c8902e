/*
 * Places grids of sample points over the chin, the jaw sides and the half faces of a square grey
 * image, and has neural nets score the pixels under them. initPatternEvaluator sets the grid
 * sizes, and prepareEvaluatorImage then derives the mouth-to-eyes axes and their length from the
 * anchor, which the chin and strip grids need. The jaw moves between template units, where that
 * length is 1, and picture fractions, which the grid builders scale to pixels. A filled grid goes
 * to evalNetOnGrid, or to the sampling functions when only the net's inputs are wanted. The
 * readers at the end load the chin prior and the jaw template.
 */
#include "engine/recognize/pattern_evaluator.h"

#include "engine/detect/engine_paths.h"
#include "engine/detect/image_draw.h"
#include "engine/detect/wide_lanes.h"
#include "engine/recognize/number_text.h"
#include "engine/recognize/stage1_parts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace engine {
namespace {

// truncPixel holds values inside +-2^24, where every float is an integer
// or a half-integer away from one and the conversion is exact.
constexpr float kPixelLimit = 16777216.0f;

// A jaw template is 24 rows of three numbers; texts longer than this are
// read only this far.
constexpr int32_t kTemplateValues = 72;
// Only the middle number of a row is used.
constexpr int32_t kTemplateColumns = 3;
constexpr size_t kTemplateMaxBytes = 65536;

// Header fields of a bitmap file.
constexpr int32_t kBmpWidthOffset = 18;
constexpr int32_t kBmpHeightOffset = 22;
constexpr int32_t kBmpBitsOffset = 28;
constexpr int32_t kBmpBitsPerPixel = 24;
constexpr int32_t kBmpPixelBytes = 3;
constexpr int32_t kBmpGreenByte = 1;

void setGridSize(PatternGrid& grid, int32_t rows, int32_t cols)
{
    grid.rows = rows;
    grid.cols = cols;
}

// The anchor's eye midpoint E and mouth M.
struct AnchorFrame {
    float e[2];
    float m[2];
};

// The anchor holds the two eyes and then the mouth, as x, y pairs. Eyes at (0.4, 0.4) and (0.6,
// 0.4) give E = (0.5, 0.4).
AnchorFrame anchorFrame(const float anchor[6])
{
    return {{(anchor[0] + anchor[2]) / 2.0f, (anchor[1] + anchor[3]) / 2.0f}, {anchor[4], anchor[5]}};
}

// The remainder of a negative number is negative in C++, so the count is added and the remainder
// taken again: -1 becomes the last point.
int32_t wrapJawIndex(int32_t k)
{
    return (k % kJawPointCount + kJawPointCount) % kJawPointCount;
}

// Puts the bytes together by value, so the result does not depend on the host's byte order.
uint16_t readLittle16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

} // namespace

int32_t truncPixel(float v)
{
    // Written as a negated comparison so that NaN lands here too and gets the lower limit.
    // Converting NaN or a float out of range to an integer is undefined, so both limits come
    // before the cast, which drops the fraction: -0.7 gives 0.
    if (!(v > -kPixelLimit))
        return -static_cast<int32_t>(kPixelLimit);
    if (v > kPixelLimit)
        return static_cast<int32_t>(kPixelLimit);
    return static_cast<int32_t>(v);
}

// Clears the images, jaws, grids and axes and then sets the grid sizes. The order matters, because
// clearing a grid also clears its rows and cols. The anchor and what linkPatternEvaluator set are
// left as they are, while a jaw template read earlier is lost.
int32_t initPatternEvaluator(PartPatternEvaluator* ev)
{
    std::memset(ev->evalImage, 0, sizeof ev->evalImage);
    std::memset(ev->fittedJawImage, 0, sizeof ev->fittedJawImage);
    std::memset(ev->jawTemplate, 0, sizeof ev->jawTemplate);
    std::memset(ev->fittedJaw, 0, sizeof ev->fittedJaw);
    std::memset(ev->candidateJaw, 0, sizeof ev->candidateJaw);
    std::memset(static_cast<void*>(ev->chinGrids), 0, sizeof ev->chinGrids);
    std::memset(static_cast<void*>(&ev->stripGrid), 0, sizeof ev->stripGrid);
    std::memset(static_cast<void*>(&ev->halfFaceGrid), 0, sizeof ev->halfFaceGrid);
    ev->axisU[0] = ev->axisU[1] = 0.0f;
    ev->axisV[0] = ev->axisV[1] = 0.0f;
    ev->frameLength = 0.0f;
    ev->edgeTermMet = false;
    ev->useEdgeTerm = false;

    for (ChinGridPair& pair : ev->chinGrids) {
        setGridSize(pair.offsets, kChinGridRows, kChinGridCols);
        setGridSize(pair.positions, kChinGridRows, kChinGridCols);
    }
    setGridSize(ev->stripGrid, kStripGridRows, kStripGridCols);
    setGridSize(ev->halfFaceGrid, kHalfFaceGridRows, kHalfFaceGridCols);
    ev->chinGridInputs = kChinGridRows * kChinGridCols;
    ev->stripGridInputs = kStripGridRows * kStripGridCols;
    ev->halfFaceGridInputs = kHalfFaceGridRows * kHalfFaceGridCols;
    ev->squareGridInputs = kSquareGridSide * kSquareGridSide;
    return kRecogOk;
}

// Frees no memory. With the sizes at zero the grid loops run no passes until initPatternEvaluator
// sets them again.
void releasePatternEvaluator(PartPatternEvaluator* ev)
{
    for (ChinGridPair& pair : ev->chinGrids) {
        setGridSize(pair.offsets, 0, 0);
        setGridSize(pair.positions, 0, 0);
    }
    setGridSize(ev->stripGrid, 0, 0);
    setGridSize(ev->halfFaceGrid, 0, 0);
    ev->chinGridInputs = 0;
    ev->stripGridInputs = 0;
    ev->halfFaceGridInputs = 0;
    ev->squareGridInputs = 0;
}

// Keeps pointers into sides and faceFrame, so both must outlive their use through ev, and later
// changes to faceFrame show through. Only pictureBounds is copied. faceFrame holds the origin at 0
// and 1, the eye axis at 2 to 4 and the mouth axis at 5 to 7.
void linkPatternEvaluator(
    PartPatternEvaluator* ev, const SideShapeLists& sides, const float faceFrame[8], const float pictureBounds[4])
{
    // Lists that are not ready count as empty, even though their pointers are still stored.
    ev->refShapeCount = sides.ready ? sides.listCount : 0;
    ev->leftShapesRef = sides.leftShapes;
    ev->rightShapesRef = sides.rightShapes;
    ev->frameOriginRef = &faceFrame[0];
    ev->eyeAxisRef = &faceFrame[2];
    ev->mouthAxisRef = &faceFrame[5];
    std::memcpy(ev->pictureBounds, pictureBounds, sizeof ev->pictureBounds);
}

// Shifts the brightness of the whole image so that the mean of a window around (cx, cy) comes to
// about level. With a window mean of 100 and a level of 128, a pixel of 90 becomes 118 and one of
// 250 is held at 255.
void shiftWindowMean(uint8_t* image, int32_t level, int32_t cx, int32_t cy, int32_t r, int32_t w, int32_t h)
{
    // The window runs from c - r up to but not including c + r, clipped to the image. The sums are
    // 64-bit so that a far-off centre cannot overflow.
    const int64_t x0 = std::max<int64_t>(int64_t{cx} - r, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{cx} + r, w);
    const int64_t y0 = std::max<int64_t>(int64_t{cy} - r, 0);
    const int64_t y1 = std::min<int64_t>(int64_t{cy} + r, h);
    // A window wholly outside the image has no mean, so the image stays unchanged.
    if (x1 <= x0 || y1 <= y0)
        return;
    int64_t sum = 0;
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t* row = image + y * w;
        for (int64_t x = x0; x < x1; ++x)
            sum += row[x];
    }
    const float mean = static_cast<float>(sum) / static_cast<float>((x1 - x0) * (y1 - y0));
    const float shift = static_cast<float>(level);
    const int64_t n = int64_t{w} * h;
    for (int64_t i = 0; i < n; ++i) {
        const float v = static_cast<float>(image[i]) - mean + shift;
        image[i] = v < 0.0f ? 0 : (v > 255.0f ? 255 : static_cast<uint8_t>(v));
    }
}

// Takes the anchor as fractions of the image side, evens out the brightness around the mouth and
// stores the frame the grid builders use. It has to run again whenever the anchor changes. The
// checks come first, so a refused anchor leaves the image and the old axes untouched.
int32_t prepareEvaluatorImage(PartPatternEvaluator* ev)
{
    for (const float v : ev->anchor) {
        if (!std::isfinite(v)) {
            std::fprintf(stderr, "jaw fitting: anchor point is not a number\n");
            return kRecogDegeneratePoints;
        }
    }
    const AnchorFrame f = anchorFrame(ev->anchor);
    const float dx = f.e[0] - f.m[0];
    const float dy = f.e[1] - f.m[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    // Finite points can still be so far apart that the squares overflow, hence the second test. A
    // length near zero would make the divisions below meaningless.
    if (!(length >= kMinPointSeparation) || !std::isfinite(length)) {
        std::fprintf(stderr, "jaw fitting: mouth %g,%g lies on the eye midpoint\n", f.m[0], f.m[1]);
        return kRecogDegeneratePoints;
    }
    const float side = static_cast<float>(kEvalSide);
    shiftWindowMean(ev->evalImage, kEvalMouthLevel, truncPixel(f.m[0] * side), truncPixel(f.m[1] * side),
        kEvalMouthWindowRadius, kEvalSide, kEvalSide);
    // U is the unit vector from the mouth to the eye midpoint and V is U turned by a right angle.
    // With E = (0.5, 0.4) and M = (0.5, 0.8) the length is 0.4, U is (0, -1) and V is (-1, 0).
    ev->axisU[0] = dx / length;
    ev->axisU[1] = dy / length;
    ev->axisV[0] = ev->axisU[1];
    ev->axisV[1] = -ev->axisU[0];
    ev->frameLength = length;
    return kRecogOk;
}

// Starts a fit over from the template and brings the picture copy in step with it. It reads the
// anchor directly, so it does not depend on the stored axes.
void resetJawFromTemplate(PartPatternEvaluator* ev)
{
    std::memcpy(ev->fittedJaw, ev->jawTemplate, sizeof ev->fittedJaw);
    templateToImage(ev->anchor, ev->fittedJaw, ev->fittedJawImage);
}

// Maps (s, t), with t along the line from mouth to eyes and s across it, both in units of that
// line's length: (0, 0) is the mouth and (0, 1) the eye midpoint. With E = (0.5, 0.4) and M =
// (0.5, 0.8), the point (0.5, -0.5) lands at (0.3, 1.0). Both coordinates are read before out is
// written, so in and out may be the same array.
void templateToImage(const float anchor[6], const float in[kJawPointCount][2], float out[kJawPointCount][2])
{
    const AnchorFrame f = anchorFrame(anchor);
    const float dx = f.e[0] - f.m[0];
    const float dy = f.e[1] - f.m[1];
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        const float s = in[k][0];
        const float t = in[k][1];
        out[k][0] = f.m[0] + dx * t + dy * s;
        out[k][1] = f.m[1] + dy * t - dx * s;
    }
}

// The same mapping as templateToImage, but from the stored axes and length, so it needs a
// successful prepareEvaluatorImage for the current anchor. Normalising and scaling back can change
// the last bits of the result.
void templateToImageByFrame(
    const PartPatternEvaluator* ev, const float in[kJawPointCount][2], float out[kJawPointCount][2])
{
    const float ux = ev->axisU[0] * ev->frameLength;
    const float uy = ev->axisU[1] * ev->frameLength;
    const float mx = ev->anchor[4];
    const float my = ev->anchor[5];
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        const float s = in[k][0];
        const float t = in[k][1];
        out[k][0] = mx + ux * t + uy * s;
        out[k][1] = my + uy * t - ux * s;
    }
}

// The inverse of templateToImage: the foot of the perpendicular on the line from eyes to mouth
// gives t and the distance to it gives s. The mouth must not lie on the eye midpoint, since
// everything is divided by their distance.
void imageToTemplate(const float anchor[6], const float in[kJawPointCount][2], float out[kJawPointCount][2])
{
    const AnchorFrame f = anchorFrame(anchor);
    const float dx = f.e[0] - f.m[0];
    const float dy = f.e[1] - f.m[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    const float ux = dx / length;
    const float uy = dy / length;
    for (int32_t k = 0; k < kJawPointCount; ++k) {
        const float* p = in[k];
        float foot[2];
        const float dist = distPointLine(p, f.e, f.m, foot);
        float s = dist / length;
        // The distance carries no side, so the cross product with U supplies the sign. For (0.3,
        // 1.0) in the example at templateToImage it is 0.2, so s stays at 0.2 / 0.4 = 0.5.
        if ((p[0] - f.m[0]) * uy - (p[1] - f.m[1]) * ux < 0.0f)
            s = -s;
        const float fx = foot[0] - f.m[0];
        const float fy = foot[1] - f.m[1];
        float t = std::sqrt(fx * fx + fy * fy) / length;
        // Likewise a foot beyond the mouth, away from the eyes, gets a negative t; in that example
        // the foot (0.5, 1.0) gives -0.5.
        if (fx * ux + fy * uy < 0.0f)
            t = -t;
        out[k][0] = s;
        out[k][1] = t;
    }
}

// Projects each point, taken from the origin, on the two axes separately, so they need not be at
// right angles. The first two elements of an axis are its direction and the third is the divisor,
// which must not be zero: with origin (10, 20) and eye axis (1, 0, 40), the point (30, 20) gets
// 0.5 as its first coordinate.
void imageToFaceFrame(
    int32_t n, const float* in, float* out, const float eyeAxis[3], const float mouthAxis[3], const float origin[2])
{
    for (int32_t i = 0; i < n; ++i) {
        const float px = in[2 * i] - origin[0];
        const float py = in[2 * i + 1] - origin[1];
        out[2 * i] = (px * eyeAxis[0] + py * eyeAxis[1]) / eyeAxis[2];
        out[2 * i + 1] = (px * mouthAxis[0] + py * mouthAxis[1]) / mouthAxis[2];
    }
}

// Lays out a grid around (0, 0), turned to the face axes and sized by the distance between jaw
// points 6 and 7, with a scaling it along U and b along V. Only offsets are made here;
// placeChinGrid turns them into positions, so a grid can be moved without being built again.
void buildChinGrid(
    PartPatternEvaluator* ev, int32_t grid, float a, float b, const float P[kJawPointCount][2], int32_t W, int32_t H)
{
    // Both chin grids take their size from grid A, so that size must be set first.
    const int32_t rows = ev->chinGrids[kChinGridA].offsets.rows;
    const int32_t cols = ev->chinGrids[kChinGridA].offsets.cols;
    PatternGrid& offsets = ev->chinGrids[grid].offsets;
    setGridSize(offsets, rows, cols);
    setGridSize(ev->chinGrids[grid].positions, rows, cols);

    const float dx = P[6][0] - P[7][0];
    const float dy = P[6][1] - P[7][1];
    const float chinWidth = std::sqrt(dx * dx + dy * dy);
    const float alongX = a * chinWidth * ev->axisU[0];
    const float alongY = a * chinWidth * ev->axisU[1];
    const float acrossX = b * chinWidth * ev->axisV[0];
    const float acrossY = b * chinWidth * ev->axisV[1];
    const float w = static_cast<float>(W);
    const float h = static_cast<float>(H);
    for (int32_t i = 0; i < rows; ++i) {
        // The fractions start at -0.5 and stop one step short of 0.5: four rows give -0.5, -0.25,
        // 0 and 0.25.
        const float fi = static_cast<float>(i) / static_cast<float>(rows) - 0.5f;
        float(*row)[2] = offsets.positions + i * cols;
        for (int32_t j = 0; j < cols; ++j) {
            const float fj = static_cast<float>(j) / static_cast<float>(cols) - 0.5f;
            // The axes are in picture fractions, so x and y get their own pixel scale.
            row[j][0] = w * (alongX * fi + acrossX * fj);
            row[j][1] = h * (alongY * fi + acrossY * fj);
        }
    }
}

// The midpoint between jaw points 6 and 7, in pixels.
void chinGridCentre(const float P[kJawPointCount][2], int32_t W, int32_t H, float centre[2])
{
    centre[0] = static_cast<float>(W) * (P[6][0] + P[7][0]) / 2.0f;
    centre[1] = static_cast<float>(H) * (P[6][1] + P[7][1]) / 2.0f;
}

// Needs buildChinGrid for the same grid first. The centre is added to the stored offsets and not
// to the previous positions, so repeated placing does not add up.
void placeChinGrid(PartPatternEvaluator* ev, int32_t grid, const float P[kJawPointCount][2], int32_t W, int32_t H)
{
    const PatternGrid& offsets = ev->chinGrids[grid].offsets;
    PatternGrid& positions = ev->chinGrids[grid].positions;
    float centre[2];
    chinGridCentre(P, W, H, centre);
    const int32_t n = offsets.rows * offsets.cols;
    for (int32_t k = 0; k < n; ++k) {
        positions.positions[k][0] = offsets.positions[k][0] + centre[0];
        positions.positions[k][1] = offsets.positions[k][1] + centre[1];
    }
}

namespace {

// The strip's two Hermite segments of a row.
constexpr int32_t kStripSegments = 2;

// One segment of a strip row: its end points and their tangents in the
// picture, and the scale of x and y.
struct HermiteSegment {
    float k[2];
    float n[2];
    float tangentK[2];
    float tangentN[2];
    float scale[2];
};

// The Hermite weights (h00, h01, h10, h11) of every column: the same on
// every row.
struct HermiteWeights {
    float h[4][kStripGridCols];
};

// Blends the end points and tangents by the column's weights, then scales to pixels. Halfway along
// a segment the weights are 0.5, 0.5, 0.125 and -0.125.
void hermitePoint(const HermiteSegment& s, const HermiteWeights& weights, int32_t column, float out[2])
{
    for (int32_t c = 0; c < 2; ++c) {
        const float v = weights.h[0][column] * s.k[c] + weights.h[1][column] * s.n[c] +
            weights.h[2][column] * s.tangentK[c] + weights.h[3][column] * s.tangentN[c];
        out[c] = s.scale[c] * v;
    }
}

} // namespace

#if VESPERINE_WIDE_LANES
namespace {

// Eight lanes where the processor has AVX2, sixteen where it has AVX-512.
VESPERINE_TARGET_AVX2_BEGIN
namespace lanes8 {
using namespace wide8;
#include "engine/recognize/hermite_lanes.h"
} // namespace lanes8
VESPERINE_TARGET_END

VESPERINE_TARGET_AVX512_BEGIN
namespace lanes16 {
using namespace wide16;
#include "engine/recognize/hermite_lanes.h"
} // namespace lanes16
VESPERINE_TARGET_END

} // namespace
#endif

namespace {

// The positions of every row's segments, segment m of row i from column
// start[m] on, on the widest lanes.
void hermiteRows(const HermiteSegment* segments, int32_t rows, const int32_t start[kStripSegments + 1],
    const HermiteWeights& weights, int32_t cols, float* positions)
{
#if VESPERINE_WIDE_LANES
    // The two lane forms are built from one header, included once in each namespace. A change to
    // the row arithmetic therefore has to be made there and in the plain loop below, which serves
    // the remaining lane widths.
    switch (laneWidth()) {
    case lanes16::kLanes:
        lanes16::hermiteRowsLanes(segments, rows, start, weights, cols, positions);
        return;
    case lanes8::kLanes:
        lanes8::hermiteRowsLanes(segments, rows, start, weights, cols, positions);
        return;
    default:
        break;
    }
#endif
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t m = 0; m < kStripSegments; ++m) {
            // Columns count across the whole row and not from the segment's start; x and y
            // alternate in positions.
            for (int32_t j = start[m]; j < start[m + 1]; ++j)
                hermitePoint(segments[i * kStripSegments + m], weights, j, positions + 2 * (i * cols + j));
        }
    }
}

} // namespace

// Fills the strip grid along one side of the jaw. Each row is a smooth curve through three jaw
// points, moved sideways in template units by an offset that goes from a in the first row to b in
// the last. T is in template units, and the stored axes must belong to the current anchor.
void fillJawStripGrid(
    PartPatternEvaluator* ev, int32_t side, float a, float b, const float T[kJawPointCount][2], int32_t W, int32_t H)
{
    PatternGrid& grid = ev->stripGrid;
    const int32_t rows = grid.rows;
    const int32_t cols = grid.cols;
    int32_t start[kStripSegments + 1];
    // Splits the columns between the two segments, rounding the middle: five columns give starts
    // 0, 3 and 5, so segments of three and two.
    for (int32_t m = 0; m <= kStripSegments; ++m)
        start[m] = static_cast<int32_t>(static_cast<float>(cols) / 2.0f * static_cast<float>(m) + 0.5f);

    // Sample j of a segment of count samples lies at tau = (j + 0.5) / count.
    HermiteWeights weights;
    for (int32_t m = 0; m < kStripSegments; ++m) {
        const int32_t count = start[m + 1] - start[m];
        for (int32_t j = 0; j < count; ++j) {
            // Sampling at the middle of each step keeps the joint between the segments from being
            // taken twice; two samples lie at 0.25 and 0.75.
            const float tau = (static_cast<float>(j) + 0.5f) / static_cast<float>(count);
            const float tau2 = tau * tau;
            const float tau3 = tau2 * tau;
            const float h[4] = {
                2.0f * tau3 - 3.0f * tau2 + 1.0f, -2.0f * tau3 + 3.0f * tau2, tau3 - 2.0f * tau2 + tau, tau3 - tau2};
            for (int32_t q = 0; q < 4; ++q)
                weights.h[q][start[m] + j] = h[q];
        }
    }

    // Side 0 runs 3 -> 4 -> 5 down the right side, side 1 10 -> 9 -> 8 down
    // the left side; the segments use the points before and after those,
    // five in all. Their picture positions, as templateToImageByFrame maps
    // them: the part of each that no row changes, then per row the part of
    // the row's offset.
    constexpr int32_t kUsed = kStripSegments + 3;
    const int32_t step = side == kJawSideRight ? 1 : -1;
    const int32_t first = side == kJawSideRight ? 3 : 10;
    // An offset is added to s on the right side and subtracted on the left, so that one range of
    // offsets serves both sides.
    const float outward = side == kJawSideRight ? 1.0f : -1.0f;
    const float ux = ev->axisU[0] * ev->frameLength;
    const float uy = ev->axisU[1] * ev->frameLength;
    int32_t used[kUsed];
    float fixed[kUsed][2];
    for (int32_t q = 0; q < kUsed; ++q) {
        // Gives points 2 to 6 for the right side and 11 down to 7 for the left.
        used[q] = wrapJawIndex(first + step * (q - 1));
        // A row's offset changes s alone, so the part that depends on t is worked out once for the
        // whole grid.
        const float t = T[used[q]][1];
        fixed[q][0] = ev->anchor[4] + ux * t;
        fixed[q][1] = ev->anchor[5] + uy * t;
    }

    HermiteSegment segments[kStripGridRows * kStripSegments];
    for (int32_t i = 0; i < rows; ++i) {
        // Both ends are included, so there must be at least two rows: five rows from -0.2 to 0.2
        // lie 0.1 apart.
        const float offset = a + static_cast<float>(i) * (b - a) / static_cast<float>(rows - 1);
        float P[kUsed][2];
        for (int32_t q = 0; q < kUsed; ++q) {
            const float s = T[used[q]][0] + outward * offset;
            P[q][0] = fixed[q][0] + uy * s;
            P[q][1] = fixed[q][1] - ux * s;
        }
        // Segment m runs from used point m + 1 to m + 2, with the tangents
        // from its neighbours m and m + 3.
        for (int32_t m = 0; m < kStripSegments; ++m) {
            HermiteSegment& seg = segments[i * kStripSegments + m];
            for (int32_t c = 0; c < 2; ++c) {
                seg.k[c] = P[m + 1][c];
                seg.n[c] = P[m + 2][c];
                // A tangent is half the difference between the neighbours on either side. The
                // first segment's end and the second one's start use the same two neighbours, so
                // the curve passes the joint without a kink.
                seg.tangentK[c] = (P[m + 2][c] - P[m][c]) / 2.0f;
                seg.tangentN[c] = (P[m + 3][c] - P[m + 1][c]) / 2.0f;
            }
            seg.scale[0] = static_cast<float>(W);
            seg.scale[1] = static_cast<float>(H);
        }
    }
    hermiteRows(segments, rows, start, weights, cols, &grid.positions[0][0]);
}

// The left half is read with columns going up and the right half with columns going down. The
// right half thus reaches the net mirrored, and one net can score both.
void fillHalfFaceGrid(PartPatternEvaluator* ev, bool left)
{
    PatternGrid& grid = ev->halfFaceGrid;
    for (int32_t i = 0; i < grid.rows; ++i) {
        for (int32_t j = 0; j < grid.cols; ++j) {
            const int32_t column = left ? kHalfFaceLeftColumn + j : kHalfFaceRightColumn - j;
            grid.positions[i * grid.cols + j][0] = static_cast<float>(column);
            grid.positions[i * grid.cols + j][1] = static_cast<float>(kHalfFaceTopRow + i);
        }
    }
}

float evalNetOnGrid(PartPatternEvaluator* ev, NeuralNet* net, const PatternGrid& grid)
{
    return evaluateNetOnGrid(net, &grid.positions[0][0], grid.rows * grid.cols, ev->evalImage, kEvalSide);
}

void sampleEvalGrid(const GridCells& cells, const NeuralNet* net, const PatternGrid& grid, float* inputs)
{
    sampleNetOnGrid(net, &grid.positions[0][0], grid.rows * grid.cols, cells, inputs);
}

// Hands the shift on with the grid, so the grid itself stays as it is and can be sampled again
// under another shift.
void sampleMovedEvalGrid(
    const GridCells& cells, const NeuralNet* net, const PatternGrid& grid, const float shift[2], float* inputs)
{
    sampleNetOnMovedGrid(net, &grid.positions[0][0], grid.rows * grid.cols, shift, cells, inputs);
}

// Both halves share one grid, so each has to be scored before the next fill. The grid is left
// holding the left half, whose score is also the return value.
float evalSideClassifier(PartPatternEvaluator* ev, NeuralNet* net, float out[2])
{
    fillHalfFaceGrid(ev, false);
    out[kJawSideRight] = evalNetOnGrid(ev, net, ev->halfFaceGrid);
    fillHalfFaceGrid(ev, true);
    out[kJawSideLeft] = evalNetOnGrid(ev, net, ev->halfFaceGrid);
    return out[kJawSideLeft];
}

// Reads the green channel in the file's row order. Both out and size are written only once the
// whole picture has been read, so a failed call leaves them as they were.
int32_t readBmpGreenChannel(const char* path, uint8_t* out, int32_t capacity, int32_t size[2])
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::printf("%s no such file\n", path);
        return kBitmapMissing;
    }
    uint8_t header[kBmpHeaderBytes];
    // The read comes first in the condition, so the header bytes are looked at only when all of
    // them arrived.
    if (std::fread(header, 1, sizeof header, file) != sizeof header || header[0] != 'B' || header[1] != 'M' ||
        readLittle16(header + kBmpBitsOffset) != kBmpBitsPerPixel) {
        std::fclose(file);
        std::fprintf(stderr, "%s: not a 24-bit bitmap\n", path);
        return kBitmapShort;
    }
    const int32_t width = readLittle16(header + kBmpWidthOffset);
    const int32_t height = readLittle16(header + kBmpHeightOffset);
    // Two 16-bit sizes can multiply to more than 32 bits hold, hence the 64-bit product. The check
    // comes before the allocation, so the file cannot ask for more than the caller has room for.
    if (int64_t{width} * height > capacity) {
        std::fclose(file);
        std::fprintf(stderr, "%s: %d x %d pixels, room for %d\n", path, width, height, capacity);
        return kBitmapTooLarge;
    }
    const size_t bytes = static_cast<size_t>(kBmpPixelBytes) * static_cast<size_t>(width) * static_cast<size_t>(height);
    const std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes + 1]);
    const bool complete = std::fread(pixels.get(), 1, bytes, file) == bytes;
    std::fclose(file);
    if (!complete) {
        std::fprintf(stderr, "%s: bitmap ends before its %zu pixel bytes\n", path, bytes);
        return kBitmapShort;
    }
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t p = 0; p < count; ++p)
        out[p] = pixels[kBmpPixelBytes * p + kBmpGreenByte];
    size[0] = width;
    size[1] = height;
    return kBitmapRead;
}

int32_t readChinPrior(const char* path, uint8_t prior[kChinPriorPixels])
{
    // A buffer of its own keeps prior unchanged when the file is refused.
    uint8_t pixels[kChinPriorPixels];
    int32_t size[2] = {0, 0};
    const int32_t read = readBmpGreenChannel(path, pixels, kChinPriorPixels, size);
    // The capacity check lets through smaller pictures, and others with as many pixels in a
    // different shape, so both sides are compared here.
    if (read != kBitmapRead || size[0] != kChinPriorSide || size[1] != kChinPriorSide) {
        std::fprintf(stderr, "chin prior %s is not a readable %d x %d bitmap\n", path, kChinPriorSide, kChinPriorSide);
        return kRecogDataUnreadable;
    }
    std::memcpy(prior, pixels, sizeof pixels);
    return kRecogOk;
}

int32_t readJawTemplate(const char* path, float jaw[kJawPointCount][2])
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file) {
        std::fprintf(stderr, "no such file: %s\n", path);
        return kRecogDataUnreadable;
    }
    const std::unique_ptr<char[]> text(new char[kTemplateMaxBytes]);
    const size_t length = std::fread(text.get(), 1, kTemplateMaxBytes, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);

    float values[kTemplateValues];
    // A read error counts as no values, even if some text arrived before it.
    const int32_t read = failed ? 0 : parseNumbers(text.get(), length, values, kTemplateValues);
    // Undoes the parser's failure code: -5 means that four values were filled before the bad one.
    const int32_t valid = read < 0 ? -1 - read : read;
    // Takes values 1, 4, 7 and so on, so rows 0 and 1 give x and y of point 0. The loop stops at
    // the values really filled; after a bad or short file the first points may therefore be
    // replaced although an error is returned.
    for (int32_t i = 0; i < 2 * kJawPointCount && i * kTemplateColumns + 1 < valid; ++i)
        jaw[i / 2][i % 2] = values[i * kTemplateColumns + 1];
    if (read != kTemplateValues) {
        std::fprintf(stderr, "read error headtemplate.txt\n");
        if (read < 0)
            std::fprintf(stderr, "%s: value %d is not a finite number\n", path, valid);
        else
            std::fprintf(stderr, "%s: %d of %d values\n", path, read, kTemplateValues);
        return kRecogDataUnreadable;
    }
    return kRecogOk;
}

// Has to come after initPatternEvaluator, which clears the template, and before
// resetJawFromTemplate, which copies it.
int32_t readHeadTemplate(PartPatternEvaluator* ev)
{
    return readJawTemplate(headTemplatePath, ev->jawTemplate);
}

} // namespace engine
