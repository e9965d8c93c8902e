// The face runtime's GL backend. The runtime never calls OpenGL ES itself:
// every GL call goes through here. The backend owns the textured grid mesh
// `GridMesh`, the stencil and blend modes the face layers are drawn with, the
// projection and viewport, texture binding and texture uploads.
//
// Every operation takes the caller's RenderContext first (null counts as a
// context with no view transform). All calls run on the thread whose GL
// context is current; the bound texture and the modes are process-wide.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/lib/runtime_core.h"
#include "runtime/lib/texture_id.h"

namespace runtime {

// A textured grid of columns x rows cells over the square (-1, 1) .. (1, -1),
// vertices row-major from the top row. Arrays come from zuMalloc.
struct GridMesh {
    int32_t columns;
    int32_t rows;
    int32_t firstColumn; // update range of setGridMeshVertices
    int32_t lastColumn;
    int32_t firstRow;
    int32_t lastRow;
    float* vertices;         // x, y, z per vertex
    float* texCoords;        // u, v per vertex
    uint16_t* indices;       // six per cell: two triangles; the drawn cells first
    int32_t drawnIndexCount; // indices drawn: all cells unless keepGridMeshCells chose fewer
    float* baseColors;       // r, g, b, a per vertex; null for a mesh without colours
    float* colors;           // the colours drawn: baseColors times `color`; null without colours
    float color[4];          // r, g, b, a of the whole mesh
};

// (columns + 1) x (rows + 1).
inline int32_t gridMeshVertexCount(const GridMesh* mesh)
{
    return (mesh->columns + 1) * (mesh->rows + 1);
}

// A new mesh with columns x rows cells whose triangle diagonals turn at the
// split point (splitColumn, splitRow): a cell (i, j) has the diagonal from
// its top-right to its bottom-left corner when (i < splitRow) == (j <
// splitColumn), else the other one. Vertex (i, j) lies at (2j/C - 1,
// 1 - 2i/R, 0) with texture coordinate (j/C, i/R); colours, when asked for,
// start white; the update range is the whole mesh and `color` white.
// Ensures: the mesh, and the context's view rotation (angle and axis) reset to
// 0; null with runtimeErrorCode 1 when columns or rows is below 1 or the mesh
// would have more vertices than 16-bit indices reach, or with error 3 when an
// allocation fails (nothing stays allocated).
GridMesh* createGridMeshSplit(
    RenderContext* context, int32_t columns, int32_t rows, int32_t splitColumn, int32_t splitRow, bool withColors);

// createGridMeshSplit with the split at (0, 0).
GridMesh* createGridMesh(RenderContext* context, int32_t columns, int32_t rows, bool withColors);

// Releases the mesh's arrays and clears their pointers; the record itself
// stays with its owner, who releases it with zuFree. Null is ignored.
void freeGridMesh(RenderContext* context, GridMesh* mesh);

// Copies the vertices of rows firstRow..lastRow and columns
// firstColumn..lastColumn from the same places of `vertices` (V x 3 floats)
// and sets every other vertex to (0, 0, 0).
// Requires: the update range lies inside the mesh.
void setGridMeshVertices(RenderContext* context, GridMesh* mesh, const float* vertices);

// Chooses the cells drawMesh draws: cell (i, j) (row i from the top, column
// j) is drawn when keep[i * columns + j] is nonzero. Reorders the cells'
// indices (the kept ones first, each group in row-major order) without
// allocating; may be called again with another choice. Layers use it to leave out the
// cells their texture shows nothing in.
void keepGridMeshCells(GridMesh* mesh, const uint8_t* keep);

// Copies V texture-coordinate pairs.
void setGridMeshTexCoords(RenderContext* context, GridMesh* mesh, const float* texCoords);

// With colours: copies V x 4 floats into baseColors and applies the mesh
// colour; without: nothing.
void setGridMeshVertexColors(RenderContext* context, GridMesh* mesh, const float* colors);

// Sets the mesh colour and applies it.
void setGridMeshColor(RenderContext* context, GridMesh* mesh, const float color[4]);

// With colours: colors = baseColors times `color`, channel by channel (a
// plain copy for white); without: nothing.
void applyGridMeshColor(GridMesh* mesh);

// (firstColumn, lastColumn) and (firstRow, lastRow).
void getGridMeshRange(RenderContext* context, const GridMesh* mesh, int32_t columns[2], int32_t rows[2]);

// Draws the mesh's triangles with the bound texture, its vertex colours (or
// its mesh colour), lighting off and the depth test off. Nothing is drawn
// while no texture is bound. A mesh colour of white draws the texels as they
// are (the replace environment, the same fragments as modulating by 1);
// every other draws modulated. The environment stays as the draw left it
// (restoreTextureModulation).
void drawGridMesh(RenderContext* context, const GridMesh* mesh);

// drawGridMesh with the depth test on when `depthTest` is set; afterwards the
// depth test goes off again when the context's resetDepthTest is set.
void drawGridMeshDepth(RenderContext* context, const GridMesh* mesh, bool depthTest);

// drawGridMeshDepth with `count` indices of the caller's instead of the
// mesh's drawn ones (a layer's own choice of the mesh's cells).
void drawGridMeshIndices(
    RenderContext* context, const GridMesh* mesh, const uint16_t* indices, int32_t count, bool depthTest);

// drawGridMeshIndices with the fragments' alpha multiplied by the alpha of
// `mask` (an alpha texture) at the mask's own texture coordinates, two per
// vertex in the mesh's order, on the second texture unit.
// Requires: mask and maskTexCoords not null.
void drawGridMeshIndicesMasked(RenderContext* context, const GridMesh* mesh, const uint16_t* indices, int32_t count,
    bool depthTest, const TextureId* mask, const float* maskTexCoords);

// Binds the texture named in `holder` for 2D texturing, or turns 2D
// texturing off for null. The holder is remembered (not owned) until the
// next bindTexture or until its texture is deleted.
void bindTexture(RenderContext* context, const TextureId* holder);

// The modulate texture environment, as GL starts and as drawing outside the
// backend expects: zuDraw ends with it.
void restoreTextureModulation(RenderContext* context);

// The holder bound last, or null.
const TextureId* boundTexture();

// Stencil modes of the face layers.
enum : int32_t {
    STENCIL_WRITE_ZERO = 0,  // test always passes, writes 0
    STENCIL_WRITE_ONE = 1,   // test always passes, writes 1
    STENCIL_INSIDE_ZERO = 3, // draws only where the stencil holds 0, keeps it
                             // any other value: stencil test off
};
void setStencilMode(RenderContext* context, int32_t mode);

// On: blending with source alpha over one minus source alpha, and the alpha
// test (greater than the threshold) on when the threshold is above 0.
// Off: blending and the alpha test off.
void setBlendMode(RenderContext* context, bool on, float alphaThreshold);

// Whether a draw made now (depth-tested or not) leaves the frame, depth and
// stencil as they were wherever its fragments have alpha 0: blending is on
// and such fragments write neither depth nor stencil (no depth test and a
// stencil mode that keeps, or an alpha test that discards them).
bool alphaZeroLeavesFrame(bool depthTest);

// Back faces culled; projection: orthographic -2..2 on x and y, -100..100 on
// z, then the context's view translation, then its view rotation; viewport.
void zuSetViewport(RenderContext* context, int32_t x, int32_t y, int32_t width, int32_t height);

// Loads the 16 floats (column-major) as the modelview matrix.
void loadModelViewMatrix(RenderContext* context, const float matrix[16]);

// Uploads width x height pixels of `format` (GL_RGB or GL_RGBA as in
// DecodedImage, rows tightly packed) as a new 2D texture with linear filters
// and edge clamping. Ensures: the new holder (zuMalloc), or null when no
// holder can be allocated.
TextureId* uploadTexture(RenderContext* context, int32_t width, int32_t height, uint32_t format, const uint8_t* pixels);

// As uploadTexture, into a holder that stays the caller's: the new texture's
// name replaces whatever the holder held (nothing is deleted).
void uploadTextureInto(
    RenderContext* context, TextureId* holder, int32_t width, int32_t height, uint32_t format, const uint8_t* pixels);

// Uploads RGBA pixels built from an RGB plane (3 bytes a pixel) and an alpha
// plane (1 byte) into a holder that stays the caller's (uploadTextureInto).
// Ensures: 1; or 0 with the holder unchanged when memory runs out.
int createTextureFromPlanes(
    int32_t width, int32_t height, const uint8_t* rgb, const uint8_t* alpha, RenderContext* context, TextureId* holder);

// Uploads RGBA pixels that stay the caller's into a holder that stays the
// caller's. Ensures: 1.
int createTextureRgba(int32_t width, int32_t height, const uint8_t* rgba, RenderContext* context, TextureId* holder);

// Deletes the GL texture named in the holder and frees the holder; a bound
// holder is forgotten (nothing is drawn until the next bind). Null is ignored.
void deleteTexture(TextureId* holder);

// Deletes the GL texture named in a holder that stays the caller's and sets
// the holder to kNoTexture; a bound holder is forgotten. Null and a holder
// naming kNoTexture are ignored, so deleting twice deletes once.
void deleteTextureIn(TextureId* holder);

// Draws the texture named in `holder` as one quad over the whole -2..2 view
// with the modelview at identity: texture columns from `inset` to 1 - inset,
// every row; colour (1, 1, 1, alpha) blended over the frame (source alpha,
// one minus source alpha); lighting, face culling, the colour array and the
// depth test off. Leaves the texture bound and blending on. Nothing for a
// null holder or one naming kNoTexture.
void drawOverlayQuad(RenderContext* context, const TextureId* holder, float inset, float alpha);

// Test-only record of the backend's work in call order, for tests that check
// what a frame draws. Off unless a log is installed; when off it costs one
// branch per operation.
enum class GLCall : uint8_t {
    bindTexture,
    setStencilMode,
    setBlendMode,
    setViewport,
    loadModelViewMatrix,
    drawMesh,
    drawOverlayQuad,
    uploadTexture,
    deleteTexture,
};

struct GLCallRecord {
    GLCall call;
    // bindTexture, drawMesh, drawOverlayQuad: the bound texture name (0: none); uploadTexture,
    // deleteTexture: the texture's name.
    int32_t texture = 0;
    int32_t mask = 0; // drawMesh: the mask texture's name (0: none)
    // setStencilMode: the mode; drawMesh: the mode in effect (-1: never set).
    int32_t stencilMode = -1;
    // setBlendMode: the arguments; drawMesh: the blend mode in effect.
    bool blend = false;
    float alphaThreshold = 0;
    bool depthTest = false;         // drawMesh
    const GridMesh* mesh = nullptr; // drawMesh
    int32_t indexCount = 0;         // drawMesh: the indices drawn
    float color[4] = {};            // drawMesh: the mesh colour; drawOverlayQuad: the quad colour
    int32_t rect[4] = {};           // setViewport: x, y, width, height; uploadTexture: width, height
    float matrix[16] = {};          // loadModelViewMatrix
};

struct GLCallLog {
    std::vector<GLCallRecord> calls;

    // The draw records, in order.
    std::vector<GLCallRecord> draws() const;
};

// Installs the log that records every later backend call (null: none).
void setGLCallLog(GLCallLog* log);

} // namespace runtime
