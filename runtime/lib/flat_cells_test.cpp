#include "runtime/lib/flat_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/lib/face_grid.h"

namespace runtime {
namespace {

struct FlatMeshDeleter {
    void operator()(GridMesh* mesh) const
    {
        freeGridMesh(nullptr, mesh);
        zuFree(mesh);
    }
};
using FlatMeshPtr = std::unique_ptr<GridMesh, FlatMeshDeleter>;

// A 4 x 3 mesh whose cells turn their diagonals at (2, 1), on uneven
// texture columns and rows as the face grid has them, every vertex at rest
// on its texture coordinate at depth 0.25.
FlatMeshPtr restingMesh()
{
    FlatMeshPtr mesh(createGridMeshSplit(nullptr, 4, 3, 2, 1, false));
    const float columns[5] = {0.0f, 0.1f, 0.45f, 0.5f, 1.0f};
    const float rows[4] = {1.0f, 0.7f, 0.2f, 0.0f};
    for (int i = 0; i <= 3; ++i) {
        for (int j = 0; j <= 4; ++j) {
            const int v = i * 5 + j;
            mesh->texCoords[2 * v] = columns[j];
            mesh->texCoords[2 * v + 1] = rows[i];
            mesh->vertices[3 * v] = toProjection(columns[j]);
            mesh->vertices[3 * v + 1] = toProjection(rows[i]);
            mesh->vertices[3 * v + 2] = 0.25f;
        }
    }
    return mesh;
}

// Twice the signed area of triangle (a, b, c) of the mesh's vertices.
double signedArea(const GridMesh& mesh, int a, int b, int c)
{
    const float* p = mesh.vertices;
    return (double(p[3 * b]) - p[3 * a]) * (double(p[3 * c + 1]) - p[3 * a + 1]) -
        (double(p[3 * c]) - p[3 * a]) * (double(p[3 * b + 1]) - p[3 * a + 1]);
}

// How many of the triangles cover each of a lattice of points over the
// drawing (the points avoid the vertices' lines), and the sign of each
// triangle's area: the merged triangles must cover every point the cells
// covered, as often, with the cells' winding.
std::vector<int> coverage(const GridMesh& mesh, const std::vector<uint16_t>& triangles, int* wrongWinding)
{
    const int samples = 97;
    std::vector<int> counts(samples * samples, 0);
    const float* p = mesh.vertices;
    for (size_t t = 0; t < triangles.size(); t += 3) {
        const int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        const double area = signedArea(mesh, a, b, c);
        if (area <= 0)
            ++*wrongWinding; // the mesh's cells wind counter-clockwise on the screen
        for (int sy = 0; sy < samples; ++sy) {
            for (int sx = 0; sx < samples; ++sx) {
                const double x = -2.0 + 4.0 * (sx + 0.5317) / samples;
                const double y = -2.0 + 4.0 * (sy + 0.4711) / samples;
                const auto side = [&](int u, int w) {
                    return (p[3 * w] - p[3 * u]) * (y - p[3 * u + 1]) - (p[3 * w + 1] - p[3 * u + 1]) * (x - p[3 * u]);
                };
                const double e0 = side(a, b), e1 = side(b, c), e2 = side(c, a);
                if ((e0 < 0 && e1 < 0 && e2 < 0) || (e0 > 0 && e1 > 0 && e2 > 0))
                    ++counts[size_t(sy * samples + sx)];
            }
        }
    }
    return counts;
}

std::vector<uint16_t> merged(const GridMesh& mesh, const std::vector<uint16_t>& chosen)
{
    std::vector<uint16_t> out(chosen.size());
    const int32_t n = mergeFlatCells(&mesh, mesh.vertices, chosen.data(), int32_t(chosen.size()), out.data());
    out.resize(size_t(n));
    return out;
}

std::vector<uint16_t> cellsOf(const GridMesh& mesh, const std::vector<int>& cells)
{
    std::vector<uint16_t> list;
    for (int cell : cells)
        list.insert(list.end(), mesh.indices + 6 * cell, mesh.indices + 6 * cell + 6);
    return list;
}

TEST(FlatCellsTest, RectanglesOfStillCellsKeepTheOutlineAndWinding)
{
    const std::vector<int> allCells = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    struct Case {
        std::string name;
        std::function<void(GridMesh&)> change;
        std::vector<int> cells; // chosen, in drawing order
        int triangles;
    };
    const auto vertex = [](GridMesh& mesh, int i, int j) { return mesh.vertices + 3 * (i * 5 + j); };
    const std::vector<Case> cases = {
        {"all still: one rectangle", [](GridMesh&) {}, allCells, 2},
        // The four cells around vertex (1, 1) stay; (0..2, 2..3) and (2, 0..1)
        // merge.
        {"a vertex moved by a hair",
            [&](GridMesh& m) { vertex(m, 1, 1)[0] = std::nextafter(vertex(m, 1, 1)[0], 9.0f); }, allCells, 12},
        {"a vertex moved off its row", [&](GridMesh& m) { vertex(m, 1, 1)[1] -= 0.01f; }, allCells, 12},
        {"a vertex at another depth", [&](GridMesh& m) { vertex(m, 1, 1)[2] = 0.3f; }, allCells, 12},
        {"a vertex lost", [&](GridMesh& m) { vertex(m, 1, 1)[0] = NAN; }, allCells, 12},
        // Two still areas at different depths with a sloping row of cells
        // between them: each area merges alone.
        {"two depths",
            [&](GridMesh& m) {
                for (int i = 2; i <= 3; ++i)
                    for (int j = 0; j <= 4; ++j)
                        vertex(m, i, j)[2] = 0.5f;
            },
            allCells, 2 + 2 + 8},
        // Cells left out stay out: only the chosen columns 0..1 of rows 0..1
        // and the lone cell 11.
        {"a choice of cells", [](GridMesh&) {}, {0, 1, 4, 5, 11}, 4},
        // A texture moved under a still vertex maps the picture differently.
        {"a picture moved", [](GridMesh& m) { m.texCoords[2 * 7] += 0.01f; }, allCells, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlatMeshPtr mesh = restingMesh();
        c.change(*mesh);
        const std::vector<uint16_t> cells = cellsOf(*mesh, c.cells);
        const std::vector<uint16_t> out = merged(*mesh, cells);
        EXPECT_EQ(int(out.size()) / 3, c.triangles);
        int wrong = 0;
        const std::vector<int> before = coverage(*mesh, cells, &wrong);
        const std::vector<int> after = coverage(*mesh, out, &wrong);
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(before, after);
    }
}

TEST(FlatCellsTest, RectanglesTakeTheirFirstCellsPlaceDiagonalAndWinding)
{
    FlatMeshPtr mesh = restingMesh();
    mesh->vertices[3 * 0 + 1] += 0.02f; // vertex (0, 0): cell 0 moves
    // Drawn from the last cell back. Cells 1..3, 5..7 and 9..11 form one
    // rectangle, drawn where cell 11 was, with cell 11's diagonal (top
    // right to bottom left, as the split at column 2, row 1 gives it);
    // cells 4 and 8 the other, drawn where cell 8 was with its diagonal
    // (top left to bottom right); the moved cell 0 stays last as it was.
    std::vector<int> order;
    for (int cell = 11; cell >= 0; --cell)
        order.push_back(cell);
    std::vector<uint16_t> expected = {1, 16, 4, 4, 16, 19, 5, 15, 16, 16, 6, 5};
    for (uint16_t index : cellsOf(*mesh, {0}))
        expected.push_back(index);
    EXPECT_EQ(merged(*mesh, cellsOf(*mesh, order)), expected);
}

} // namespace
} // namespace runtime
