#pragma once

#include "engine/detect/image_draw.h"

#include <cmath>
#include <cstdint>

// Plane geometry of the eye fitting. Eye shapes and outlines are stored as
// packed float (x, y) pairs; the steps read them as EyeVec values and write
// them back. All arithmetic is single precision.
namespace engine {

struct EyeVec {
    float x;
    float y;
};

inline EyeVec operator+(EyeVec a, EyeVec b)
{
    return {a.x + b.x, a.y + b.y};
}
inline EyeVec operator-(EyeVec a, EyeVec b)
{
    return {a.x - b.x, a.y - b.y};
}
inline EyeVec operator*(float k, EyeVec a)
{
    return {k * a.x, k * a.y};
}
inline EyeVec operator/(EyeVec a, float k)
{
    return {a.x / k, a.y / k};
}

inline float dot(EyeVec a, EyeVec b)
{
    return a.x * b.x + a.y * b.y;
}
inline float length(EyeVec a)
{
    return std::sqrt(a.x * a.x + a.y * a.y);
}

// a turned a quarter turn counter-clockwise.
inline EyeVec perpendicular(EyeVec a)
{
    return {-a.y, a.x};
}

inline EyeVec midpoint(EyeVec a, EyeVec b)
{
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
}

// v / |v|, or `fallback` when v has no direction (zero or not finite): the
// fitting's own geometry never produces such a v, and the fallback keeps the
// steps finite when a caller's does.
inline EyeVec unitOr(EyeVec v, EyeVec fallback)
{
    const float l = length(v);
    if (!(l > 0.0f) || !std::isfinite(l))
        return fallback;
    return v / l;
}

inline EyeVec pointAt(const float* points, int32_t i)
{
    return {points[2 * i], points[2 * i + 1]};
}

inline void storePoint(float* points, int32_t i, EyeVec p)
{
    points[2 * i] = p.x;
    points[2 * i + 1] = p.y;
}

// Foot of the perpendicular from p on the line through a and b (a itself
// when a = b).
inline EyeVec footOnLine(EyeVec p, EyeVec a, EyeVec b)
{
    const float pp[2] = {p.x, p.y}, pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y};
    float foot[2];
    distPointLine(pp, pa, pb, foot);
    return {foot[0], foot[1]};
}

// p moved to foot + k (p - foot): its distance from the line through a and
// b multiplied by k.
inline EyeVec scaleFromLine(EyeVec p, EyeVec a, EyeVec b, float k)
{
    const EyeVec f = footOnLine(p, a, b);
    return f + k * (p - f);
}

// The lid centre of a six-point eye shape: the mean of points 1, 2, 4, 5.
inline EyeVec lidCentre(const float shape[12])
{
    return {(shape[2] + shape[4] + shape[8] + shape[10]) / 4.0f, (shape[3] + shape[5] + shape[9] + shape[11]) / 4.0f};
}

} // namespace engine
