/*
 * Reduces a picture's alpha to a coarse grid of marked blocks and uses it to tell which face grid
 * cells have something to draw. measureCoverage has to fill a LayerCoverage before coveredCells
 * can leave cells out; while the coverage is not known, every cell is kept.
 */
#include "runtime/lib/layer_buffers.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "runtime/lib/face_grid.h"

namespace runtime::layer_buffers {

namespace {

// The coverage block of a texture coordinate (clamped, as the texture's
// edges are) on a side of `side` blocks.
int32_t coverageBlock(float t, int32_t side)
{
    // With 8 blocks, t = 0.5 gives block 4, and t = 1 gives 8, which is clamped to the last block,
    // 7.
    return std::clamp(int32_t(std::floor(t * float(side))), 0, side - 1);
}

} // namespace

uint8_t* copyBytes(const uint8_t* bytes, size_t count)
{
    auto* copy = allocate<uint8_t>(count);
    if (copy)
        std::memcpy(copy, bytes, count);
    return copy;
}

size_t vertexCount()
{
    return static_cast<size_t>(gridVertexCount());
}

void coveredCells(const LayerCoverage& coverage, const float* u, const float* v, size_t step, uint8_t* keep)
{
    const int32_t columns = faceGrid.columns;
    const int32_t rows = faceGrid.rows;
    const int32_t width = coverage.columns;
    const int32_t height = coverage.rows;
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
            if (!coverage.known) {
                keep[i * columns + j] = 1;
                continue;
            }
            // Start values outside 0 to 1, so the first corner in that range replaces them.
            float u0 = 2, u1 = -1, v0 = 2, v1 = -1;
            for (int32_t corner = 0; corner < 4; ++corner) {
                // Corners run left to right, then down: with 4 columns there are 5 vertices a row,
                // and cell (1, 2) has the vertices 7, 8, 12 and 13.
                const size_t vertex = size_t((i + corner / 2) * (columns + 1) + j + corner % 2) * step;
                u0 = std::min(u0, u[vertex]);
                u1 = std::max(u1, u[vertex]);
                v0 = std::min(v0, v[vertex]);
                v1 = std::max(v1, v[vertex]);
            }
            // With 8 blocks, u from 0.3 to 0.45 covers blocks 2 to 3, and the margin makes that 1
            // to 4.
            const int32_t bx0 = std::max(coverageBlock(u0, width) - 1, 0);
            const int32_t bx1 = std::min(coverageBlock(u1, width) + 1, width - 1);
            const int32_t by0 = std::max(coverageBlock(v0, height) - 1, 0);
            const int32_t by1 = std::min(coverageBlock(v1, height) + 1, height - 1);
            uint8_t covered = 0;
            for (int32_t by = by0; by <= by1 && !covered; ++by) {
                for (int32_t bx = bx0; bx <= bx1 && !covered; ++bx)
                    covered = coverage.blocks[by * width + bx];
            }
            keep[i * columns + j] = covered;
        }
    }
}

void measureCoverage(LayerCoverage* coverage, const uint8_t* alpha, size_t step, int32_t width, int32_t height)
{
    std::fill(std::begin(coverage->blocks), std::end(coverage->blocks), uint8_t{0});
    // At least 1 even for an empty picture, whose loops below then do not run.
    coverage->columns = std::clamp(width, 1, kLayerCoverageSide);
    coverage->rows = std::clamp(height, 1, kLayerCoverageSide);
    const int32_t columns = coverage->columns;
    for (int32_t y = 0; y < height; ++y) {
        // Multiplied in 64 bits so that a large picture cannot overflow. For a height of 10 in 4
        // rows, y = 7 gives 28 / 10, row 2.
        const int32_t by = int32_t(int64_t{y} * coverage->rows / height);
        const uint8_t* row = alpha + size_t(y) * size_t(width) * step;
        for (int32_t x = 0; x < width; ++x) {
            if (row[step * size_t(x)])
                coverage->blocks[by * columns + int32_t(int64_t{x} * columns / width)] = 1;
        }
    }
    coverage->known = width > 0 && height > 0;
}

} // namespace runtime::layer_buffers
