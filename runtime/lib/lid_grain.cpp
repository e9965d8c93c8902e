#include "runtime/lib/lid_grain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace runtime {

namespace {

// The bands' box radii, in texture pixels: band k is the departure of the
// mean over kReach[k] from the mean over kReach[k + 1].
constexpr std::array<int32_t, kGrainBands + 1> kReach = {0, 1, 3, 8};
constexpr int32_t kWidest = kReach[kGrainBands];
// No measured box is smaller than this many texture pixels a side.
constexpr int32_t kLeastSide = 12;
// The largest share of departures left out of their mean: a rim, a crease
// or a lash crossing the skin.
constexpr float kOutliers = 0.15f;

// A grid of luminances, row by row.
struct Grid {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<float> values;

    float at(int32_t x, int32_t y) const { return values[size_t(y) * size_t(width) + size_t(x)]; }
};

// The mean over (2 reach + 1)^2 around each point, the grid's edge repeated
// beyond it.
Grid boxMean(const Grid& in, int32_t reach)
{
    Grid rows{in.width, in.height, std::vector<float>(in.values.size())};
    const float share = 1.0f / float(2 * reach + 1);
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            float sum = 0;
            for (int32_t k = -reach; k <= reach; ++k)
                sum += in.at(std::clamp(x + k, 0, in.width - 1), y);
            rows.values[size_t(y) * size_t(in.width) + size_t(x)] = sum * share;
        }
    Grid out{in.width, in.height, std::vector<float>(in.values.size())};
    for (int32_t y = 0; y < in.height; ++y)
        for (int32_t x = 0; x < in.width; ++x) {
            float sum = 0;
            for (int32_t k = -reach; k <= reach; ++k)
                sum += rows.at(x, std::clamp(y + k, 0, in.height - 1));
            out.values[size_t(y) * size_t(in.width) + size_t(x)] = sum * share;
        }
    return out;
}

// The mean over (2 reach + 1)^2 taken twice: a box's mean alone lets
// pixel-to-pixel changes through into every band.
Grid smoothed(const Grid& in, int32_t reach)
{
    return boxMean(boxMean(in, reach), reach);
}

// A grid's bands and its widest mean.
struct Bands {
    std::array<Grid, kGrainBands> band;
    Grid mean;
};

Bands bandsOf(const Grid& grid)
{
    Bands bands;
    Grid narrower = grid;
    for (int32_t k = 0; k < kGrainBands; ++k) {
        Grid wider = smoothed(grid, kReach[k + 1]);
        bands.band[k] = narrower;
        for (size_t i = 0; i < grid.values.size(); ++i)
            bands.band[k].values[i] -= wider.values[i];
        narrower = std::move(wider);
    }
    bands.mean = std::move(narrower);
    return bands;
}

// The mean of |band / scale| over the grid's inside (kWidest from its
// edge), scale the widest mean or 1, leaving out the largest kOutliers of
// them.
float departure(const Grid& band, const Grid* scale)
{
    std::vector<float> departures;
    for (int32_t y = kWidest; y < band.height - kWidest; ++y)
        for (int32_t x = kWidest; x < band.width - kWidest; ++x)
            departures.push_back(std::abs(band.at(x, y)) / (scale ? std::max(scale->at(x, y), 8.0f) : 1.0f));
    if (departures.empty())
        return 0;
    const size_t kept = departures.size() - size_t(kOutliers * float(departures.size()));
    std::nth_element(departures.begin(), departures.begin() + (kept - 1), departures.end());
    float sum = 0;
    for (size_t i = 0; i < kept; ++i)
        sum += departures[i];
    return sum / float(kept);
}

// The mean of |a pixel - its right neighbour| / scale (the widest mean, or
// 1) over the grid's inside, leaving out the largest kOutliers of them.
float neighbourStep(const Grid& grid, const Grid* scale)
{
    Grid steps{grid.width, grid.height, std::vector<float>(grid.values.size(), 0.0f)};
    for (int32_t y = 0; y < grid.height; ++y)
        for (int32_t x = 0; x + 1 < grid.width; ++x)
            steps.values[size_t(y) * size_t(grid.width) + size_t(x)] = grid.at(x + 1, y) - grid.at(x, y);
    return departure(steps, scale);
}

// A fixed pattern of -1 to 1.
float noise(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ (seed + 1u) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(h & 0xffff) / 32767.5f - 1.0f;
}

float bilinear(const Grid& grid, float x, float y)
{
    const int32_t x0 = std::clamp(int32_t(x), 0, grid.width - 2);
    const int32_t y0 = std::clamp(int32_t(y), 0, grid.height - 2);
    const float a = std::clamp(x - float(x0), 0.0f, 1.0f), c = std::clamp(y - float(y0), 0.0f, 1.0f);
    return (1 - a) * (1 - c) * grid.at(x0, y0) + a * (1 - c) * grid.at(x0 + 1, y0) + (1 - a) * c * grid.at(x0, y0 + 1) +
        a * c * grid.at(x0 + 1, y0 + 1);
}

// The photo's pixels the grain may lie on, in texture pixels, from the
// finest; the grain changes from pixel to pixel at most kStepSlack times as
// much as the skin before it moves to larger ones.
constexpr std::array<float, 6> kPhotoPixels = {1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f};
constexpr float kStepSlack = 1.1f;
constexpr std::array<float, 2> kStepRange = {0.05f, 4.0f};

// Noise on a lattice of `cell` texture pixels, between its points bilinear.
float cellNoise(float x, float y, float cell, uint32_t seed)
{
    const float u = x / cell, v = y / cell;
    const int32_t u0 = int32_t(std::floor(u)), v0 = int32_t(std::floor(v));
    const float a = u - float(u0), c = v - float(v0);
    return (1 - a) * (1 - c) * noise(u0, v0, seed) + a * (1 - c) * noise(u0 + 1, v0, seed) +
        (1 - a) * c * noise(u0, v0 + 1, seed) + a * c * noise(u0 + 1, v0 + 1, seed);
}

// A width x height grid of texture pixels holding the sum of the bands, each
// grown from its own noise on the photo's pixels (`cell`), smoothed at the
// band's narrower scale (a band cut from raw noise kept much of its changes
// from one pixel to the next) and brought to the skin's strength.
Grid grownBands(GrainSpectrum spectrum, float cell, uint32_t seed, int32_t width, int32_t height)
{
    Grid field{width, height, std::vector<float>(size_t(width) * size_t(height), 0.0f)};
    for (int32_t k = 0; k < kGrainBands; ++k) {
        Grid pattern{width, height, {}};
        pattern.values.reserve(field.values.size());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pattern.values.push_back(cellNoise(float(x), float(y), cell, seed * kGrainBands + uint32_t(k)));
        const Grid band = bandsOf(smoothed(pattern, std::max(kReach[k], 1))).band[k];
        const float gain = spectrum.strength[k] / std::max(departure(band, nullptr), 1e-6f);
        for (size_t i = 0; i < field.values.size(); ++i)
            field.values[i] += gain * band.values[i];
    }
    return field;
}

} // namespace

GrainSpectrum measureGrain(const uint8_t* rgba, int32_t width, int32_t height, TextureBox box)
{
    const int32_t left = std::clamp(box.left, 0, width), right = std::clamp(box.right, 0, width);
    const int32_t top = std::clamp(box.top, 0, height), bottom = std::clamp(box.bottom, 0, height);
    if (right - left < kLeastSide || bottom - top < kLeastSide)
        return {};
    Grid grid{right - left, bottom - top, {}};
    grid.values.reserve(size_t(grid.width) * size_t(grid.height));
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) {
            const uint8_t* p = rgba + (size_t(y) * size_t(width) + size_t(x)) * 4;
            grid.values.push_back(0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2]));
        }
    const Bands bands = bandsOf(grid);
    GrainSpectrum spectrum;
    for (int32_t k = 0; k < kGrainBands; ++k)
        spectrum.strength[k] = departure(bands.band[k], &bands.mean);
    spectrum.step = neighbourStep(grid, &bands.mean);
    return spectrum;
}

void growGrain(
    GrainSpectrum spectrum, float stepX, float stepY, uint32_t seed, float* grain, int32_t columns, int32_t rows)
{
    // The pattern is grown on a grid of texture pixels around the picture
    // and filtered as the skin was measured, each band brought to the skin's
    // strength; the picture samples it at its own pixels.
    const int32_t pad = kWidest + 1;
    // Steps out of kStepRange (or not numbers) are taken at its nearer end.
    const auto bounded = [](float step) {
        return step >= kStepRange[0] ? std::min(step, kStepRange[1]) : kStepRange[0];
    };
    const float sx = bounded(stepX), sy = bounded(stepY);
    const int32_t width = int32_t(std::ceil(float(columns) * sx)) + 2 * pad;
    const int32_t height = int32_t(std::ceil(float(rows) * sy)) + 2 * pad;
    // A photo smaller than the face texture was enlarged into it, and its
    // skin changes from one texture pixel to the next far less than its
    // bands would have it: the pattern's noise lies on the photo's own
    // pixels, the first of kPhotoPixels (in texture pixels) at which it
    // changes no more than the skin does.
    Grid field;
    for (float cell : kPhotoPixels) {
        field = grownBands(spectrum, cell, seed, width, height);
        if (neighbourStep(field, nullptr) <= kStepSlack * spectrum.step)
            break;
    }
    const float step = neighbourStep(field, nullptr);
    if (step > spectrum.step)
        for (float& v : field.values)
            v *= spectrum.step / step;
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x)
            grain[size_t(y) * size_t(columns) + size_t(x)] =
                bilinear(field, float(pad) + (float(x) + 0.5f) * sx, float(pad) + (float(y) + 0.5f) * sy);
}

} // namespace runtime
