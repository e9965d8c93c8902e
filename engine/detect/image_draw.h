#pragma once

#include <cstdint>
#include <functional>

// Drawing into gray images (width x height bytes, row-major, stride equal
// to width) and Catmull-Rom curve sampling. Every drawing function clamps each
// pixel it sets into the image, so nothing is written outside it.
//
// Normalised points are float (x, y) pairs in which 0..1 spans the image
// width and height; `stride` floats separate consecutive points (2 for
// packed pairs). A point becomes a pixel as (trunc(x * width),
// trunc(y * height)).
//
// Catmull-Rom: the segment from P1 to P2 with neighbours P0 and P3 is
// h00 P1 + h10 m1 + h01 P2 + h11 m2 at t in [0, 1), with m1 = (P2 - P0) / 2,
// m2 = (P3 - P1) / 2 and the Hermite weights. An open curve through n points
// has segments 0..n-2 whose end tangents use the end point itself; a closed
// curve has segments 0..n-1 and wraps around.
namespace engine {

// Sets the pixels of the line from (x0, y0) to (x1, y1), both ends included,
// one pixel per step along the longer axis; the other coordinate is
// trunc(k * slope) at step k. A zero-length line sets (x0, y0). Note the
// order: height before width.
void drawLine(
    uint8_t* image, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t height, int32_t width, uint8_t value);

// Draws the closed polygon through n normalised packed points (a line from
// each point to the next, and from the last back to the first).
void drawPolygon(uint8_t* image, uint8_t value, const float* points, int32_t n, int32_t width, int32_t height);

// Draws the open Catmull-Rom curve through n normalised points; nothing when
// n < 2. Segment i is sampled at t = j / steps for j < steps, with
// steps = max(1, trunc(8 * width * chord length + 0.5)), so samples lie about
// an eighth of a pixel apart; the last control point itself is not drawn.
void drawCatmullRomOpen(
    int32_t n, int32_t stride, const float* points, uint8_t value, uint8_t* image, int32_t width, int32_t height);

// As drawCatmullRomOpen, and writes the mean of control points 0..n-2 in
// pixels: mean = (trunc(sum of x * width / (n - 1)), likewise y); (0, 0)
// when n < 2.
void drawCatmullRomOpenMean(int32_t n, int32_t stride, const float* points, uint8_t value, uint8_t* image,
    int32_t mean[2], int32_t width, int32_t height);

// Draws the closed Catmull-Rom curve through n normalised points, returning
// to point 0; nothing when n < 1 (one point draws one pixel).
void drawCatmullRomClosed(
    int32_t n, int32_t stride, const float* points, uint8_t value, uint8_t* image, int32_t width, int32_t height);

// Hands plot(x, y) every pixel drawCatmullRomClosed would set, in the same
// order (a pixel may come more than once), instead of setting it.
void traceCatmullRomClosed(int32_t n, int32_t stride, const float* points, int32_t width, int32_t height,
    const std::function<void(int32_t x, int32_t y)>& plot);

// As drawCatmullRomClosed, and writes the mean of all n control points in
// pixels; (0, 0) when n < 1.
void drawCatmullRomClosedMean(int32_t n, int32_t stride, const float* points, uint8_t value, uint8_t* image,
    int32_t mean[2], int32_t width, int32_t height);

// The point at t of segment i (from point i to point i + 1) of the closed
// Catmull-Rom curve through n points (any units), indices taken modulo n.
// requires: n >= 1 and 0 <= i < n.
void catmullRomClosedPoint(int32_t n, int32_t stride, const float* points, int32_t i, float t, float out[2]);

// catmullRomClosedPoint at t[k] for k < count into out[k]: the same points,
// several at a time.
void catmullRomClosedPoints(
    int32_t n, int32_t stride, const float* points, int32_t i, const float* t, int32_t count, float (*out)[2]);

// Samples the open Catmull-Rom curve through n points (any units) at
// t = j / steps, j < steps, segment by segment, into packed (x, y) pairs.
// requires: out holds 2 * (n - 1) * steps floats.
// ensures: returns the number of pairs written, (n - 1) * steps, or 0 when
//   n < 2 or steps < 1; the last control point is not among them.
int32_t interpCatmullRom(int32_t n, int32_t stride, const float* points, float* out, int32_t steps);

// Distance from p to the infinite line through a and b; writes the foot of
// the perpendicular to foot. When a = b the line is the point a.
float distPointLine(const float p[2], const float a[2], const float b[2], float foot[2]);

} // namespace engine
