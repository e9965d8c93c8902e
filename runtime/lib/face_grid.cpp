/*
 * Builds the shared, unevenly spaced grid and does the geometry that depends on it or on
 * eyes-and-mouth rectangles. initGridTables fills the line positions first and then the lookup
 * tables derived from them; the index searches, and through them applyFaceShape, read both. The
 * rectangle helpers do not touch the grid: a rectangle is taken from a face's feature points, may
 * be levelled, and then serves convPoint as source or target. canConvPoint tests beforehand what
 * convPoint only asserts.
 */
#include "runtime/lib/face_grid.h"

#include <algorithm>
#include <cmath>

#include "runtime/lib/face_model.h"

namespace runtime {

FaceGrid faceGrid = {};

namespace {

// Position of grid line `index` of `cells` along one axis, from 0 to 1. Over
// t = span x index / cells, an edge cubic c(t) = t^3 - a t^2 + b t on [0, 1]
// meets an evenly spaced band of slope 1 on [1, span - 1], mirrored at the far
// edge; the cubic's slope b at the image edge widens the cells there.
float axisPosition(int32_t index, int32_t cells, float span, float a, float b)
{
    const auto cubic = [a, b](float t) { return t * t * t - a * t * t + b * t; };
    // For the columns (span 5, a 4, b 6) cubic(1) is 3, so lift is 2 and total 9: t = 1 lands on
    // 3/9 and t = 4 on 6/9, which puts three of the five units of t in the middle third. Any a and
    // b must keep 3 - 2a + b = 1, the cubic's slope at t = 1, or the spacing jumps where the
    // pieces meet.
    const float lift = cubic(1.0f) - 1.0f;
    const float total = span + 2.0f * lift;
    const float t = span * static_cast<float>(index) / static_cast<float>(cells);
    float value;
    if (t < 1.0f)
        value = cubic(t);
    else if (t < span - 1.0f)
        value = t + lift;
    else
        value = total - cubic(span - t);
    return value / total;
}

// Columns: the middle third of the width gets three fifths of the columns.
void buildColumns(FaceGrid& grid)
{
    const int32_t columns = grid.columns;
    for (int32_t j = 0; j <= columns; ++j)
        grid.columnPositions[j] = axisPosition(j, columns, 5.0f, 4.0f, 6.0f);
    for (int32_t k = 0; k < kGridLookupSize; ++k) {
        const float v = static_cast<float>(k) / 100.0f;
        int32_t j = 0;
        while (j < columns && grid.columnPositions[j] <= v)
            ++j;
        // j stopped at the first line right of v, so the cell holding v starts one before it. At v
        // = 1 the loop ends at j = columns, giving the last cell.
        grid.columnLookup[k] = std::max(j - 1, 0);
    }
}

// Rows, counted from the top: half of them cover the middle third.
void buildRows(FaceGrid& grid)
{
    const int32_t rows = grid.rows;
    // Filled from the far end, so row 0 gets position 1 and the last row 0.
    for (int32_t i = 0; i <= rows; ++i)
        grid.rowPositions[rows - i] = axisPosition(i, rows, 4.0f, 3.0f, 4.0f);
    for (int32_t k = 0; k < kGridLookupSize; ++k) {
        const float v = static_cast<float>(k) / 100.0f;
        int32_t j = rows;
        while (j > 0 && grid.rowPositions[j] <= v)
            --j;
        // Row j is the last one above v, but y can be almost 0.01 higher than v, so the search
        // starts one row earlier. With 48 rows, v = 0.5 is row 24 itself; j stops at 23 and 22 is
        // stored.
        grid.rowLookup[k] = std::max(j - 1, 0);
    }
}

// Left and right edge of a rectangle at height t (measured on its left side);
// below the bottom the bottom edge is used, above the top the sides are
// extrapolated.
void edgesAtHeight(const EyeMouthRect& rect, float t, float& left, float& right)
{
    // Sides that converge downwards would cross if extended: in kReferenceRect the width 0.16 +
    // 0.04 t would reach 0 at t = -4.
    if (t >= 0.0f) {
        left = rect.lBtm.x + t * (rect.lTop.x - rect.lBtm.x);
        right = rect.rBtm.x + t * (rect.rTop.x - rect.rBtm.x);
    } else {
        left = rect.lBtm.x;
        right = rect.rBtm.x;
    }
}

float heightInRect(const EyeMouthRect& rect, float y)
{
    // 0 at lBtm and 1 at lTop; a valid rectangle keeps the divisor above 0.
    return (y - rect.lBtm.y) / (rect.lTop.y - rect.lBtm.y);
}

Point2 segmentMean(const CharaSegment& segment)
{
    Point2 sum = {0.0f, 0.0f};
    for (int32_t k = 0; k < segment.num; ++k) {
        sum.x += segment.points[k].x;
        sum.y += segment.points[k].y;
    }
    const float n = static_cast<float>(segment.num);
    return {sum.x / n, sum.y / n};
}

} // namespace

int initGridTables(const GridSpec* spec)
{
    const GridSpec grid = spec ? *spec : GridSpec{kDefaultGridCells, kDefaultGridCells, 1};
    const auto outOfRange = [](int32_t cells) {
        // One unsigned comparison tests both ends: 19 - 20 wraps to a huge value, and 81 - 20 = 61
        // exceeds 60.
        return static_cast<uint32_t>(cells - kMinGridCells) > static_cast<uint32_t>(kMaxGridCells - kMinGridCells);
    };
    if (outOfRange(grid.columns) || outOfRange(grid.rows)) {
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
        return 0;
    }
    // The counts go in before the builders, which read them. Vertex arrays made for other counts
    // no longer match the stride used in applyFaceShape.
    faceGrid.columns = grid.columns;
    faceGrid.rows = grid.rows;
    faceGrid.gridFlag = grid.flag;
    buildColumns(faceGrid);
    buildRows(faceGrid);
    return 1;
}

int32_t getXIndex(float x)
{
    ZU_ASSERT(x >= 0.0f && x <= 1.0f);
    const int32_t columns = faceGrid.columns;
    int32_t i = faceGrid.columnLookup[static_cast<int32_t>(x * 100.0f)];
    // Steps past each line at or left of x, so the cell is one back. With 48 columns, x = 0.5
    // starts at 24, stops at 25 and returns 24.
    while (i < columns && faceGrid.columnPositions[i] <= x)
        ++i;
    return i - 1;
}

int32_t getYIndex(float y)
{
    ZU_ASSERT(y >= 0.0f && y <= 1.0f);
    const int32_t rows = faceGrid.rows;
    int32_t i = faceGrid.rowLookup[static_cast<int32_t>(y * 100.0f)];
    while (i < rows && faceGrid.rowPositions[i] >= y)
        ++i;
    // Still right if the start row already lies below y: even at 80 rows the thinnest row is 1/120
    // high, so two rows span more than the 0.01 of a lookup step.
    return i - 1;
}

bool isEyeMouthRectValid(const EyeMouthRect& rect)
{
    return rect.lTop.y > rect.lBtm.y && rect.rTop.y > rect.rBtm.y && rect.rTop.x > rect.lTop.x &&
        rect.rBtm.x > rect.lBtm.x;
}

bool canConvPoint(const EyeMouthRect& from, const EyeMouthRect& to, Point2 in)
{
    // Checked first, since heightInRect divides by the height of the left side.
    if (!isEyeMouthRectValid(from) || !isEyeMouthRectValid(to))
        return false;
    const float t = heightInRect(from, in.y);
    float fromLeft, fromRight, toLeft, toRight;
    edgesAtHeight(from, t, fromLeft, fromRight);
    edgesAtHeight(to, t, toLeft, toRight);
    // Valid rectangles have positive width up to their top; only above it can the sides meet. A
    // width of 0.2 at the bottom and 0.1 at the top reaches 0 at t = 2.
    return fromRight - fromLeft > 0.0f && toRight - toLeft > 0.0f;
}

void convPoint(const EyeMouthRect* from, const EyeMouthRect* to, const Point2* in, Point2* out, Point2* outScale)
{
    ZU_ASSERT(from->lTop.y > from->lBtm.y);
    ZU_ASSERT(from->rTop.y > from->rBtm.y);
    ZU_ASSERT(from->rTop.x > from->lTop.x);
    ZU_ASSERT(from->rBtm.x > from->lBtm.x);
    ZU_ASSERT(to->lTop.y > to->lBtm.y);
    ZU_ASSERT(to->rTop.y > to->rBtm.y);
    ZU_ASSERT(to->rTop.x > to->lTop.x);
    ZU_ASSERT(to->rBtm.x > to->lBtm.x);

    const Point2 point = *in; // out may be in
    const float t = heightInRect(*from, point.y);
    out->y = to->lBtm.y + t * (to->lTop.y - to->lBtm.y);

    float fromLeft, fromRight, toLeft, toRight;
    edgesAtHeight(*from, t, fromLeft, fromRight);
    edgesAtHeight(*to, t, toLeft, toRight);
    // u is not clamped, so points beside the rectangle are carried too. From kReferenceRect, (0.5,
    // 0.42) has t = 0.5 and edges 0.41 and 0.59, hence u = 0.5.
    const float u = (point.x - fromLeft) / (fromRight - fromLeft);
    out->x = toLeft + u * (toRight - toLeft);

    outScale->x = (toRight - toLeft) / (fromRight - fromLeft);
    outScale->y = (to->lTop.y - to->lBtm.y) / (from->lTop.y - from->lBtm.y);
    ZU_ASSERT(outScale->x != 0.0f);
    ZU_ASSERT(outScale->y != 0.0f);
}

void applyFaceShape(const FaceModel* face, float (*points)[3], int32_t count)
{
    ZU_ASSERT(face->grayImages[0] != nullptr && face->vertices.current != nullptr);
    const int32_t stride = faceGrid.columns + 1;
    const float* rest = faceGrid.columnPositions;
    const float* restY = faceGrid.rowPositions;
    const float* vertices = face->vertices.current;
    const uint8_t* depth = face->grayImages[0];
    const int32_t width = face->imageWidth;
    const int32_t height = face->imageHeight;
    const float scale = face->faceScale;

    for (int32_t n = 0; n < count; ++n) {
        float* p = points[n];
        // The clamped copies keep the depth read and the index searches in range, while a point
        // outside the image still moves with the nearest border cell.
        const float cx = std::clamp(p[0], 0.0f, 1.0f);
        const float cy = std::clamp(p[1], 0.0f, 1.0f);

        // Depth row 0 belongs to y = 0, whereas grid row 0 lies at y = 1, so the two row numbers
        // run in opposite directions.
        const int32_t row = static_cast<int32_t>(cy * static_cast<float>(height - 1));
        const int32_t column = static_cast<int32_t>(cx * static_cast<float>(width - 1));
        p[2] = 2.0f * scale * static_cast<float>(depth[row * width + column]) / 255.0f - scale;

        const int32_t c = getXIndex(cx);
        const int32_t r = getYIndex(cy);
        const float cx0 = rest[c];
        const float cx1 = rest[c + 1];
        const float cy0 = restY[r];
        const float cy1 = restY[r + 1];
        ZU_ASSERT(cx1 > cx0);
        ZU_ASSERT(cy1 < cy0);
        const float s = (cx - cx0) / (cx1 - cx0);
        // u is 1 on the upper line r and 0 on r + 1. With s = 0.25 and u = 0.5 the weights are
        // 0.375, 0.125, 0.375 and 0.125; they sum to 1, so a cell shifted as a whole shifts the
        // point equally.
        const float u = (cy - cy1) / (cy0 - cy1);

        const int32_t a = r * stride + c; // corners A (r, c), B (r, c + 1), C (r + 1, c), D (r + 1, c + 1)
        const int32_t b = a + 1;
        const int32_t cc = a + stride;
        const int32_t d = cc + 1;
        const float wa = (1.0f - s) * u;
        const float wb = s * u;
        const float wc = (1.0f - s) * (1.0f - u);
        const float wd = s * (1.0f - u);
        p[0] += wa * (vertices[3 * a] - rest[c]) + wb * (vertices[3 * b] - rest[c + 1]) +
            wc * (vertices[3 * cc] - rest[c]) + wd * (vertices[3 * d] - rest[c + 1]);
        p[1] += wa * (vertices[3 * a + 1] - restY[r]) + wb * (vertices[3 * b + 1] - restY[r]) +
            wc * (vertices[3 * cc + 1] - restY[r + 1]) + wd * (vertices[3 * d + 1] - restY[r + 1]);
    }
}

Point2 mouthLineDirection(const EyeMouthRect& rect)
{
    const float dx = rect.rBtm.x - rect.lBtm.x;
    const float dy = rect.rBtm.y - rect.lBtm.y;
    ZU_ASSERT(dx > 0.0f);
    const float length = std::sqrt(dx * dx + dy * dy);
    return {dx / length, dy / length};
}

EyeMouthRect levelledRect(const EyeMouthRect& rect, Point2 pivot)
{
    const Point2 along = mouthLineDirection(rect);
    // Turning by the mouth line's angle backwards: (x, y) -> R(-angle) (x, y).
    const auto level = [&](Point2 p) {
        const float x = p.x - pivot.x;
        const float y = p.y - pivot.y;
        // along holds the cosine and sine of the angle. For along = (0.8, 0.6), the offset (0.8,
        // 0.6) becomes (1, 0), a level line.
        return Point2{pivot.x + x * along.x + y * along.y, pivot.y - x * along.y + y * along.x};
    };
    const EyeMouthRect levelled = {level(rect.rTop), level(rect.lTop), level(rect.rBtm), level(rect.lBtm)};
    return isEyeMouthRectValid(levelled) ? levelled : rect;
}

void initThisRectPhoto(const FaceChara* chara, EyeMouthRect* rect)
{
    const CharaSegment* segment = chara->segment;
    ZU_ASSERT(segment[CHARA_EYE_RIGHT].num > 0);
    ZU_ASSERT(segment[CHARA_EYE_LEFT].num > 0);
    ZU_ASSERT(segment[CHARA_MOUTH].num > 0);
    ZU_ASSERT(
        segment[CHARA_EYE_RIGHT].num <= 32 && segment[CHARA_EYE_LEFT].num <= 32 && segment[CHARA_MOUTH].num <= 32);
    rect->rTop = segmentMean(segment[CHARA_EYE_RIGHT]);
    rect->lTop = segmentMean(segment[CHARA_EYE_LEFT]);
    // The mouth points must run from the smaller x to the larger. A single point gives both
    // corners the same place, which isEyeMouthRectValid rejects.
    rect->lBtm = segment[CHARA_MOUTH].points[0];
    rect->rBtm = segment[CHARA_MOUTH].points[segment[CHARA_MOUTH].num - 1];
}

void initThisRectDrawn(const FaceChara* chara, EyeMouthRect* rect)
{
    // Points up to index 5 are read, so the layout segment must be filled before the call.
    const CharaSegment& layout = chara->segment[CHARA_DRAWN_EYE_LAYOUT];
    rect->rTop = layout.points[1];
    rect->lTop = layout.points[0];
    rect->rBtm = layout.points[5];
    rect->lBtm = layout.points[4];
}

} // namespace runtime
