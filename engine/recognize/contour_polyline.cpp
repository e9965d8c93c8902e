/*
 * Fits a polyline to a bright, nearly horizontal line in a square gray image and keeps its heap
 * records consistent while it is edited. New points go through insertContourPoint, where
 * relinkSegments restores the rule that segment i joins points i and i + 1. searchContourEdges
 * moves points vertically, from the middle outward, by comparing pixel sums along each segment.
 * refineContourWidth sets the width of each half: it tries scale factors on a scratch copy, finds
 * a plateau in the ridge responses and rescales the real line. Pixels are read through pixelAt,
 * which counts everything outside the image as 0.
 */
#include "engine/recognize/contour_polyline.h"

namespace engine {

namespace {

// Pixel coordinate -> integer, truncated toward zero. Far-off or non-finite
// values are pinned well outside the image so that the conversion stays
// defined; the pixel readers then see them as outside.
int pinnedPixel(float p)
{
    constexpr float kLimit = 1.0e6f;
    // Written as a negated comparison so that NaN, which fails every comparison, also takes this
    // branch instead of reaching the cast.
    if (!(p > -kLimit))
        return -static_cast<int>(kLimit);
    if (p > kLimit)
        return static_cast<int>(kLimit);
    return static_cast<int>(p);
}

// Normalised coordinate -> pixel.
int toPixel(float v, int width)
{
    return pinnedPixel(v * static_cast<float>(width));
}

int pixelAt(const uint8_t* gray, int width, int x, int y)
{
    if (x < 0 || y < 0 || x >= width || y >= width)
        return 0;
    return gray[y * width + x];
}

// Slope of the segment p-q; a vertical segment counts as flat.
float slopeBetween(const ContourPoint& p, const ContourPoint& q)
{
    float dx = p.x - q.x;
    if (dx == 0.0f)
        return 0.0f;
    return (p.y - q.y) / dx;
}

// y at x on the line through (x0, y0) and (x1, y1), or `same` when the two
// points share their x.
float lineY(float x, float x0, float y0, float x1, float y1, float same)
{
    float dx = x1 - x0;
    if (dx == 0.0f)
        return same;
    return y0 + (x - x0) * (y1 - y0) / dx;
}

void relinkSegments(ContourPolyline* line)
{
    // Inserting shifts the point pointers but leaves the segment records in their slots, so every
    // record is pointed anew at its two neighbours.
    for (int i = 0; i < line->segmentCount; ++i) {
        line->segments[i]->start = line->points[i];
        line->segments[i]->end = line->points[i + 1];
    }
}

// Sum of the pixels along the segment from column xa (row ya) to column xb
// (row yb), one pixel per column.
int sumAlongSegment(const uint8_t* gray, int width, int xa, int ya, int xb, int yb)
{
    if (xa > xb)
        return 0;
    if (xa == xb)
        return pixelAt(gray, width, xa, ya);
    // Rows are truncated toward zero relative to ya: from row 16 to row 13 over 20 columns the
    // slope is -0.15, so column 10 has offset -1.5 and reads row 15.
    float slope = static_cast<float>(yb - ya) / static_cast<float>(xb - xa);
    int sum = 0;
    for (int j = 0; j <= xb - xa; ++j)
        sum += pixelAt(gray, width, xa + j, ya + static_cast<int>(static_cast<float>(j) * slope));
    return sum;
}

} // namespace

int insertContourPoint(ContourPolyline* line, int index, ContourPoint* point)
{
    int n = line->pointCount;
    // On an empty line n is 0, so index 0 is refused and only -2 and -1 are accepted.
    if (index < -2 || index >= n || n >= kContourMaxPoints)
        return -1;
    if (index == -2) {
        line->points[n] = point;
    } else {
        int at = index == -1 ? 0 : index + 1;
        // Runs from the top down so that no pointer is overwritten before it has been moved.
        for (int i = n; i > at; --i)
            line->points[i] = line->points[i - 1];
        line->points[at] = point;
    }
    line->pointCount = n + 1;
    line->segmentCount = n;
    if (line->segmentCount >= 1) {
        // The new record goes into the last slot wherever the point went in. Existing records keep
        // their slot, and so their result fields, even though their end points may change.
        line->segments[line->segmentCount - 1] = new ContourSegment{};
        relinkSegments(line);
    }
    return line->pointCount;
}

int addContourPoint(ContourPolyline* line, int index, float x, float y)
{
    auto* point = new ContourPoint{x, y};
    int result = insertContourPoint(line, index, point);
    if (result < 0)
        delete point;
    return result;
}

void subdivideContour(ContourPolyline* line)
{
    // Read once, because each insertion raises segmentCount and the loop must cover only the
    // original segments.
    int segments = line->segmentCount;
    for (int k = 0; k < segments; ++k) {
        // After k midpoints, original segment k starts at position 2k. With three points, k = 0
        // inserts between positions 0 and 1, and the second segment then lies at positions 2 and
        // 3.
        const ContourPoint& a = *line->points[2 * k];
        const ContourPoint& b = *line->points[2 * k + 1];
        if (addContourPoint(line, 2 * k, (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f) < 0)
            return;
    }
}

void appendContourCopy(const ContourPolyline* source, ContourPolyline* destination)
{
    for (int i = 0; i < source->pointCount; ++i)
        addContourPoint(destination, -2, source->points[i]->x, source->points[i]->y);
}

void copyContourCoords(const ContourPolyline* source, ContourPolyline* destination)
{
    int n = source->pointCount < destination->pointCount ? source->pointCount : destination->pointCount;
    for (int i = 0; i < n; ++i)
        *destination->points[i] = *source->points[i];
}

void scaleContourSide(ContourPolyline* line, int side, float factor)
{
    int n = line->pointCount;
    if (n < 3)
        return;
    // Five points give mid = 2 and two moving points on each side; four give mid = 1, so only
    // point 0 or point 3 moves.
    int mid = (n - 1) / 2;
    float cx = line->points[mid]->x;
    // The old coordinates are kept because the loop overwrites points whose former positions are
    // still needed to interpolate later ones.
    float xs[kContourMaxPoints];
    float ys[kContourMaxPoints];
    for (int i = 0; i < n; ++i) {
        xs[i] = line->points[i]->x;
        ys[i] = line->points[i]->y;
    }

    for (int j = 0; j < mid; ++j) {
        int k = side < 0 ? j : n - 1 - j;
        float x = cx + factor * (xs[k] - cx);
        float y;
        if (side < 0) {
            // Walks outward from the middle to the first old point at or beyond x, then
            // interpolates between it and its inner neighbour. If none reaches that far, i ends at
            // -1 and the outermost segment is extended.
            int i = mid - 1;
            while (i >= 0 && !(xs[i] <= x))
                --i;
            y = i >= 0 ? lineY(x, xs[i + 1], ys[i + 1], xs[i], ys[i], ys[i])
                       : lineY(x, xs[0], ys[0], xs[1], ys[1], ys[0]);
        } else {
            int i = mid + 1;
            while (i <= n - 1 && !(xs[i] >= x))
                ++i;
            y = i <= n - 1 ? lineY(x, xs[i - 1], ys[i - 1], xs[i], ys[i], ys[i])
                           : lineY(x, xs[n - 1], ys[n - 1], xs[n - 2], ys[n - 2], ys[n - 1]);
        }
        line->points[k]->x = x;
        line->points[k]->y = y;
    }
}

int ridgeResponse(const uint8_t* gray, int width, int x, int y)
{
    // Each neighbour is halved separately, so 255 contributes 127. An evenly lit area does not
    // cancel out: at value 200 the result is 800 + 100 + 100 - 400 = 600.
    return 4 * pixelAt(gray, width, x, y) + pixelAt(gray, width, x, y - 1) / 2 + pixelAt(gray, width, x, y + 1) / 2 -
        pixelAt(gray, width, x, y - 2) - pixelAt(gray, width, x, y + 2);
}

void searchSegmentShift(ContourSegment* segment, int side, const uint8_t* gray, int range, int width)
{
    int xa = toPixel(segment->start->x, width);
    int ya = toPixel(segment->start->y, width);
    int xb = toPixel(segment->end->x, width);
    int yb = toPixel(segment->end->y, width);

    // Pixel sums are never negative, so the first shift tried always replaces this floor; the
    // strict comparison below then keeps the earliest shift among equals.
    int bestSum = kContourShiftSearchFloor;
    int bestShift = 0;
    for (int d = -range; d <= range; ++d) {
        int rowStart = side < 0 ? ya + d : ya;
        int rowEnd = side < 0 ? yb : yb + d;
        int sum = sumAlongSegment(gray, width, xa, rowStart, xb, rowEnd);
        if (sum > bestSum) {
            bestSum = sum;
            bestShift = d;
        }
    }

    float w = static_cast<float>(width);
    // Only the chosen side's fields are written. The row is a whole pixel, so the fraction of the
    // old y is lost even when the best shift is 0.
    if (side < 0) {
        segment->startX = segment->start->x;
        segment->startY = static_cast<float>(ya + bestShift) / w;
    } else {
        segment->endX = segment->end->x;
        segment->endY = static_cast<float>(yb + bestShift) / w;
    }
}

void searchContourEdges(ContourPolyline* line, const uint8_t* gray, int range, int width)
{
    if (line->segmentCount < 2)
        return;
    // Index of the middle point, which stays fixed. With 8 segments c is 4 and the passes handle
    // segments 3 and 4, then 2 and 5, and so on. With 3 segments c is 1 and point 3 is not moved.
    int c = line->segmentCount / 2;
    ContourPoint** p = line->points;
    for (int i = 0; i < c; ++i) {
        // The inner end of this segment is the middle point or was fitted in the previous pass, so
        // only the outer end is searched.
        ContourSegment* left = line->segments[c - 1 - i];
        searchSegmentShift(left, -1, gray, range, width);
        *p[c - 1 - i] = {left->startX, left->startY};

        ContourSegment* right = line->segments[c + i];
        searchSegmentShift(right, 1, gray, range, width);
        *p[c + 1 + i] = {right->endX, right->endY};

        // The prediction centres the next search: after a step from row 30 to row 28, the next
        // point starts at row 27. The last pass has no further point to predict.
        if (i < c - 1) {
            p[c - 2 - i]->y = p[c - 1 - i]->y + 0.5f * (p[c - 1 - i]->y - p[c - i]->y);
            p[c + 2 + i]->y = p[c + 1 + i]->y + 0.5f * (p[c + 1 + i]->y - p[c + i]->y);
        }
    }
}

int contourWidthUnitStep(float from)
{
    return static_cast<int>((1.0f - from) / kContourWidthStep + 0.5f);
}

int scanContourWidth(
    ContourPolyline* line, const uint8_t* gray, float from, float to, int width, int* startResponses, int* endResponses)
{
    // Slots past the last step must read as 0, because findResponsePlateau reads a fixed span
    // however many steps were made.
    for (int k = 0; k < kContourWidthMaxSteps; ++k)
        startResponses[k] = endResponses[k] = 0;
    int n = line->pointCount;
    if (n < 3)
        return 0;

    freeContourScratch(line);
    line->scratch = new ContourPolyline{};
    ContourPolyline* scratch = line->scratch;
    appendContourCopy(line, scratch);
    ContourPoint** q = scratch->points;
    float w = static_cast<float>(width);

    int steps = 0;
    for (float m = from; m <= to && steps < kContourWidthMaxSteps; m += kContourWidthStep) {
        // Restores the line's own coordinates before each scaling; otherwise the factors would
        // multiply from step to step.
        copyContourCoords(line, scratch);
        scaleContourSide(scratch, -1, m);
        int x = toPixel(q[0]->x, width);
        float slope = slopeBetween(*q[0], *q[1]);
        int sum = 0;
        // Follows the outermost segment inward. Both axes are scaled by the same width, so the
        // normalised slope also serves as rows per column.
        for (int i = 0; i < kContourWidthProbe; ++i)
            sum += ridgeResponse(gray, width, x + i, pinnedPixel(q[0]->y * w + slope * static_cast<float>(i)));
        startResponses[steps] = sum;

        copyContourCoords(line, scratch);
        scaleContourSide(scratch, 1, m);
        x = toPixel(q[n - 1]->x, width);
        slope = slopeBetween(*q[n - 1], *q[n - 2]);
        sum = 0;
        for (int i = 0; i < kContourWidthProbe; ++i)
            sum += ridgeResponse(gray, width, x - i, pinnedPixel(q[n - 1]->y * w - slope * static_cast<float>(i)));
        endResponses[steps] = sum;
        ++steps;
    }

    freeContourScratch(line);
    return steps;
}

void findResponsePlateau(const int* responses, int unitStep, int* plateauLast, int* plateauEnd)
{
    int best = kContourShiftSearchFloor;
    int bestIndex = 0;
    for (int i = 0; i < kContourWidthPlateauSpan; ++i) {
        if (responses[i] > best) {
            best = responses[i];
            bestIndex = i;
        }
    }
    *plateauLast = unitStep;
    *plateauEnd = unitStep;
    // Nothing stands out, so both results stay at unitStep; this also avoids dividing by zero
    // below.
    if (best == 0)
        return;

    float top = static_cast<float>(best);
    bool endFound = false;
    // The search does not stop at the first drop. For 10, 50, 100, 90, 80, 79, 100 the end is
    // index 5, but the last plateau index is 6.
    for (int i = bestIndex; i < kContourWidthPlateauSpan; ++i) {
        bool onPlateau = static_cast<float>(responses[i]) / top >= kContourWidthPlateauLevel;
        if (onPlateau)
            *plateauLast = i;
        if (!onPlateau && !endFound) {
            *plateauEnd = i;
            endFound = true;
        }
    }
}

void refineContourWidth(ContourPolyline* line, const uint8_t* gray, float from, float to, int width)
{
    if (line->pointCount < 3)
        return;
    int startResponses[kContourWidthMaxSteps];
    int endResponses[kContourWidthMaxSteps];
    scanContourWidth(line, gray, from, to, width, startResponses, endResponses);

    int unitStep = contourWidthUnitStep(from);
    int last;
    int end;
    findResponsePlateau(startResponses, unitStep, &last, &end);
    // With from = 0.6, last = 50 and end = 51, the middle is 0.5 * 1.10 + 0.5 * 1.11 = 1.105 and
    // the factor about 0.873. With both at unitStep the middle is about 1, so the half still
    // shrinks to 0.79.
    float startFactor =
        kContourWidthShrink * (0.5f * (from + kContourWidthStep * last) + 0.5f * (from + kContourWidthStep * end));
    findResponsePlateau(endResponses, unitStep, &last, &end);
    float endFactor =
        kContourWidthShrink * (0.5f * (from + kContourWidthStep * last) + 0.5f * (from + kContourWidthStep * end));

    scaleContourSide(line, -1, startFactor);
    scaleContourSide(line, 1, endFactor);
}

void freeContourPoints(ContourPolyline* line)
{
    // Covers the whole capacity rather than the counts; unused slots must be null, which delete
    // ignores. Clearing each slot makes a second call harmless.
    for (int i = 0; i < kContourMaxPoints; ++i) {
        delete line->points[i];
        line->points[i] = nullptr;
        delete line->segments[i];
        line->segments[i] = nullptr;
    }
    line->pointCount = 0;
    line->segmentCount = 0;
}

void freeContourPolyline(ContourPolyline* line)
{
    freeContourPoints(line);
}

int freeContourScratch(ContourPolyline* line)
{
    if (line->scratch) {
        freeContourPoints(line->scratch);
        delete line->scratch;
        line->scratch = nullptr;
    }
    return 0;
}

} // namespace engine
