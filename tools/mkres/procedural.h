#pragma once

// Small procedural drawing kit for the face textures and item pictures:
// deterministic noise (a hash of the lattice point, never the C library's
// generator), colour arithmetic and an RGBA canvas of floats with straight
// (not premultiplied) alpha.
//
// Canvas rows run in texture order: row 0 is v = 0, the first row a texture
// upload takes, which the face runtime draws at the bottom. Conversions to
// file order (top row first) happen where files are written.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mkres::proc {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

inline Rgb rgb(uint32_t hex)
{
    return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0};
}
inline Rgb mix(Rgb a, Rgb b, double t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb scale(Rgb a, double k)
{
    return {a.r * k, a.g * k, a.b * k};
}
inline Rgb add(Rgb a, Rgb b)
{
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

inline double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}
inline double smoothstep(double edge0, double edge1, double x)
{
    const double t = clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3 - 2 * t);
}
inline uint8_t toByte(double v)
{
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0));
}

// A value in [0, 1) for an integer lattice point and a seed.
inline double hash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 0x8da6b343u ^ static_cast<uint32_t>(y) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (h & 0xffffffu) / double(0x1000000);
}

// Smooth value noise in [0, 1] at (x, y), one lattice cell per unit.
inline double noise(double x, double y, uint32_t seed)
{
    const double fx = std::floor(x), fy = std::floor(y);
    const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    const double a = hash(ix, iy, seed), b = hash(ix + 1, iy, seed);
    const double c = hash(ix, iy + 1, seed), d = hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Fractal sum of `octaves` noises, each twice the frequency and half the
// weight of the one before; in [0, 1].
inline double fbm(double x, double y, int octaves, uint32_t seed)
{
    double sum = 0, weight = 0.5, total = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * noise(x, y, seed + 131 * o);
        total += weight;
        x *= 2.03;
        y *= 2.03;
        weight *= 0.5;
    }
    return sum / total;
}

// Thin branching lines: 1 on the zero crossings of a fractal noise, falling
// to 0 at `width` from them.
inline double ridges(double x, double y, int octaves, uint32_t seed, double width)
{
    const double n = fbm(x, y, octaves, seed) * 2 - 1;
    return smoothstep(width, 0.0, std::fabs(n));
}

// An RGBA picture of doubles, straight alpha.
class Canvas {
public:
    Canvas(int width, int height)
        : m_width(width)
        , m_height(height)
        , m_pixels(size_t(width) * height * 4, 0.0)
    {
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    double* at(int x, int y) { return &m_pixels[(size_t(y) * m_width + x) * 4]; }
    const double* at(int x, int y) const { return &m_pixels[(size_t(y) * m_width + x) * 4]; }

    void set(int x, int y, Rgb c, double alpha)
    {
        double* p = at(x, y);
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = alpha;
    }

    // Lays colour `c` with coverage `alpha` over the pixel.
    void over(int x, int y, Rgb c, double alpha)
    {
        alpha = clamp01(alpha);
        if (alpha <= 0)
            return;
        double* p = at(x, y);
        const double outAlpha = alpha + p[3] * (1 - alpha);
        const double k = outAlpha > 0 ? alpha / outAlpha : 0;
        p[0] += (c.r - p[0]) * k;
        p[1] += (c.g - p[1]) * k;
        p[2] += (c.b - p[2]) * k;
        p[3] = outAlpha;
    }

    // Calls paint(x, y, u, v) for every pixel, u and v its centre in [0, 1].
    template<typename Paint>
    void forEach(Paint&& paint)
    {
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x)
                paint(x, y, (x + 0.5) / m_width, (y + 0.5) / m_height);
        }
    }

    // 8-bit RGBA, rows in texture order (row 0 first).
    std::vector<uint8_t> rgbaBytes() const
    {
        std::vector<uint8_t> bytes(m_pixels.size());
        for (size_t i = 0; i < m_pixels.size(); ++i)
            bytes[i] = toByte(m_pixels[i]);
        return bytes;
    }

    // 8-bit RGBA, rows in file order (the last canvas row first).
    std::vector<uint8_t> rgbaBytesTopFirst() const
    {
        std::vector<uint8_t> bytes(m_pixels.size());
        const size_t row = size_t(m_width) * 4;
        for (int y = 0; y < m_height; ++y) {
            const double* source = &m_pixels[size_t(m_height - 1 - y) * row];
            for (size_t i = 0; i < row; ++i)
                bytes[size_t(y) * row + i] = toByte(source[i]);
        }
        return bytes;
    }

    // A copy `factor` times smaller on each side, each pixel the mean of the
    // pixels it replaces (colour weighted by alpha).
    Canvas shrunk(int factor) const
    {
        Canvas out(m_width / factor, m_height / factor);
        for (int y = 0; y < out.height(); ++y) {
            for (int x = 0; x < out.width(); ++x) {
                double sum[4] = {};
                for (int dy = 0; dy < factor; ++dy) {
                    for (int dx = 0; dx < factor; ++dx) {
                        const double* p = at(x * factor + dx, y * factor + dy);
                        for (int c = 0; c < 3; ++c)
                            sum[c] += p[c] * p[3];
                        sum[3] += p[3];
                    }
                }
                const double k = sum[3] > 0 ? 1 / sum[3] : 0;
                out.set(x, y, {sum[0] * k, sum[1] * k, sum[2] * k}, sum[3] / (factor * factor));
            }
        }
        return out;
    }

private:
    int m_width;
    int m_height;
    std::vector<double> m_pixels;
};

} // namespace mkres::proc
