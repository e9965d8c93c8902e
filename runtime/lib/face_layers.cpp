#include "runtime/lib/face_layers.h"

#include <algorithm>

#include "runtime/lib/face_grid.h"
#include "runtime/lib/face_mesh_draw.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/glasses.h"
#include "runtime/lib/model_matrix.h"

namespace runtime {

namespace {

// A head turn of this many degrees slides the lens reflection by its whole
// width.
constexpr float kReflectionTurn = 90.0f;

// Texture coordinates of a lens: its polygon's place in its bounding box,
// moved by `shift`.
void lensTexCoords(
    const float polygon[2 * kLensOutlinePoints], const float shift[2], float texCoords[2 * kLensOutlinePoints])
{
    float low[2] = {polygon[0], polygon[1]};
    float high[2] = {polygon[0], polygon[1]};
    for (int k = 1; k < kLensOutlinePoints; ++k) {
        for (int c = 0; c < 2; ++c) {
            low[c] = std::min(low[c], polygon[2 * k + c]);
            high[c] = std::max(high[c], polygon[2 * k + c]);
        }
    }
    for (int k = 0; k < kLensOutlinePoints; ++k) {
        for (int c = 0; c < 2; ++c) {
            const float extent = high[c] - low[c];
            const float at = extent > 0.0f ? (polygon[2 * k + c] - low[c]) / extent : 0.5f;
            texCoords[2 * k + c] = at + shift[c];
        }
    }
}

void drawLens(GlassesLayer* layer, FaceModel* face, int32_t side)
{
    RenderContext* context = runtimeRenderContext;
    GridMesh* mesh = layer->lensMeshes[side];
    float polygon[2 * kLensOutlinePoints];
    getLensVertPos(layer->lensOutlines[side], side, polygon);
    float* vertices = face->vertices.scratch;
    for (int k = 0; k < kLensOutlinePoints; ++k) {
        vertices[3 * k] = polygon[2 * k];
        vertices[3 * k + 1] = polygon[2 * k + 1];
        vertices[3 * k + 2] = 0.0f;
    }
    setGridMeshVertices(context, mesh, vertices);
    float texCoords[2 * kLensOutlinePoints];
    const float still[2] = {0.0f, 0.0f};
    lensTexCoords(polygon, still, texCoords);
    setGridMeshTexCoords(context, mesh, texCoords);
    bindTexture(context, layer->textures[0]);
    drawGridMesh(context, mesh);
    if (!layer->lensReflection)
        return;
    // The reflection slides across the glass against the head's turn.
    const float shift[2] = {
        -face->motion.headRotation[1] / kReflectionTurn, face->motion.headRotation[0] / kReflectionTurn};
    lensTexCoords(polygon, shift, texCoords);
    setGridMeshTexCoords(context, mesh, texCoords);
    bindTexture(context, layer->lensReflection);
    drawGridMesh(context, mesh);
}

} // namespace

void drawHairLayer(HairLayer* layer, FaceModel* face)
{
    ZU_ASSERT(layer != NULL && face != NULL);
    // A hidden layer (a parts set faded out) would draw nothing.
    if (layer->alpha <= 0.0f)
        return;
    float m[16];
    getModelMatrix(m);
    const int32_t count = gridVertexCount();
    float* out = face->vertices.scratch;
    for (int32_t v = 0; v < count; ++v) {
        poseVertex(m, toProjection(layer->faceX[v]), toProjection(layer->faceY[v]), layer->depth[v], layer->follow[v],
            0.0f, out + 3 * v);
    }
    // Only the cells that see the picture (all of them without a coverage).
    drawPosedMesh(
        face, face->faceOverlayMesh, layer->texture, layer->alpha, false, layer->cellIndices, layer->cellIndexCount);
}

void drawBeardLayer(BeardLayer* layer, FaceModel* face, int32_t slot)
{
    ZU_ASSERT(layer != NULL && face != NULL);
    ZU_ASSERT(slot >= -1 && slot < kBeardSlots);
    if (layer->alpha <= 0.0f)
        return;
    float m[16];
    getModelMatrix(m);
    const int32_t columns = faceGrid.columns;
    const float* deformed = face->vertices.current;
    const float* depth = layer->maps[BEARD_MAP_DEPTH].values;
    if (!depth)
        depth = face->vertices.maps[0];
    const float* follow = layer->hasFollowMap ? layer->follow : layer->maps[BEARD_MAP_FOLLOW].values;
    if (!follow)
        follow = face->vertices.maskWeights;
    const float* deformWeight = layer->maps[BEARD_MAP_DEFORM].values;
    const float depthOffset = kBeardSlotDepthStep * static_cast<float>(slot) + kBeardLayerDepth;
    float* out = face->vertices.scratch;
    for (int32_t i = 0; i <= faceGrid.rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j) {
            const int32_t v = i * (columns + 1) + j;
            float x = deformed[3 * v];
            float y = deformed[3 * v + 1];
            if (deformWeight) {
                const float w = deformWeight[v];
                x = w * x + (1.0f - w) * faceGrid.columnPositions[j];
                y = w * y + (1.0f - w) * faceGrid.rowPositions[i];
            }
            poseVertex(m, toProjection(x), toProjection(y), depth[v], follow[v], depthOffset, out + 3 * v);
        }
    }
    // A layer without a depth map of its own lies on the face's skin (a
    // skin item): it ends where the skin does, with the face's soft outline,
    // and leaves the eye and mouth openings to what shows in them.
    if (layer->maps[BEARD_MAP_DEPTH].values)
        drawPosedMesh(face, layer->mesh, layer->texture, layer->alpha, layer->depthTest != 0);
    else
        drawPosedMeshOnSkin(face, layer->mesh, layer->texture, layer->alpha, layer->depthTest != 0);
}

void drawGlassesLayer(GlassesLayer* layer, FaceModel* face)
{
    ZU_ASSERT(layer != NULL && face != NULL);
    RenderContext* context = runtimeRenderContext;
    bindTexture(context, layer->textures[0]);
    drawGridMesh(context, layer->backFrameMesh);
    pushModelMatrix();
    const float* pivot = layer->framePivot;
    const float* angles = layer->frameAngles;
    multModelMatrix(pivot[0], pivot[1], pivot[2], angles[0], angles[1], angles[2], 0.0f, 0.0f, 0.0f);
    applyModelMatrix();
    for (int32_t side : {ZU_SIDE_RIGHT, ZU_SIDE_LEFT})
        drawLens(layer, face, side);
    bindTexture(context, layer->textures[1]);
    drawGridMesh(context, layer->frontFrameMesh);
    popModelMatrix();
    applyModelMatrix();
}

} // namespace runtime
