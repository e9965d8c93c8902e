/*
 * Draws lines, polygons and Catmull-Rom curves into byte images, and samples such curves as plain
 * points. For a curve, openSegment or closedSegment picks the four control points of each piece,
 * catmullRom evaluates it, and traceSegment turns the samples into clamped pixels for a callback.
 * Lines and polygons go through drawLine and setClamped instead. The sampling functions at the end
 * share the curve arithmetic but skip the pixel conversion, so their points may be in any unit.
 * Nothing is kept between calls.
 */
#include "engine/detect/image_draw.h"

#include "engine/detect/lanes.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Catmull-Rom drawing takes 8 samples per pixel of chord.
constexpr float kSamplesPerPixel = 8.0f;
// Normalised coordinates beyond this many pixels saturate before conversion.
constexpr float kPixelLimit = 16777216.0f; // 2^24

struct Point {
    float x;
    float y;
};

inline Point pointAt(const float* points, int32_t stride, int32_t i)
{
    // The index is widened before the multiplication, so a large i * stride does not overflow 32
    // bits. The stride counts floats, not bytes.
    const float* p = points + static_cast<size_t>(i) * stride;
    return {p[0], p[1]};
}

// trunc(v), saturated to +-2^24 (NaN gives 0) so the conversion is defined.
inline int32_t truncSaturated(float v)
{
    // Converting a float outside the int32_t range is undefined, hence the limits come first. NaN
    // fails both comparisons and is caught after them. Truncation goes towards zero, so -0.7 gives
    // 0.
    constexpr int32_t kLimit = static_cast<int32_t>(kPixelLimit);
    if (v >= kPixelLimit)
        return kLimit;
    if (v <= -kPixelLimit)
        return -kLimit;
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(v);
}

inline void setClamped(uint8_t* image, int64_t x, int64_t y, int32_t width, int32_t height, uint8_t value)
{
    // A pixel outside the image is moved to the nearest border pixel, not dropped: at width 10, x
    // = 14 sets column 9. Width and height must be at least 1, because std::clamp needs its bounds
    // in order.
    const int64_t cx = std::clamp<int64_t>(x, 0, width - 1);
    const int64_t cy = std::clamp<int64_t>(y, 0, height - 1);
    image[cy * width + cx] = value;
}

// The curve point at t of the segment P1 -> P2 with neighbours P0 and P3.
inline Point catmullRom(Point p0, Point p1, Point p2, Point p3, float t)
{
    // At t = 0 the weights are 1, 0, 0, 0, which gives exactly p1; at t = 0.5 they are 0.5, 0.125,
    // 0.5 and -0.125. catmullRomClosedPoints repeats these formulas in lanes, so a change here has
    // to be made there too.
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    const float h11 = t3 - t2;
    const Point m1 = {(p2.x - p0.x) / 2.0f, (p2.y - p0.y) / 2.0f};
    const Point m2 = {(p3.x - p1.x) / 2.0f, (p3.y - p1.y) / 2.0f};
    return {h00 * p1.x + h10 * m1.x + h01 * p2.x + h11 * m2.x, h00 * p1.y + h10 * m1.y + h01 * p2.y + h11 * m2.y};
}

// The curve runs from p1 to p2; p0 and p3 only shape the tangents at those two ends.
struct Segment {
    Point p0, p1, p2, p3;
};

// Segment i of the open curve through n points.
inline Segment openSegment(const float* points, int32_t stride, int32_t n, int32_t i)
{
    // At the ends the missing neighbour is replaced by the end point itself. With n = 4, segment 0
    // uses points 0, 0, 1, 2 and segment 2 uses 1, 2, 3, 3.
    return {pointAt(points, stride, std::max(i - 1, 0)), pointAt(points, stride, i), pointAt(points, stride, i + 1),
        pointAt(points, stride, std::min(i + 2, n - 1))};
}

// Segment i of the closed curve through n points.
inline Segment closedSegment(const float* points, int32_t stride, int32_t n, int32_t i)
{
    // Adding n keeps the left operand of % from being negative, since -1 % n is -1 in C++. With n
    // = 4, segment 0 uses points 3, 0, 1, 2 and segment 3 uses 2, 3, 0, 1.
    return {pointAt(points, stride, (i - 1 + n) % n), pointAt(points, stride, i), pointAt(points, stride, (i + 1) % n),
        pointAt(points, stride, (i + 2) % n)};
}

// Hands plot(x, y) the pixels of one segment, clamped into the image, with
// steps set by its chord length.
template<typename Plot>
void traceSegment(const Segment& s, int32_t width, int32_t height, Plot&& plot)
{
    const float dx = s.p2.x - s.p1.x;
    const float dy = s.p2.y - s.p1.y;
    const float chord = std::sqrt(dx * dx + dy * dy);
    // A chord of 0.1 at width 100 gives trunc(80.5) = 80 steps. The minimum of 1 keeps the
    // division below defined and still plots one pixel when both ends coincide.
    const int32_t steps = std::max(1, truncSaturated(kSamplesPerPixel * static_cast<float>(width) * chord + 0.5f));
    // t stops short of 1, so p2 is left to the next segment, which starts on it at t = 0.
    for (int32_t j = 0; j < steps; ++j) {
        const Point c = catmullRom(s.p0, s.p1, s.p2, s.p3, static_cast<float>(j) / static_cast<float>(steps));
        const int32_t x = truncSaturated(c.x * static_cast<float>(width));
        const int32_t y = truncSaturated(c.y * static_cast<float>(height));
        plot(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
    }
}

// Draws one segment.
void drawSegment(const Segment& s, uint8_t value, uint8_t* image, int32_t width, int32_t height)
{
    traceSegment(s, width, height,
        [&](int32_t x, int32_t y) { image[static_cast<size_t>(y) * static_cast<size_t>(width) + x] = value; });
}

// mean = trunc(sum of the first `count` control points in pixels / count).
void controlPointMean(
    const float* points, int32_t stride, int32_t count, int32_t width, int32_t height, int32_t mean[2])
{
    mean[0] = mean[1] = 0;
    if (count < 1)
        return;
    // Positions are summed as fractions and truncated once at the end. At width 4, x values 0.375
    // and 0.625 give (1.5 + 2.5) / 2 = 2, where truncating each first would give 1.
    float sumX = 0.0f, sumY = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const Point p = pointAt(points, stride, i);
        sumX += p.x * static_cast<float>(width);
        sumY += p.y * static_cast<float>(height);
    }
    mean[0] = truncSaturated(sumX / static_cast<float>(count));
    mean[1] = truncSaturated(sumY / static_cast<float>(count));
}

} // namespace

void drawLine(
    uint8_t* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t height, int32_t width, uint8_t value)
{
    if (width <= 0 || height <= 0)
        return;
    // Differences are taken in 64 bits because the distance between two int32_t values may not fit
    // in 32.
    const int64_t spanX = static_cast<int64_t>(x1) - x0;
    const int64_t spanY = static_cast<int64_t>(y1) - y0;
    const float dx = static_cast<float>(spanX);
    const float dy = static_cast<float>(spanY);
    // Stepping along the longer axis leaves no gaps. Ties and zero-length lines come here, so dy
    // is never 0 in the other branch.
    if (std::fabs(dx) >= std::fabs(dy)) {
        const int64_t step = spanX < 0 ? -1 : 1;
        // Ending at spanX + step includes the last pixel in both directions: a span of -3 visits
        // 0, -1, -2, -3. A zero span runs once, and the test on spanX avoids 0 / 0.
        for (int64_t k = 0; k != spanX + step; k += step) {
            // The offset from y0 is truncated, so direction matters: (0, 0) to (4, 2) sets rows 0,
            // 0, 1, 1, 2 for columns 0 to 4, while the reverse line sets rows 0, 1, 1, 2, 2.
            const int64_t y = spanX == 0 ? y0 : y0 + static_cast<int64_t>(static_cast<float>(k) * dy / dx);
            setClamped(image, x0 + k, y, width, height, value);
        }
    } else {
        const int64_t step = spanY < 0 ? -1 : 1;
        for (int64_t k = 0; k != spanY + step; k += step)
            setClamped(image, x0 + static_cast<int64_t>(static_cast<float>(k) * dx / dy), y0 + k, width, height, value);
    }
}

void drawPolygon(uint8_t* image, uint8_t value, const float* points, int32_t n, int32_t width, int32_t height)
{
    const auto pixel = [&](int32_t i, int32_t& x, int32_t& y) {
        x = truncSaturated(points[2 * i] * static_cast<float>(width));
        y = truncSaturated(points[2 * i + 1] * static_cast<float>(height));
    };
    for (int32_t i = 0; i < n; ++i) {
        int32_t xa, ya, xb, yb;
        pixel(i, xa, ya);
        // The remainder closes the outline. Corners become whole pixels before drawing, so
        // neighbouring edges meet at the same pixel; a single point becomes a line to itself.
        pixel((i + 1) % n, xb, yb);
        drawLine(image, xa, ya, xb, yb, height, width, value);
    }
}

void drawCatmullRomOpen(
    int32_t n, int32_t stride, const float* points, uint8_t value, uint8_t* image, int32_t width, int32_t height)
{
    for (int32_t i = 0; i + 1 < n; ++i)
        drawSegment(openSegment(points, stride, n, i), value, image, width, height);
}

void drawCatmullRomOpenMean(int32_t n, int32_t stride, const float* points, uint8_t value, uint8_t* image,
    int32_t mean[2], int32_t width, int32_t height)
{
    drawCatmullRomOpen(n, stride, points, value, image, width, height);
    // The last control point is left out of the mean, so two points give just point 0. Passing 0
    // for fewer than two points makes the mean (0, 0).
    controlPointMean(points, stride, n >= 2 ? n - 1 : 0, width, height, mean);
}

void drawCatmullRomClosed(
    int32_t n, int32_t stride, const float* points, uint8_t value, uint8_t* image, int32_t width, int32_t height)
{
    for (int32_t i = 0; i < n; ++i)
        drawSegment(closedSegment(points, stride, n, i), value, image, width, height);
}

void traceCatmullRomClosed(int32_t n, int32_t stride, const float* points, int32_t width, int32_t height,
    const std::function<void(int32_t x, int32_t y)>& plot)
{
    // An empty image has no pixel to clamp to, so plot is not called at all.
    if (width <= 0 || height <= 0)
        return;
    for (int32_t i = 0; i < n; ++i)
        traceSegment(closedSegment(points, stride, n, i), width, height, plot);
}

void drawCatmullRomClosedMean(int32_t n, int32_t stride, const float* points, uint8_t value, uint8_t* image,
    int32_t mean[2], int32_t width, int32_t height)
{
    drawCatmullRomClosed(n, stride, points, value, image, width, height);
    controlPointMean(points, stride, n, width, height, mean);
}

void catmullRomClosedPoint(int32_t n, int32_t stride, const float* points, int32_t i, float t, float out[2])
{
    // Only the neighbours of i wrap around; i itself is used as given and must be in range.
    const Segment s = closedSegment(points, stride, n, i);
    const Point c = catmullRom(s.p0, s.p1, s.p2, s.p3, t);
    out[0] = c.x;
    out[1] = c.y;
}

void catmullRomClosedPoints(
    int32_t n, int32_t stride, const float* points, int32_t i, const float* t, int32_t count, float (*out)[2])
{
    const Segment s = closedSegment(points, stride, n, i);
    // The tangents depend on the segment and not on t, so they are computed once, with the same
    // formulas as in catmullRom.
    const Point m1 = {(s.p2.x - s.p0.x) / 2.0f, (s.p2.y - s.p0.y) / 2.0f};
    const Point m2 = {(s.p3.x - s.p1.x) / 2.0f, (s.p3.y - s.p1.y) / 2.0f};
    int32_t k = 0;
    // Four parameters in lanes, each term as catmullRom computes it.
    for (; k + kLaneCount <= count; k += kLaneCount) {
        const Floats4 u = loadFloats4(t + k);
        const Floats4 u2 = u * u;
        const Floats4 u3 = u2 * u;
        const Floats4 h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
        const Floats4 h10 = u3 - 2.0f * u2 + u;
        const Floats4 h01 = -2.0f * u3 + 3.0f * u2;
        const Floats4 h11 = u3 - u2;
        const Floats4 x = h00 * s.p1.x + h10 * m1.x + h01 * s.p2.x + h11 * m2.x;
        const Floats4 y = h00 * s.p1.y + h10 * m1.y + h01 * s.p2.y + h11 * m2.y;
        // Lanes 0 to 3 of the shuffle come from x and 4 to 7 from y, so each store writes two x, y
        // pairs in order: first out[k] and out[k + 1], then the next two.
        storeFloats4(out[k], __builtin_shufflevector(x, y, 0, 4, 1, 5));
        storeFloats4(out[k + 2], __builtin_shufflevector(x, y, 2, 6, 3, 7));
    }
    // Handles what is left after the full groups; with count 6, entries 4 and 5 are done here.
    for (; k < count; ++k) {
        const Point c = catmullRom(s.p0, s.p1, s.p2, s.p3, t[k]);
        out[k][0] = c.x;
        out[k][1] = c.y;
    }
}

int32_t interpCatmullRom(int32_t n, int32_t stride, const float* points, float* out, int32_t steps)
{
    if (n < 2 || steps < 1)
        return 0;
    int32_t written = 0;
    for (int32_t i = 0; i + 1 < n; ++i) {
        const Segment s = openSegment(points, stride, n, i);
        // The output index runs on across segments while j restarts. Steps are even in t, not in
        // distance; n = 3 with steps = 4 writes 8 pairs.
        for (int32_t j = 0; j < steps; ++j, ++written) {
            const Point c = catmullRom(s.p0, s.p1, s.p2, s.p3, static_cast<float>(j) / static_cast<float>(steps));
            out[2 * written] = c.x;
            out[2 * written + 1] = c.y;
        }
    }
    return written;
}

float distPointLine(const float p[2], const float a[2], const float b[2], float foot[2])
{
    const float ux = b[0] - a[0];
    const float uy = b[1] - a[1];
    const float length2 = ux * ux + uy * uy;
    // t is not limited to 0..1, so the foot may lie beyond a or b: for a = (0, 0), b = (2, 0), p =
    // (5, 3), t = 2.5, the foot is (5, 0) and the distance 3. A zero length gives t = 0, which
    // puts the foot on a without dividing.
    const float t = length2 > 0.0f ? ((p[0] - a[0]) * ux + (p[1] - a[1]) * uy) / length2 : 0.0f;
    foot[0] = a[0] + t * ux;
    foot[1] = a[1] + t * uy;
    const float ex = p[0] - foot[0];
    const float ey = p[1] - foot[1];
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace engine
