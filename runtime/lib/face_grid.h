// The face grid every face is drawn on, and the geometry helpers the drawing
// uses everywhere.
//
// The grid lays C x R cells over the face image, dense over the middle third
// (three fifths of the columns, half the rows) and widening smoothly toward the
// edges. Vertex (i, j), row i counted from the top, has index i (C + 1) + j and
// rest position (columnPositions[j], rowPositions[i]); every per-vertex array of
// a face uses this numbering.
#pragma once

#include <cstdint>

#include "runtime/lib/face_records.h"
#include "runtime/lib/runtime_core.h"

namespace runtime {

struct FaceModel;

constexpr int kMinGridCells = 20;
constexpr int kMaxGridCells = 80;
constexpr int kDefaultGridCells = 48;
constexpr int kGridLookupSize = 101;

struct FaceGrid {
    int32_t columns;                          // C
    int32_t rows;                             // R
    int32_t gridFlag;                         // nonzero: eyelids drawn in four passes
    float columnPositions[kMaxGridCells + 1]; // increasing from 0 to 1
    float rowPositions[kMaxGridCells + 1];    // decreasing from 1 (row 0) to 0 (row R)
    int32_t columnLookup[kGridLookupSize];    // start column for getXIndex, by trunc(100 x)
    int32_t rowLookup[kGridLookupSize];       // start row for getYIndex, by trunc(100 y)
};

// The process-wide grid, built by zuInit; columns is 0 before.
extern FaceGrid faceGrid;

// V = (C + 1) x (R + 1), the number of grid vertices.
inline int32_t gridVertexCount()
{
    return (faceGrid.columns + 1) * (faceGrid.rows + 1);
}

// Builds `faceGrid` from `spec` (null: 48 x 48, flag 1). Called by zuInit.
// Ensures: 1; or 0 with runtimeErrorCode 1 when columns or rows lie outside
// 20..80, the grid left unchanged.
int initGridTables(const GridSpec* spec);

// Requires: 0 <= x <= 1 and a built grid.
// Ensures: column c with columnPositions[c] <= x < columnPositions[c + 1];
// C - 1 for x = 1.
int32_t getXIndex(float x);

// Requires: 0 <= y <= 1 and a built grid.
// Ensures: row r with rowPositions[r] >= y > rowPositions[r + 1]; R - 1 for y = 0.
int32_t getYIndex(float y);

// A normalised face coordinate in the drawing's -2..2 projection.
inline float toProjection(float v)
{
    return 4.0f * v - 2.0f;
}

// The fixed eyes-and-mouth layout every face's rectangle is compared with.
constexpr EyeMouthRect kReferenceRect = {{0.6f, 0.53f}, {0.4f, 0.53f}, {0.58f, 0.31f}, {0.42f, 0.31f}};

// True when the rectangle satisfies the corner order convPoint requires.
bool isEyeMouthRectValid(const EyeMouthRect& rect);

// True when convPoint can map `in` from `from` to `to`: both rectangles valid
// and, at the point's height, both rectangles wider than 0.
bool canConvPoint(const EyeMouthRect& from, const EyeMouthRect& to, Point2 in);

// Carries a point from one eyes-and-mouth rectangle to another: its height is
// taken on the left sides, its position across between the left and right
// edges at that height (the bottom edge below the rectangle).
// Requires: both rectangles valid, nonzero widths at the point's height.
// Ensures: out = the mapped point, outScale = to's size over from's size there.
void convPoint(const EyeMouthRect* from, const EyeMouthRect* to, const Point2* in, Point2* out, Point2* outScale);

// Moves `count` points (x, y, z each) with the face's deformed grid and gives
// them the face's depth: x and y are clamped to [0, 1] to find the depth byte
// and the cell, the cell's bilinear displacement is added to the unclamped x
// and y, and z becomes 2 faceScale D / 255 - faceScale.
// Requires: the face's depth image (grayImages[0]) and vertices.current set.
void applyFaceShape(const FaceModel* face, float (*points)[3], int32_t count);

// Unit direction of the rectangle's mouth line, from lBtm to rBtm: (1, 0)
// for a level mouth. Requires: rBtm.x > lBtm.x.
Point2 mouthLineDirection(const EyeMouthRect& rect);

// The rectangle turned about `pivot` so that its mouth line is level: the
// layout of a tilted head's face as if the photo had been levelled. A
// rectangle that would lose the corner order convPoint requires is returned
// as it is.
EyeMouthRect levelledRect(const EyeMouthRect& rect, Point2 pivot);

// The photo face's eyes-and-mouth rectangle: rTop and lTop the means of the
// right and left eye segments, lBtm and rBtm the first and last mouth points.
// Requires: the eye and mouth segments hold 1 to 32 points.
void initThisRectPhoto(const FaceChara* chara, EyeMouthRect* rect);

// The drawn-eye face's rectangle from segment 10: rTop point 1, lTop point 0,
// rBtm point 5, lBtm point 4.
void initThisRectDrawn(const FaceChara* chara, EyeMouthRect* rect);

} // namespace runtime
