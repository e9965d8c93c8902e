/*
 * Keeps a small process-wide record of the bound texture holder, stencil mode, blend mode and
 * optional call log, and turns mesh, texture and mode operations into OpenGL ES 1 calls. A mesh is
 * built and altered in client memory, and the public mesh draws all end in one shared routine that
 * hands its arrays to GL. A texture has to be bound through this backend before a mesh is drawn,
 * since that routine returns early without one. Mode changes update the record as well as GL, so
 * later code can consult the modes without querying GL.
 */
#include "runtime/lib/gl_backend.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>

#include "os/gl/gles.h"
#include "runtime/lib/image_formats.h"

namespace runtime {

// uploadTextureInto hands these values to glTexImage2D unconverted, so they must equal GL's own
// enums.
static_assert(kImageFormatAlpha == GL_ALPHA && kImageFormatLuminance == GL_LUMINANCE && kImageFormatRgb == GL_RGB &&
    kImageFormatRgba == GL_RGBA);

namespace {

constexpr float kProjectionHalfSide = 2.0f;
constexpr float kProjectionDepth = 100.0f;
constexpr uint8_t kStencilMask = 255;
// A 16-bit index reaches 0..65535, hence 65536 vertices.
constexpr int kMaxMeshVertices = std::numeric_limits<uint16_t>::max() + 1;

// Process-wide state of the backend.
struct BackendState {
    // The address of the caller's holder, not a copy of the name. drawMesh reads the name through
    // it for the log, so the holder must stay alive while it is bound.
    const TextureId* boundTexture = nullptr;
    int32_t stencilMode = -1;
    bool blend = false;
    // The threshold in effect: 0 whenever the alpha test is off, so one comparison tells whether
    // it is on.
    float alphaThreshold = 0;
    GLCallLog* log = nullptr;
};

BackendState state;

// Callers also test state.log themselves, which spares them building the entry when no log is
// installed.
inline void record(const GLCallRecord& entry)
{
    if (state.log)
        state.log->calls.push_back(entry);
}

// The memory comes back uninitialised and no constructors run, so T must be a plain type and the
// caller must fill the array.
template<typename T>
T* allocateArray(size_t count)
{
    return static_cast<T*>(zuMalloc(count * sizeof(T)));
}

// Walks the vertices row by row, the order fillIndices numbers them in. With 4 columns, j = 1
// gives x = -0.5 and u = 0.25. y falls while v grows, so v = 0 is the top row.
void fillVertices(GridMesh* mesh)
{
    const int32_t columns = mesh->columns;
    const int32_t rows = mesh->rows;
    float* vertex = mesh->vertices;
    float* tex = mesh->texCoords;
    for (int32_t i = 0; i <= rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j, vertex += 3, tex += 2) {
            vertex[0] = 2.0f * static_cast<float>(j) / static_cast<float>(columns) - 1.0f;
            vertex[1] = 1.0f - 2.0f * static_cast<float>(i) / static_cast<float>(rows);
            vertex[2] = 0.0f;
            tex[0] = static_cast<float>(j) / static_cast<float>(columns);
            tex[1] = static_cast<float>(i) / static_cast<float>(rows);
        }
    }
}

// Both patterns wind counter-clockwise with y pointing up; zuSetViewport culls back faces, so a
// pattern wound the other way would vanish. With 4 columns (width 5), cell 0 becomes 0 5 1, 1 5 6
// or 0 5 6, 6 1 0.
void fillIndices(GridMesh* mesh, int32_t splitColumn, int32_t splitRow)
{
    const int32_t width = mesh->columns + 1;
    uint16_t* index = mesh->indices;
    for (int32_t i = 0; i < mesh->rows; ++i) {
        for (int32_t j = 0; j < mesh->columns; ++j, index += 6) {
            const int32_t c = i * width + j;
            int32_t cell[6];
            // True in the quadrants above-left and below-right of the split, where both
            // comparisons agree. A split at (0, 0) makes both false everywhere, so every cell gets
            // the first pattern.
            if ((i < splitRow) == (j < splitColumn)) {
                const int32_t pattern[6] = {c, c + width, c + 1, c + 1, c + width, c + width + 1};
                std::copy(pattern, pattern + 6, cell);
            } else {
                const int32_t pattern[6] = {c, c + width, c + width + 1, c + width + 1, c + 1, c};
                std::copy(pattern, pattern + 6, cell);
            }
            // The narrowing loses nothing because createGridMeshSplit refuses meshes with more
            // vertices than 16 bits can number.
            for (int k = 0; k < 6; ++k)
                index[k] = static_cast<uint16_t>(cell[k]);
        }
    }
}

// Acts on the active texture unit, so drawMesh uses it for the mask's unit too, after switching
// units.
void setTextureEnvironment(GLenum mode)
{
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLfloat>(mode));
}

// A mask on the second texture unit: its alpha multiplies the fragment's,
// at its own texture coordinates; null when the draw has none.
struct DrawMask {
    const TextureId* texture = nullptr;
    const float* texCoords = nullptr;
};

// The common path of the mesh draws. It expects texture unit 0 to be active and leaves it so. The
// client arrays it enables are switched off at the end, but lighting stays off and the texture
// environment stays as set.
void drawMesh(RenderContext* context, const GridMesh* mesh, const uint16_t* indices, int32_t count, bool depthTest,
    DrawMask mask = {})
{
    // Returns before the log entry is made, so a skipped draw leaves no record.
    if (!state.boundTexture)
        return;
    if (state.log) {
        GLCallRecord entry{GLCall::drawMesh};
        entry.texture = *state.boundTexture;
        entry.mask = mask.texture ? *mask.texture : 0;
        entry.stencilMode = state.stencilMode;
        entry.blend = state.blend;
        entry.alphaThreshold = state.alphaThreshold;
        entry.depthTest = depthTest;
        entry.mesh = mesh;
        entry.indexCount = count;
        std::memcpy(entry.color, mesh->color, sizeof entry.color);
        record(entry);
    }
    // GL reads these arrays from the mesh during glDrawElements, so they must stay allocated and
    // unchanged until that call returns.
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, mesh->vertices);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, mesh->texCoords);
    if (mesh->colors) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_FLOAT, 0, mesh->colors);
    } else {
        // GL leaves the current colour undefined after a draw with a colour array, so a mesh
        // without one sets its colour anew at each draw.
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4f(mesh->color[0], mesh->color[1], mesh->color[2], mesh->color[3]);
    }
    // Modulating by white multiplies every channel by exactly 1: the texel
    // alone is the same fragment, without interpolating the colour and
    // multiplying by it at every pixel.
    const bool white = !mesh->colors && std::all_of(mesh->color, mesh->color + 4, [](float c) { return c == 1.0f; });
    // Set at every draw because the mode persists in GL: a white mesh's replace mode would
    // otherwise make the next tinted mesh lose its tint.
    setTextureEnvironment(white ? GL_REPLACE : GL_MODULATE);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisable(GL_LIGHTING);
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    // Two selectors have to move together: glActiveTexture steers the enable, the binding and the
    // environment, glClientActiveTexture the coordinate array.
    if (mask.texture) {
        glActiveTexture(GL_TEXTURE1);
        glClientActiveTexture(GL_TEXTURE1);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(*mask.texture));
        setTextureEnvironment(GL_MODULATE);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, mask.texCoords);
    }
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices);
    // Goes back to unit 0 so that the cleanup below and the next bindTexture act on the main
    // texture. The mask stays bound on unit 1, but with texturing disabled there it has no effect.
    if (mask.texture) {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (context && context->resetDepthTest)
        glDisable(GL_DEPTH_TEST);
}

} // namespace

GridMesh* createGridMeshSplit(
    RenderContext* context, int32_t columns, int32_t rows, int32_t splitColumn, int32_t splitRow, bool withColors)
{
    // Widening to 64 bits before multiplying keeps huge arguments from overflowing. 255 x 255
    // cells give 256 * 256 = 65536 vertices and pass; 256 x 255 give 65792 and fail. The limit
    // also keeps the later 32-bit products, such as columns * rows * 6, in range.
    if (columns < 1 || rows < 1 || (int64_t{columns} + 1) * (int64_t{rows} + 1) > kMaxMeshVertices) {
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
        return nullptr;
    }
    // Zeroed memory makes every array pointer start null, so a partly built mesh can go to
    // freeGridMesh, and null colour arrays mark a mesh without colours.
    auto* mesh = static_cast<GridMesh*>(zuCalloc(1, sizeof(GridMesh)));
    if (!mesh) {
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return nullptr;
    }
    // The size must be set first, because gridMeshVertexCount reads it from the mesh.
    mesh->columns = columns;
    mesh->rows = rows;
    const size_t vertexCount = static_cast<size_t>(gridMeshVertexCount(mesh));
    mesh->vertices = allocateArray<float>(vertexCount * 3);
    mesh->texCoords = allocateArray<float>(vertexCount * 2);
    mesh->indices = allocateArray<uint16_t>(static_cast<size_t>(columns) * rows * 6);
    bool complete = mesh->vertices && mesh->texCoords && mesh->indices;
    if (withColors) {
        mesh->baseColors = allocateArray<float>(vertexCount * 4);
        mesh->colors = allocateArray<float>(vertexCount * 4);
        complete = complete && mesh->baseColors && mesh->colors;
    }
    // One check covers all the allocations. freeGridMesh releases the arrays only, so the record
    // needs its own zuFree.
    if (!complete) {
        freeGridMesh(context, mesh);
        zuFree(mesh);
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return nullptr;
    }
    fillVertices(mesh);
    if (withColors) {
        std::fill(mesh->baseColors, mesh->baseColors + vertexCount * 4, 1.0f);
        std::fill(mesh->colors, mesh->colors + vertexCount * 4, 1.0f);
    }
    fillIndices(mesh, splitColumn, splitRow);
    mesh->drawnIndexCount = columns * rows * 6;
    // The range counts vertices, not cells, and includes both ends, so the last column is
    // `columns` rather than columns - 1.
    mesh->firstColumn = 0;
    mesh->lastColumn = columns;
    mesh->firstRow = 0;
    mesh->lastRow = rows;
    std::fill(mesh->color, mesh->color + 4, 1.0f);
    // With the axis at zero, the next zuSetViewport for this context applies no rotation.
    if (context) {
        context->viewRotationAngle = 0.0f;
        std::fill(context->viewRotationAxis, context->viewRotationAxis + 3, 0.0f);
    }
    return mesh;
}

GridMesh* createGridMesh(RenderContext* context, int32_t columns, int32_t rows, bool withColors)
{
    return createGridMeshSplit(context, columns, rows, 0, 0, withColors);
}

void freeGridMesh(RenderContext*, GridMesh* mesh)
{
    if (!mesh)
        return;
    // Goes through the addresses of the fields so that each pointer can be cleared in the record,
    // not just in a copy.
    for (float** array : {&mesh->vertices, &mesh->texCoords, &mesh->baseColors, &mesh->colors}) {
        zuFree(*array);
        *array = nullptr;
    }
    zuFree(mesh->indices);
    mesh->indices = nullptr;
}

// Sorts whole cells in place. Each cell's number is recovered from its own indices rather than
// from its position in the array, which is why a new choice works after an earlier reordering.
void keepGridMeshCells(GridMesh* mesh, const uint8_t* keep)
{
    const int32_t cells = mesh->columns * mesh->rows;
    const int32_t width = mesh->columns + 1;
    using Cell = std::array<uint16_t, 6>;
    // A cell's top-left corner is the smallest vertex index among its six.
    const auto cellOf = [&](const Cell& cell) {
        // With 4 columns (width 5), corner 7 lies in row 7 / 5 = 1, column 7 % 5 = 2, which is
        // cell 1 * 4 + 2 = 6.
        const int32_t corner = *std::min_element(cell.begin(), cell.end());
        return (corner / width) * mesh->columns + corner % width;
    };
    // Kept cells first, each group in row-major order.
    const auto key = [&](const Cell& cell) {
        // Adding the cell count puts every dropped cell behind every kept one: of 12 cells, kept
        // cell 11 has key 11 and dropped cell 6 has key 18. No two keys are equal, so the result
        // does not depend on the sort being stable.
        const int32_t index = cellOf(cell);
        return (keep[index] ? 0 : cells) + index;
    };
    Cell* first = reinterpret_cast<Cell*>(mesh->indices);
    std::sort(first, first + cells, [&](const Cell& a, const Cell& b) { return key(a) < key(b); });
    mesh->drawnIndexCount = int32_t(std::count_if(keep, keep + cells, [](uint8_t k) { return k != 0; })) * 6;
}

void setGridMeshVertices(RenderContext*, GridMesh* mesh, const float* vertices)
{
    ZU_ASSERT(mesh->firstColumn >= 0 && mesh->firstColumn <= mesh->lastColumn && mesh->lastColumn <= mesh->columns);
    ZU_ASSERT(mesh->firstRow >= 0 && mesh->firstRow <= mesh->lastRow && mesh->lastRow <= mesh->rows);
    const int32_t width = mesh->columns + 1;
    if (mesh->firstColumn == 0 && mesh->lastColumn == mesh->columns && mesh->firstRow == 0 &&
        mesh->lastRow == mesh->rows) {
        std::memcpy(mesh->vertices, vertices, sizeof(float) * 3 * gridMeshVertexCount(mesh));
        return;
    }
    // Clears everything first, then copies the range over it. `vertices` must therefore not be the
    // mesh's own array.
    std::fill(mesh->vertices, mesh->vertices + 3 * gridMeshVertexCount(mesh), 0.0f);
    // Both ends count: columns 1..3 are three vertices, nine floats.
    const size_t span = sizeof(float) * 3 * (mesh->lastColumn - mesh->firstColumn + 1);
    for (int32_t i = mesh->firstRow; i <= mesh->lastRow; ++i) {
        // The source is laid out like the whole mesh, so one offset serves both sides. At width 5,
        // row 2 from column 1 starts at float 3 * 11 = 33.
        const size_t start = 3 * static_cast<size_t>(i * width + mesh->firstColumn);
        std::memcpy(mesh->vertices + start, vertices + start, span);
    }
}

void setGridMeshTexCoords(RenderContext*, GridMesh* mesh, const float* texCoords)
{
    // Copies for the whole mesh; the update range limits only setGridMeshVertices.
    std::memcpy(mesh->texCoords, texCoords, sizeof(float) * 2 * gridMeshVertexCount(mesh));
}

void setGridMeshVertexColors(RenderContext*, GridMesh* mesh, const float* colors)
{
    if (!mesh->baseColors)
        return;
    std::memcpy(mesh->baseColors, colors, sizeof(float) * 4 * gridMeshVertexCount(mesh));
    applyGridMeshColor(mesh);
}

void setGridMeshColor(RenderContext*, GridMesh* mesh, const float color[4])
{
    // Stored even for a mesh without colour arrays, where drawMesh passes it to GL directly.
    std::memcpy(mesh->color, color, sizeof mesh->color);
    applyGridMeshColor(mesh);
}

// Starts from baseColors each time, so successive mesh colours replace one another instead of
// piling up: a base of 0.5 under colour 0.5 gives 0.25, and under white it is 0.5 again.
void applyGridMeshColor(GridMesh* mesh)
{
    if (!mesh->baseColors)
        return;
    const size_t count = static_cast<size_t>(gridMeshVertexCount(mesh)) * 4;
    const float* c = mesh->color;
    if (c[0] == 1.0f && c[1] == 1.0f && c[2] == 1.0f && c[3] == 1.0f) {
        std::memcpy(mesh->colors, mesh->baseColors, count * sizeof(float));
        return;
    }
    for (size_t k = 0; k < count; k += 4) {
        for (size_t channel = 0; channel < 4; ++channel)
            mesh->colors[k + channel] = mesh->baseColors[k + channel] * c[channel];
    }
}

void getGridMeshRange(RenderContext*, const GridMesh* mesh, int32_t columns[2], int32_t rows[2])
{
    columns[0] = mesh->firstColumn;
    columns[1] = mesh->lastColumn;
    rows[0] = mesh->firstRow;
    rows[1] = mesh->lastRow;
}

void drawGridMesh(RenderContext* context, const GridMesh* mesh)
{
    drawMesh(context, mesh, mesh->indices, mesh->drawnIndexCount, false);
}

void drawGridMeshDepth(RenderContext* context, const GridMesh* mesh, bool depthTest)
{
    drawMesh(context, mesh, mesh->indices, mesh->drawnIndexCount, depthTest);
}

void drawGridMeshIndices(
    RenderContext* context, const GridMesh* mesh, const uint16_t* indices, int32_t count, bool depthTest)
{
    drawMesh(context, mesh, indices, count, depthTest);
}

void drawGridMeshIndicesMasked(RenderContext* context, const GridMesh* mesh, const uint16_t* indices, int32_t count,
    bool depthTest, const TextureId* mask, const float* maskTexCoords)
{
    drawMesh(context, mesh, indices, count, depthTest, {mask, maskTexCoords});
}

void bindTexture(RenderContext*, const TextureId* holder)
{
    // Recorded before the null check, so binding null also stops later mesh draws.
    state.boundTexture = holder;
    if (state.log) {
        GLCallRecord entry{GLCall::bindTexture};
        entry.texture = holder ? *holder : 0;
        record(entry);
    }
    if (!holder) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(*holder));
}

void restoreTextureModulation(RenderContext*)
{
    setTextureEnvironment(GL_MODULATE);
}

const TextureId* boundTexture()
{
    return state.boundTexture;
}

void setStencilMode(RenderContext*, int32_t mode)
{
    state.stencilMode = mode;
    if (state.log) {
        GLCallRecord entry{GLCall::setStencilMode};
        entry.stencilMode = mode;
        record(entry);
    }
    switch (mode) {
    case STENCIL_WRITE_ZERO:
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 0, kStencilMask);
        // The three operations cover stencil failure, depth failure and passing; with all of them
        // equal, the value is written even where the depth test rejects the fragment.
        glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
        break;
    case STENCIL_WRITE_ONE:
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 1, kStencilMask);
        // GL_REPLACE writes the reference value given to glStencilFunc, here 1.
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
        break;
    case STENCIL_INSIDE_ZERO:
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_EQUAL, 0, kStencilMask);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        break;
    default:
        glDisable(GL_STENCIL_TEST);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        break;
    }
}

void setBlendMode(RenderContext*, bool on, float alphaThreshold)
{
    state.blend = on;
    // The state keeps the threshold in effect while the log keeps the argument: (false, 0.3)
    // stores 0 but records 0.3.
    state.alphaThreshold = on && alphaThreshold > 0.0f ? alphaThreshold : 0.0f;
    if (state.log) {
        GLCallRecord entry{GLCall::setBlendMode};
        entry.blend = on;
        entry.alphaThreshold = alphaThreshold;
        record(entry);
    }
    if (!on) {
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        return;
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (alphaThreshold > 0.0f) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, alphaThreshold);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
}

bool alphaZeroLeavesFrame(bool depthTest)
{
    if (!state.blend)
        return false;
    // The alpha test comes before the stencil and depth tests, so a fragment of alpha 0 is
    // discarded before it can write anything.
    if (state.alphaThreshold > 0.0f)
        return true;
    // Without an alpha test such a fragment goes on: blending keeps the frame's colour, but a
    // depth-tested draw could write its depth and the two write modes would change the stencil.
    return !depthTest && state.stencilMode != STENCIL_WRITE_ZERO && state.stencilMode != STENCIL_WRITE_ONE;
}

void zuSetViewport(RenderContext* context, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (state.log) {
        GLCallRecord entry{GLCall::setViewport};
        const int32_t rect[4] = {x, y, width, height};
        std::copy(rect, rect + 4, entry.rect);
        record(entry);
    }
    // drawOverlayQuad switches culling off and leaves it off; this call turns it on again.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(-kProjectionHalfSide, kProjectionHalfSide, -kProjectionHalfSide, kProjectionHalfSide, -kProjectionDepth,
        kProjectionDepth);
    // The view transform goes into the projection matrix, so loading a modelview matrix leaves it
    // intact. GL multiplies on the right: a vertex is rotated first, then translated, then
    // projected.
    if (context) {
        const float* t = context->viewTranslation;
        const float* axis = context->viewRotationAxis;
        glTranslatef(t[0], t[1], t[2]);
        // A rotation about no axis is undefined in GL; it can only mean none.
        if (axis[0] != 0.0f || axis[1] != 0.0f || axis[2] != 0.0f)
            glRotatef(context->viewRotationAngle, axis[0], axis[1], axis[2]);
    }
    glViewport(x, y, width, height);
}

void loadModelViewMatrix(RenderContext*, const float matrix[16])
{
    if (state.log) {
        GLCallRecord entry{GLCall::loadModelViewMatrix};
        std::memcpy(entry.matrix, matrix, sizeof entry.matrix);
        record(entry);
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(matrix);
}

void uploadTextureInto(
    RenderContext*, TextureId* holder, int32_t width, int32_t height, uint32_t format, const uint8_t* pixels)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    *holder = static_cast<TextureId>(name);
    if (state.log) {
        GLCallRecord entry{GLCall::uploadTexture};
        entry.texture = *holder;
        entry.rect[0] = width;
        entry.rect[1] = height;
        record(entry);
    }
    // Binds in GL without changing state.boundTexture, so call bindTexture after an upload and
    // before the next mesh draw.
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are tightly packed: 3-byte pixels leave rows of any length.
    GLint alignment = 4;
    // The previous alignment is put back after the upload. An RGB row of 5 pixels has 15 bytes;
    // under an alignment of 4, GL would step 16 bytes to the next row.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // GL's default minifying filter needs mipmaps, and only level 0 is uploaded; without this line
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

TextureId* uploadTexture(RenderContext* context, int32_t width, int32_t height, uint32_t format, const uint8_t* pixels)
{
    // The holder is allocated first, so a failure creates no GL texture. deleteTexture is the
    // matching release, as it frees the holder too.
    auto* holder = static_cast<TextureId*>(zuMalloc(sizeof(TextureId)));
    if (holder)
        uploadTextureInto(context, holder, width, height, format, pixels);
    return holder;
}

int createTextureFromPlanes(
    int32_t width, int32_t height, const uint8_t* rgb, const uint8_t* alpha, RenderContext* context, TextureId* holder)
{
    const size_t count = size_t(width) * size_t(height);
    auto* rgba = static_cast<uint8_t*>(zuMalloc(count * 4));
    if (!rgba)
        return 0;
    // Pixel 2 takes rgb bytes 6..8 and alpha byte 2 into rgba bytes 8..11.
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(rgba + 4 * i, rgb + 3 * i, 3);
        rgba[4 * i + 3] = alpha[i];
    }
    uploadTextureInto(context, holder, width, height, kImageFormatRgba, rgba);
    // glTexImage2D has copied the pixels by the time it returns, so the buffer can go.
    zuFree(rgba);
    return 1;
}

int createTextureRgba(int32_t width, int32_t height, const uint8_t* rgba, RenderContext* context, TextureId* holder)
{
    uploadTextureInto(context, holder, width, height, kImageFormatRgba, rgba);
    return 1;
}

namespace {

void deleteTextureName(TextureId* holder)
{
    if (state.log) {
        GLCallRecord entry{GLCall::deleteTexture};
        entry.texture = *holder;
        record(entry);
    }
    const GLuint name = static_cast<GLuint>(*holder);
    glDeleteTextures(1, &name);
    // Compares holder addresses, not texture names. deleteTexture frees the holder next, and the
    // state must not keep pointing at it.
    if (state.boundTexture == holder)
        state.boundTexture = nullptr;
}

} // namespace

void deleteTexture(TextureId* holder)
{
    if (!holder)
        return;
    deleteTextureName(holder);
    zuFree(holder);
}

void deleteTextureIn(TextureId* holder)
{
    if (!holder || *holder == kNoTexture)
        return;
    deleteTextureName(holder);
    *holder = kNoTexture;
}

void drawOverlayQuad(RenderContext* context, const TextureId* holder, float inset, float alpha)
{
    if (!holder || *holder == kNoTexture)
        return;
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // This and the next two calls make log records of their own, which come before the quad's. The
    // stencil mode is left alone, so the quad is drawn under the one in effect.
    loadModelViewMatrix(context, kIdentity);
    bindTexture(context, holder);
    setBlendMode(context, true, 0.0f);
    if (state.log) {
        GLCallRecord entry{GLCall::drawOverlayQuad};
        entry.texture = *holder;
        entry.stencilMode = state.stencilMode;
        entry.blend = true;
        const float color[4] = {1, 1, 1, alpha};
        std::copy(color, color + 4, entry.color);
        record(entry);
    }
    const float h = kProjectionHalfSide;
    // Strip order: bottom left, bottom right, top left, top right. v = 0 goes with the bottom
    // edge, so the first uploaded row appears at the bottom; an inset of 0.1 shows u from 0.1 to
    // 0.9.
    const float vertices[8] = {-h, -h, h, -h, -h, h, h, h};
    const float texCoords[8] = {inset, 0, 1 - inset, 0, inset, 1, 1 - inset, 1};
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glColor4f(1, 1, 1, alpha);
    // An earlier white mesh may have left the replace mode on, under which an RGBA texture would
    // ignore `alpha`.
    setTextureEnvironment(GL_MODULATE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, texCoords);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The pointers refer to local arrays, so the client arrays must be off before this function
    // returns.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

std::vector<GLCallRecord> GLCallLog::draws() const
{
    std::vector<GLCallRecord> result;
    // Keeps mesh draws only; overlay quads have their own kind of record and are left out.
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(result),
        [](const GLCallRecord& entry) { return entry.call == GLCall::drawMesh; });
    return result;
}

void setGLCallLog(GLCallLog* log)
{
    // Only the address is kept: the log must outlive its installation, so install null before
    // destroying it.
    state.log = log;
}

} // namespace runtime
