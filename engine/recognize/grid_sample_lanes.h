// Net inputs of a sample grid on several lanes at once.
//
// Included by stage1_parts.cpp once for each wide lane width it builds (no
// include guard), inside a namespace that sees one of the lane sets of
// wide_lanes.h. Each lane does gridSample's operations in its order, so the
// inputs are the same to the bit.

#include "engine/recognize/pixel_lanes.h"

// The positions of a set of lanes' samples as sampleGrayF takes them: the
// top-left pixel and the fractions across to the next pixels.
struct GridLanes {
    LaneInts x0, y0;
    LaneFloats fx, fy;
};

inline GridLanes gridLanesAt(LaneFloats x, LaneFloats y, int32_t side)
{
    // sampleGrayF clamps the position into the picture after saturating it
    // at +-1e9, then clamps the pixel and the fraction: for a position not a
    // number that gives pixel 0 and fraction 0, for any other the pixel of
    // the position clamped into [0, side - 1] and a fraction in [0, 1). The
    // max gives 0 where the position is not a number (for a position of -0
    // it gives a fraction of +0 where sampleGrayF gives -0, which weighs a
    // pixel by +0 instead of -0 and leaves the sample's sum the same); the
    // remaining clamps have nothing to do.
    const LaneFloats zero = {};
    const LaneFloats last = zero + static_cast<float>(side - 1);
    x = minLanes(maxLanes(x, zero), last);
    y = minLanes(maxLanes(y, zero), last);
    GridLanes g;
    g.x0 = __builtin_convertvector(x, LaneInts);
    g.y0 = __builtin_convertvector(y, LaneInts);
    g.fx = x - __builtin_convertvector(g.x0, LaneFloats);
    g.fy = y - __builtin_convertvector(g.y0, LaneFloats);
    return g;
}

inline GridLanes gridLanes(const float* grid, int32_t side)
{
    LaneFloats x, y;
    loadPairs(grid, x, y);
    return gridLanesAt(x, y, side);
}

// The bilinear sample / 255 of the four pixels (top-left, top-right,
// bottom-left, bottom-right), as sampleGrayF weighs them.
inline LaneFloats gridUnitSample(const GridLanes& g, LaneInts v00, LaneInts v10, LaneInts v01, LaneInts v11)
{
    const LaneFloats fx = g.fx, fy = g.fy;
    const LaneFloats sample = (1.0f - fx) * (1.0f - fy) * __builtin_convertvector(v00, LaneFloats) +
        fx * (1.0f - fy) * __builtin_convertvector(v10, LaneFloats) +
        (1.0f - fx) * fy * __builtin_convertvector(v01, LaneFloats) +
        fx * fy * __builtin_convertvector(v11, LaneFloats);
    return sample / 255.0f;
}

// inputs[k] := gridSample(grid, k, gray, side) for k < n; side at least 2.
void sampleGrid(const float* grid, int32_t n, const uint8_t* gray, int32_t side, float* inputs)
{
    const int32_t size = side * side;
    int32_t k = 0;
    for (; k + kLanes <= n; k += kLanes) {
        const GridLanes g = gridLanes(grid + 2 * k, side);
        const LaneInts x1 = clampLaneInts(g.x0 + 1, 0, side - 1);
        const LaneInts y1 = clampLaneInts(g.y0 + 1, 0, side - 1);
        const LaneInts top = pixelPairs(gray, g.y0 * side + g.x0, size);
        const LaneInts bottom = pixelPairs(gray, y1 * side + g.x0, size);
        const LaneInts same = x1 == g.x0;
        const LaneFloats unit = gridUnitSample(
            g, top & 255, same ? top & 255 : top >> 8 & 255, bottom & 255, same ? bottom & 255 : bottom >> 8 & 255);
        std::memcpy(inputs + k, &unit, sizeof unit);
    }
    for (; k < n; ++k)
        inputs[k] = gridSample(grid, k, gray, side);
}

// sampleGrid on the cells of its image at the grid's positions moved by
// shift: one gathered word a sample.
void sampleGridCells(const float* grid, int32_t n, const float shift[2], const GridCells& c, float* inputs)
{
    int32_t k = 0;
    for (; k + kLanes <= n; k += kLanes) {
        LaneFloats x, y;
        loadPairs(grid + 2 * k, x, y);
        const GridLanes g = gridLanesAt(x + shift[0], y + shift[1], c.side);
        const LaneInts cell =
            gatherWords(reinterpret_cast<const uint8_t*>(c.cells.data()), (g.y0 * c.side + g.x0) << 2);
        const LaneFloats unit = gridUnitSample(g, cell & 255, cell >> 8 & 255, cell >> 16 & 255, cell >> 24 & 255);
        std::memcpy(inputs + k, &unit, sizeof unit);
    }
    for (; k < n; ++k) {
        const float moved[2] = {grid[2 * k] + shift[0], grid[2 * k + 1] + shift[1]};
        inputs[k] = gridSample(moved, 0, c.gray, c.side);
    }
}
