// Fewer triangles for the flat parts of a grid mesh. The rasteriser pays for
// every small triangle (its partly covered pixel blocks), while most of the
// face grid outside the face (neck, torso, background) lies still where its
// picture is: those cells are drawn as one rectangle each.
#pragma once

#include <cstdint>

#include "runtime/lib/face_grid.h"
#include "runtime/lib/gl_backend.h"

namespace runtime {

// The most cells a mesh may have for mergeFlatCells to merge it.
constexpr int32_t kMaxMergedCells = kMaxGridCells * kMaxGridCells;

// A cell is flat when its four vertices of `vertices` (x, y, z each, in the
// mesh's numbering) lie at rest on their texture coordinates, x = 4u - 2 and
// y = 4v - 2 to the bit as toProjection gives them, at one depth. A
// rectangle of flat cells is then mapped onto its picture by one affine map
// of the plane z = depth, so two triangles over its corners draw it with the
// same outline, the same texture mapping and the same depth as its cells;
// the vertices its neighbours share with its sides lie exactly on those
// sides (a column's vertices share one x, a row's one y), so no gap opens.
//
// Writes to `out` the triangles of the cells named by `indices` (`count`
// indices, six a cell, as the mesh's own or a layer's choice of them): the
// cells in the same order, except that each rectangle of two or more flat
// cells of that choice is drawn as two triangles, with the diagonal and
// winding of its first cell, where its first cell in that order was.
// Requires: the mesh has at most kMaxMergedCells cells; `out` holds `count`
// indices; count a multiple of 6; every group of six the two triangles of
// one cell of the mesh, no cell twice.
// Ensures: the number of indices written, at most count.
int32_t mergeFlatCells(
    const GridMesh* mesh, const float* vertices, const uint16_t* indices, int32_t count, uint16_t* out);

} // namespace runtime
