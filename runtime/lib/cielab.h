#pragma once

// CIELAB for sRGB colours (D65 white), the colour space the face's skin and
// lid measures compare in: lightness L* and the two colour axes a* and b*.

#include <cmath>

namespace runtime {

struct Lab {
    float l = 0, a = 0, b = 0;
};

// One sRGB channel, 0 to 1, to linear light.
inline float linearOfSrgb(float c)
{
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

inline float labCurve(float t)
{
    return t > 216.0f / 24389.0f ? std::cbrt(t) : (24389.0f / 27.0f * t + 16.0f) / 116.0f;
}

inline float labCurveInverse(float f)
{
    return f > 6.0f / 29.0f ? f * f * f : (116.0f * f - 16.0f) * 27.0f / 24389.0f;
}

// Linear-light red, green and blue, 0 to 1, to CIELAB.
inline Lab labOfLinear(float r, float g, float b)
{
    const float x = labCurve((0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f);
    const float y = labCurve(0.2126f * r + 0.7152f * g + 0.0722f * b);
    const float z = labCurve((0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f);
    return {116.0f * y - 16.0f, 500.0f * (x - y), 200.0f * (y - z)};
}

} // namespace runtime
