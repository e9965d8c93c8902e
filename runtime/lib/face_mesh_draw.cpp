#include "runtime/lib/face_mesh_draw.h"

#include <algorithm>
#include <cmath>

#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_items.h"
#include "runtime/lib/flat_cells.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/model_matrix.h"

namespace runtime {

namespace {

// The teeth item's centre sits this share of its height above the mouth.
constexpr float kTeethLift = 30.0f / 128.0f;
// The mouth-line strip: half its height (face units), its depth in front of
// the face (in faceScale) and its vertex alphas.
constexpr float kMouthLineHalfHeight = 0.02f;
constexpr float kMouthLineDepth = 0.06f;
constexpr float kMouthLineTopAlpha = 0.7f;
constexpr float kMouthLineBottomAlpha = 0.1f;

inline float depthFromByte(float sample, float faceScale)
{
    return 2.0f * faceScale * sample / 255.0f - faceScale;
}

// Bilinear sample of a width x height gray image at the normalised (x, y).
// Images one pixel wide or high are read without going past their edge.
float sampleGray(const uint8_t* image, int32_t width, int32_t height, float x, float y)
{
    const float fx = x * static_cast<float>(width - 1);
    const float fy = y * static_cast<float>(height - 1);
    const float tx = std::trunc(fx);
    const float ty = std::trunc(fy);
    const int32_t column = std::clamp(static_cast<int32_t>(tx), 0, std::max(width - 2, 0));
    const int32_t row = std::clamp(static_cast<int32_t>(ty), 0, std::max(height - 2, 0));
    const int32_t nextColumn = std::min(column + 1, width - 1);
    const int32_t nextRow = std::min(row + 1, height - 1);
    const float a = fx - tx;
    const float c = fy - ty;
    const auto p = [&](int32_t r, int32_t k) { return static_cast<float>(image[r * width + k]); };
    return (1.0f - a) * (1.0f - c) * p(row, column) + a * (1.0f - c) * p(row, nextColumn) +
        (1.0f - a) * c * p(nextRow, column) + a * c * p(nextRow, nextColumn);
}

// Pixel index of a projection coordinate along an image side, clamped to the
// image (NaN gives 0).
int32_t clampedPixel(float projected, int32_t size)
{
    const float position = std::trunc(static_cast<float>(size - 1) * (projected / 4.0f + 0.5f));
    if (!(position >= 0.0f))
        return 0;
    return position >= static_cast<float>(size - 1) ? size - 1 : static_cast<int32_t>(position);
}

// Where the face mesh's cell diagonals turn: the column of the mouth's
// middle point and the row of the eyes' inner corners.
void faceMeshSplit(const FaceChara& chara, int32_t split[2])
{
    const CharaSegment* segment = chara.segment;
    split[0] = getXIndex(segment[CHARA_MOUTH].points[2].x);
    split[1] = getYIndex((segment[CHARA_EYE_RIGHT].points[0].y + segment[CHARA_EYE_LEFT].points[0].y) * 0.5f);
}

// How far the mouth follows the head: the weight of the face mesh's vertex
// at the mouth centre. The lips, the mouth line and the teeth move with the
// face around them as far as it moves; carried fully while the face there
// stayed behind, the lips slid off the mouth's hole and showed it open on
// the chin.
float mouthFollow(const FaceModel* face)
{
    const Point2 mouth = face->chara.mouthCentre;
    const int32_t column = getXIndex(std::clamp(mouth.x, 0.0f, 1.0f));
    const int32_t row = getYIndex(std::clamp(mouth.y, 0.0f, 1.0f));
    return face->vertices.maskWeights[row * (faceGrid.columns + 1) + column];
}

// Draws mouthMesh from the mouthRange vertices of `vertices` at the depth of
// vertices.maps[0], each moved by the current model matrix as far as its mask
// weight says.
void drawMouthRange(FaceModel* face, const float* vertices, const TextureId* texture)
{
    float m[16];
    getModelMatrix(m);
    const int32_t* range = face->mouthRange;
    const int32_t stride = faceGrid.columns + 1;
    const float* depth = face->vertices.maps[0];
    float* out = face->vertices.scratch;
    for (int32_t i = range[2]; i <= range[3]; ++i) {
        for (int32_t j = range[0]; j <= range[1]; ++j, out += 3) {
            const int32_t v = i * stride + j;
            poseVertex(m, toProjection(vertices[3 * v]), toProjection(vertices[3 * v + 1]), depth[v],
                face->vertices.maskWeights[v], 0.0f, out);
        }
    }
    drawPosedMesh(face, face->mouthMesh, texture, 1.0f, false);
}

// The teeth mesh's texture coordinate of column j and of row i.
float teethU(int32_t j)
{
    return static_cast<float>(j) / kTeethColumns;
}
float teethV(int32_t i)
{
    return 1.0f - static_cast<float>(i) / kTeethRows;
}

// The texels along a side of `size` that linear filtering reads for
// coordinates from `low` to `high`, one more on each side for the rounding of
// the interpolated coordinates, clamped as the edges are.
void filterReach(float low, float high, int32_t size, int32_t reach[2])
{
    const float n = static_cast<float>(size);
    reach[0] = std::max(static_cast<int32_t>(std::floor(low * n - 0.5f)) - 1, 0);
    reach[1] = std::min(static_cast<int32_t>(std::floor(high * n - 0.5f)) + 2, size - 1);
}

// Whether every texel of the RGBA picture that linear filtering reads for
// coordinates within [u0, u1] x [v0, v1] has alpha 0.
bool blankUnderFilter(const uint8_t* rgba, int32_t width, int32_t height, float u0, float u1, float v0, float v1)
{
    int32_t columns[2];
    int32_t rows[2];
    filterReach(u0, u1, width, columns);
    filterReach(v0, v1, height, rows);
    for (int32_t y = rows[0]; y <= rows[1]; ++y) {
        for (int32_t x = columns[0]; x <= columns[1]; ++x) {
            if (rgba[(static_cast<size_t>(y) * width + x) * 4 + 3] != 0)
                return false;
        }
    }
    return true;
}

int keepMesh(GridMesh** slot, GridMesh* mesh)
{
    *slot = mesh;
    return mesh ? 1 : 0; // createGridMesh* has set the error code
}

} // namespace

namespace {

void drawPosed(FaceModel* face, GridMesh* mesh, const TextureId* texture, float alpha, bool depthTest,
    const uint16_t* indices, int32_t indexCount, const TextureId* mask)
{
    RenderContext* context = runtimeRenderContext;
    pushModelMatrix();
    setModelMatrix(0, 0, 0, 0, 0, 0, 0, 0, kModelDepthOffset);
    applyModelMatrix();
    bindTexture(context, texture);
    setGridMeshVertices(context, mesh, face->vertices.scratch);
    const float color[4] = {1.0f, 1.0f, 1.0f, alpha};
    setGridMeshColor(context, mesh, color);
    const uint16_t* chosen = indices ? indices : mesh->indices;
    int32_t count = indices ? indexCount : mesh->drawnIndexCount;
    if (mesh->columns * mesh->rows <= kMaxMergedCells && !mask) {
        // The cells that lie still on their picture go as few large triangles
        // (with a mask, whose picture differs, every cell keeps its own).
        static uint16_t merged[6 * kMaxMergedCells];
        count = mergeFlatCells(mesh, mesh->vertices, chosen, count, merged);
        chosen = merged;
    }
    if (mask)
        drawGridMeshIndicesMasked(context, mesh, chosen, count, depthTest, mask, face->faceMesh->texCoords);
    else
        drawGridMeshIndices(context, mesh, chosen, count, depthTest);
    popModelMatrix();
    applyModelMatrix();
}

} // namespace

void drawPosedMesh(FaceModel* face, GridMesh* mesh, const TextureId* texture, float alpha, bool depthTest,
    const uint16_t* indices, int32_t indexCount)
{
    drawPosed(face, mesh, texture, alpha, depthTest, indices, indexCount, nullptr);
}

void drawPosedMeshOnSkin(FaceModel* face, GridMesh* mesh, const TextureId* texture, float alpha, bool depthTest)
{
    ZU_ASSERT(face->faceMesh != NULL && gridMeshVertexCount(mesh) == gridMeshVertexCount(face->faceMesh));
    const TextureId* mask = face->skinMaskTexture == kNoTexture ? nullptr : &face->skinMaskTexture;
    drawPosed(face, mesh, texture, alpha, depthTest, nullptr, 0, mask);
}

void mouthRangeOf(const FaceChara& chara, bool photoEyes, int32_t range[4])
{
    int32_t c0 = getXIndex(chara.mouthRect[0]);
    int32_t c1 = getXIndex(chara.mouthRect[2]);
    int32_t r0 = getYIndex(chara.mouthRect[1]);
    int32_t r1 = getYIndex(chara.mouthRect[3]);
    if (photoEyes) {
        c1 += 1;
        r1 += 1;
    } else {
        c0 -= 2;
        c1 += 3;
        r0 -= 2;
        r1 += 3;
    }
    // A mouth near the image's edge would otherwise reach past the grid.
    range[0] = std::max(c0, 0);
    range[1] = std::min(c1, faceGrid.columns);
    range[2] = std::max(r0, 0);
    range[3] = std::min(r1, faceGrid.rows);
}

void drawFaceMesh(
    FaceModel* face, const TextureId* texture, int32_t mapIndex, float depthOffset, float headFollow, float alpha)
{
    float m[16];
    getModelMatrix(m);
    const int32_t count = gridVertexCount();
    const float* vertices = face->vertices.current;
    const float* depth = face->vertices.maps[mapIndex];
    const float* weights = face->vertices.maskWeights;
    float* out = face->vertices.scratch;
    for (int32_t v = 0; v < count; ++v) {
        poseVertex(m, toProjection(vertices[3 * v]), toProjection(vertices[3 * v + 1]), depth[v],
            weights[v] * headFollow, depthOffset, out + 3 * v);
    }
    drawPosedMesh(face, face->faceMesh, texture, alpha, true);
}

void drawFaceOverlayMesh(
    FaceModel* face, const TextureId* texture, int32_t mapIndex, float depthOffset, float headFollow, float alpha)
{
    float m[16];
    getModelMatrix(m);
    int32_t columns[2];
    int32_t rows[2];
    getGridMeshRange(runtimeRenderContext, face->faceOverlayMesh, columns, rows);
    const int32_t stride = faceGrid.columns + 1;
    std::fill_n(face->vertices.scratch, 3 * gridVertexCount(), 0.0f);
    // The overlay follows the deformation only through the layers' buffer.
    const float* moved = face->layers.count > 0 ? face->vertices.buffers[2] : nullptr;
    const float* depth = face->vertices.maps[mapIndex];
    for (int32_t i = rows[0]; i <= rows[1]; ++i) {
        for (int32_t j = columns[0]; j <= columns[1]; ++j) {
            const int32_t v = i * stride + j;
            const float x = moved ? moved[3 * v] : faceGrid.columnPositions[j];
            const float y = moved ? moved[3 * v + 1] : faceGrid.rowPositions[i];
            poseVertex(m, toProjection(x), toProjection(y), depth[v], face->vertices.maskWeights[v] * headFollow,
                depthOffset, face->vertices.scratch + 3 * v);
        }
    }
    drawPosedMesh(face, face->faceOverlayMesh, texture, alpha, false);
}

void drawMouthMesh(FaceModel* face, const TextureId* texture)
{
    drawMouthRange(face, face->vertices.buffers[1], texture);
}

void drawMouthBacking(FaceModel* face, const TextureId* texture)
{
    drawMouthRange(face, face->vertices.current, texture);
}

void drawMouthLineMesh(FaceModel* face, const TextureId* texture)
{
    const CharaSegment& mouth = face->chara.segment[CHARA_MOUTH];
    auto* points = reinterpret_cast<float(*)[3]>(face->vertices.scratch);
    for (int k = 0; k < kMouthLinePoints; ++k) {
        const Point2 p = mouth.points[k];
        points[k][0] = points[k + kMouthLinePoints][0] = p.x;
        points[k][1] = p.y + kMouthLineHalfHeight;
        points[k + kMouthLinePoints][1] = p.y - kMouthLineHalfHeight;
    }
    applyFaceShape(face, points, 2 * kMouthLinePoints);
    float m[16];
    getModelMatrix(m);
    const float follow = mouthFollow(face);
    for (int k = 0; k < 2 * kMouthLinePoints; ++k) {
        poseVertex(m, toProjection(points[k][0]), toProjection(points[k][1]),
            points[k][2] - kMouthLineDepth * face->faceScale, follow, 0.0f, points[k]);
    }
    drawPosedMesh(face, face->mouthLineMesh, texture, 1.0f, false);
}

void drawTeethItem(FaceModel* face, int32_t side, int32_t slot, const float scale[2], float drop, float depth)
{
    ZU_ASSERT(side == TEETH_LOWER || side == TEETH_UPPER);
    ZU_ASSERT(slot >= 0 && slot < kItemSlots);
    const ItemTextureTable& table = side == TEETH_LOWER ? itemTextureTables.lowerTeeth : itemTextureTables.upperTeeth;
    const Point2 mouth = face->chara.mouthCentre;
    const float sx = scale[0];
    const float sy = scale[1];
    const float faceScale = face->faceScale;
    const float lift = teethOffsets[side][slot] * faceScale + drop + kTeethLift * sy;
    const uint8_t* depthImage = face->grayImages[0];
    const int32_t width = face->imageWidth;
    const int32_t height = face->imageHeight;
    float m[16];
    getModelMatrix(m);
    // The rectangle lies along the photo's mouth line, so a tilted head's
    // teeth fill its mouth instead of crossing it level.
    const Point2 along = mouthLineDirection(face->faceRect);

    auto* points = reinterpret_cast<float(*)[3]>(face->vertices.scratch);
    for (int32_t i = 0; i <= kTeethRows; ++i) {
        for (int32_t j = 0; j <= kTeethColumns; ++j) {
            float* p = points[i * (kTeethColumns + 1) + j];
            const float dx = sx * (static_cast<float>(j) / kTeethColumns - 0.5f);
            const float dy = sy * (0.5f - 0.25f * static_cast<float>(i)) + lift;
            p[0] = toProjection(mouth.x) + dx * along.x - dy * along.y;
            p[1] = toProjection(mouth.y) + dx * along.y + dy * along.x;
            const int32_t column = clampedPixel(p[0], width);
            const int32_t row = clampedPixel(p[1], height);
            p[2] = depthFromByte(depthImage[row * width + column], faceScale) + depth;
        }
    }
    // The centre, left and right of the item's middle row, under the head pose.
    const float follow = mouthFollow(face);
    const int32_t anchors[3] = {kTeethColumns / 2, 0, kTeethColumns};
    for (int k = 0; k < 3; ++k) {
        const float* p = points[(kTeethRows / 2) * (kTeethColumns + 1) + anchors[k]];
        float posed[3];
        poseVertex(m, p[0], p[1] - kTeethLift, p[2], follow, 0.0f, posed);
        teethAnchorPoints[2 * k] = posed[0];
        teethAnchorPoints[2 * k + 1] = posed[1];
    }
    // A hidden item (its parts set faded out) would blend every fragment at
    // alpha 0 over a rectangle larger than the mouth: the frame is the same
    // without it.
    if (!(table.alpha[slot] > 0.0f))
        return;
    // Cells that see only clear texels blend to the colour already there.
    const uint32_t blank = alphaZeroLeavesFrame(false) ? table.blankCells[slot] : 0;
    uint16_t shown[6 * kTeethCells];
    int32_t shownCount = 0;
    for (int32_t cell = 0; cell < kTeethCells; ++cell) {
        if (!(blank >> cell & 1u)) {
            std::copy_n(face->teethMesh->indices + 6 * cell, 6, shown + shownCount);
            shownCount += 6;
        }
    }
    if (shownCount == 0)
        return;
    for (int32_t v = 0; v < (kTeethRows + 1) * (kTeethColumns + 1); ++v)
        poseVertex(m, points[v][0], points[v][1], points[v][2], follow, 0.0f, points[v]);
    drawPosedMesh(face, face->teethMesh, table.holders[slot], table.alpha[slot], false, shown, shownCount);
}

uint32_t teethCellsShowingNothing(const uint8_t* rgba, int32_t width, int32_t height)
{
    if (width < 1 || height < 1)
        return 0;
    uint32_t blank = 0;
    for (int32_t i = 0; i < kTeethRows; ++i) {
        for (int32_t j = 0; j < kTeethColumns; ++j) {
            // Rows go down the picture as v falls.
            if (blankUnderFilter(rgba, width, height, teethU(j), teethU(j + 1), teethV(i + 1), teethV(i)))
                blank |= 1u << (i * kTeethColumns + j);
        }
    }
    return blank;
}

int initFaceMesh(FaceModel* face)
{
    const int32_t columns = faceGrid.columns;
    const int32_t rows = faceGrid.rows;
    const bool drawnEyes = (face->modelFlags & 1) == 0;
    const int32_t width = face->imageWidth;
    const int32_t height = face->imageHeight;
    ZU_ASSERT(face->grayImages[0] != NULL && face->grayImages[1] != NULL);
    ZU_ASSERT(!drawnEyes || face->grayImages[2] != NULL);
    ZU_ASSERT(width >= 1 && height >= 1);

    // Nothing is drawn yet, so the draws' work array holds the texture
    // coordinates for the moment.
    float* texCoords = face->vertices.scratch;
    const float scale = face->faceScale;
    for (int32_t i = 0; i <= rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j) {
            const int32_t v = i * (columns + 1) + j;
            const float x = faceGrid.columnPositions[j];
            const float y = faceGrid.rowPositions[i];
            texCoords[2 * v] = x;
            texCoords[2 * v + 1] = y;
            const float z = depthFromByte(sampleGray(face->grayImages[0], width, height, x, y), scale);
            face->vertices.maps[0][v] = z;
            face->vertices.current[3 * v + 2] = z;
            if (drawnEyes) {
                face->vertices.maps[2][v] = depthFromByte(sampleGray(face->grayImages[2], width, height, x, y), scale);
            }
            face->vertices.maskWeights[v] = sampleGray(face->grayImages[1], width, height, x, y) / 255.0f;
        }
    }

    int32_t split[2];
    faceMeshSplit(face->chara, split);
    RenderContext* context = runtimeRenderContext;
    for (GridMesh** mesh : {&face->faceMesh, &face->faceOverlayMesh}) {
        if (!keepMesh(mesh, createGridMeshSplit(context, columns, rows, split[0], split[1], false)))
            return 0;
        setGridMeshTexCoords(context, *mesh, texCoords);
    }
    return 1;
}

int initMouthMesh(FaceModel* face)
{
    int32_t* range = face->mouthRange;
    mouthRangeOf(face->chara, (face->modelFlags & 1) != 0, range);
    // The mouth mesh turns its diagonals at the face mesh's split indices,
    // taken as they are.
    int32_t split[2];
    faceMeshSplit(face->chara, split);
    RenderContext* context = runtimeRenderContext;
    if (!keepMesh(&face->mouthMesh,
            createGridMeshSplit(context, range[1] - range[0], range[3] - range[2], split[0], split[1], false)))
        return 0;
    float* texCoords = face->vertices.scratch;
    for (int32_t i = range[2]; i <= range[3]; ++i) {
        for (int32_t j = range[0]; j <= range[1]; ++j, texCoords += 2) {
            texCoords[0] = faceGrid.columnPositions[j];
            texCoords[1] = faceGrid.rowPositions[i];
        }
    }
    setGridMeshTexCoords(context, face->mouthMesh, face->vertices.scratch);
    return 1;
}

int initTeethMesh(FaceModel* face)
{
    RenderContext* context = runtimeRenderContext;
    if (!keepMesh(&face->teethMesh, createGridMesh(context, kTeethColumns, kTeethRows, false)))
        return 0;
    float* texCoords = face->vertices.scratch;
    for (int32_t i = 0; i <= kTeethRows; ++i) {
        for (int32_t j = 0; j <= kTeethColumns; ++j, texCoords += 2) {
            texCoords[0] = teethU(j);
            texCoords[1] = teethV(i);
        }
    }
    setGridMeshTexCoords(context, face->teethMesh, face->vertices.scratch);
    return 1;
}

int initMouthLineMesh(FaceModel* face)
{
    RenderContext* context = runtimeRenderContext;
    constexpr int kCells = kMouthLinePoints - 1;
    if (!keepMesh(&face->mouthLineMesh, createGridMesh(context, kCells, 1, true)))
        return 0;
    float texCoords[2 * 2 * kMouthLinePoints];
    float colors[4 * 2 * kMouthLinePoints];
    for (int row = 0; row < 2; ++row) {
        for (int k = 0; k < kMouthLinePoints; ++k) {
            const int v = row * kMouthLinePoints + k;
            texCoords[2 * v] = static_cast<float>(k) / kCells;
            texCoords[2 * v + 1] = row == 0 ? 0.5f : 0.0f;
            const float rgba[4] = {1, 1, 1, row == 0 ? kMouthLineTopAlpha : kMouthLineBottomAlpha};
            std::copy(rgba, rgba + 4, colors + 4 * v);
        }
    }
    setGridMeshTexCoords(context, face->mouthLineMesh, texCoords);
    setGridMeshVertexColors(context, face->mouthLineMesh, colors);
    return 1;
}

} // namespace runtime
