#include "runtime/lib/flat_cells.h"

#include <algorithm>

namespace runtime {

namespace {

constexpr int32_t kMaxMergedVertices = (kMaxGridCells + 1) * (kMaxGridCells + 1);
constexpr int32_t kNoRectangle = -1;

// Work arrays of the one thread that draws, kept between calls so that a
// frame allocates nothing.
struct MergeWork {
    uint8_t atRest[kMaxMergedVertices];
    uint8_t chosen[kMaxMergedCells];
    uint8_t flat[kMaxMergedCells];
    uint8_t emitted[kMaxMergedCells];
    int32_t owner[kMaxMergedCells]; // first cell of the cell's rectangle, or kNoRectangle
    int32_t spanColumns[kMaxMergedCells];
    int32_t spanRows[kMaxMergedCells];
};

MergeWork work;

// The top-left vertex of a cell's six indices is the smallest of them.
int32_t cornerOf(const uint16_t* cell)
{
    return *std::min_element(cell, cell + 6);
}

bool isFlat(const float* vertices, const uint8_t* atRest, int32_t corner, int32_t width)
{
    const int32_t around[4] = {corner, corner + 1, corner + width, corner + width + 1};
    const float depth = vertices[3 * corner + 2];
    for (int32_t v : around) {
        if (!atRest[v] || !(vertices[3 * v + 2] == depth))
            return false;
    }
    return true;
}

// Marks the rectangles of flat cells, row by row: each free flat cell widens
// to the right, then grows downward while the whole width stays flat and
// free. Single cells stay as they are.
void findRectangles(int32_t columns, int32_t rows)
{
    std::fill_n(work.owner, columns * rows, kNoRectangle);
    const auto free = [&](int32_t cell) { return work.flat[cell] && work.owner[cell] == kNoRectangle; };
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
            const int32_t first = i * columns + j;
            if (!free(first))
                continue;
            int32_t width = 1;
            while (j + width < columns && free(first + width))
                ++width;
            int32_t height = 1;
            const auto rowFree = [&](int32_t below) {
                for (int32_t k = 0; k < width; ++k) {
                    if (!free(below * columns + j + k))
                        return false;
                }
                return true;
            };
            while (i + height < rows && rowFree(i + height))
                ++height;
            if (width * height == 1)
                continue;
            for (int32_t r = 0; r < height; ++r)
                std::fill_n(work.owner + (i + r) * columns + j, width, first);
            work.spanColumns[first] = width;
            work.spanRows[first] = height;
            work.emitted[first] = 0;
        }
    }
}

} // namespace

int32_t mergeFlatCells(
    const GridMesh* mesh, const float* vertices, const uint16_t* indices, int32_t count, uint16_t* out)
{
    const int32_t columns = mesh->columns;
    const int32_t rows = mesh->rows;
    const int32_t width = columns + 1;
    ZU_ASSERT(columns * rows <= kMaxMergedCells);
    const float* tex = mesh->texCoords;
    for (int32_t v = 0; v < width * (rows + 1); ++v) {
        work.atRest[v] =
            vertices[3 * v] == toProjection(tex[2 * v]) && vertices[3 * v + 1] == toProjection(tex[2 * v + 1]);
    }
    std::fill_n(work.chosen, columns * rows, 0);
    for (int32_t k = 0; k < count; k += 6) {
        const int32_t corner = cornerOf(indices + k);
        work.chosen[(corner / width) * columns + corner % width] = 1;
    }
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < columns; ++j) {
            const int32_t cell = i * columns + j;
            work.flat[cell] = work.chosen[cell] && isFlat(vertices, work.atRest, i * width + j, width);
        }
    }
    findRectangles(columns, rows);

    int32_t written = 0;
    for (int32_t k = 0; k < count; k += 6) {
        const uint16_t* cell = indices + k;
        const int32_t corner = cornerOf(cell);
        const int32_t row = corner / width;
        const int32_t column = corner % width;
        const int32_t first = work.owner[row * columns + column];
        if (first == kNoRectangle) {
            std::copy_n(cell, 6, out + written);
            written += 6;
            continue;
        }
        if (work.emitted[first])
            continue;
        work.emitted[first] = 1;
        // Each of the cell's corners becomes the rectangle's corner on the
        // same side, so the diagonal and the winding stay the cell's.
        const int32_t firstRow = first / columns;
        const int32_t firstColumn = first % columns;
        for (int32_t n = 0; n < 6; ++n) {
            const int32_t down = cell[n] / width - row;
            const int32_t right = cell[n] % width - column;
            out[written++] = static_cast<uint16_t>(
                (firstRow + down * work.spanRows[first]) * width + firstColumn + right * work.spanColumns[first]);
        }
    }
    return written;
}

} // namespace runtime
