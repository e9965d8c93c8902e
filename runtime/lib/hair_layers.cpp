/*
 * Builds hair layers from control text, byte maps and a picture, then fits them to a face.
 * Creation checks the input, copies the maps and sets aside per-vertex arrays, which stay unfilled
 * until the layer is attached. Attaching samples the maps, lands the vertices by the face's
 * anchors and picks the overlay cells to draw, leaving the results in the layer itself. The shared
 * faceGrid sizes the arrays at creation and drives the loops at attach, so it must not grow in
 * between. Failures are reported through runtimeErrorCode with a null or zero result.
 */
#include "runtime/lib/glasses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/detect/image_draw.h"
#include "runtime/lib/face_grid.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/layer_buffers.h"

// Hair layers: an image with a grid of its own, placed on the face by its
// control points and the face's anchors (glasses.h).

namespace runtime {

using namespace layer_buffers;

namespace {

// The hair's depth and follow maps are addressed in a 512-pixel frame.
constexpr float kHairMapFrame = 512.0f;
constexpr float kHairMapLast = 511.0f;
// Keeps a clamped point just short of the last pixel, so the truncated cell still has a neighbour
// to blend with: 510.999 gives cell 510 and neighbour 511.
constexpr float kHairMapMargin = 0.001f;

// A hair map of side `size` sampled at the layer image point (x, y): the
// point in a 512-pixel frame picks the cell, its fractions weigh it.
float sampleHairMap(const uint8_t* map, int32_t size, float x, float y)
{
    const float px = clampFloat(kHairMapLast * x, kHairMapMargin, kHairMapLast - kHairMapMargin);
    const float py = clampFloat(kHairMapLast * y, kHairMapMargin, kHairMapLast - kHairMapMargin);
    const float tx = std::trunc(px);
    const float ty = std::trunc(py);
    const auto cell = [size](float t) {
        // The cap at size - 2 leaves room for the next cell on small maps. With size 256, t = 510
        // scales to 255, the last cell, and is brought back to 254.
        return std::min(size - 2, static_cast<int32_t>(std::trunc(t * static_cast<float>(size) / kHairMapFrame)));
    };
    return bilinear(map, size, cell(tx), cell(ty), px - tx, py - ty);
}

// The hair placement divides by the control heights' differences and by the
// control x values' distances from the centre (and by values between them).
bool hairControlIsSound(const LayerControl& c)
{
    // Mouth and eye distances must lie on one side of the centre because placeHair divides by a
    // blend of the two, and a blend of two values of the same sign cannot reach zero.
    return differ(c.mouthY, c.chinY) && differ(c.eyeY, c.mouthY) && differ(c.topY, c.eyeY) &&
        sameSide(c.rightMouthX - c.centreX, c.rightEyeX - c.centreX) &&
        sameSide(c.leftMouthX - c.centreX, c.leftEyeX - c.centreX);
}

// Leaves the layer struct and its texture alone. Creation also calls this when only some of the
// buffers were obtained.
void freeHairBuffers(HairLayer* layer)
{
    release(layer->faceX);
    release(layer->faceY);
    release(layer->depth);
    release(layer->follow);
    release(layer->depthMap);
    release(layer->followMap);
    release(layer->cellIndices);
    layer->cellIndexCount = 0;
}

// Hair placement, map sampling: depth and (with a follow map) follow weights of
// the layer's own grid vertices.
void sampleHairMaps(HairLayer* layer, const FaceModel* face)
{
    const int32_t columns = faceGrid.columns;
    const float scale = face->faceScale;
    for (int32_t i = 0; i <= faceGrid.rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j) {
            // Vertices run row by row with columns + 1 to a row, one more than the cells;
            // placeHair uses the same numbering.
            const size_t v = static_cast<size_t>(i) * (columns + 1) + j;
            const float x = faceGrid.columnPositions[j];
            const float y = faceGrid.rowPositions[i];
            const float sample = sampleHairMap(layer->depthMap, layer->depthMapWidth, x, y);
            // Maps bytes 0 to 255 onto -scale to +scale. With a scale of 0.5, byte 0 gives -0.5
            // and byte 255 gives 0.5.
            layer->depth[v] = 2.0f * scale * sample / 255.0f - scale;
            if (layer->hasFollowMap)
                layer->follow[v] = sampleHairMap(layer->followMap, layer->followMapSize, x, y) / 255.0f;
        }
    }
}

// Hair placement, landing: where each layer vertex lands on the face; without a
// follow map, its follow weight from the face's torso factor map there.
void placeHair(HairLayer* layer, const FaceModel* face, const FaceAnchors& a)
{
    const LayerControl& c = layer->control;
    const float cx = a.centreX;
    const float s = a.xScale;
    // Anchor x values are spread about the face centre before use. With cx 0.5 and s 1.2, an
    // anchor at 0.4 moves to 0.38.
    const float Lf = cx + (a.x3 - cx) * s;
    const float Mf = cx + (a.x4 - cx) * s;
    const float Of = cx + (a.x2 - cx) * s;
    const float Pf = cx + (a.x1 - cx) * s;
    const uint8_t* torso = face->grayImages[1];
    const int32_t width = face->imageWidth;
    const int32_t height = face->imageHeight;
    const int32_t columns = faceGrid.columns;
    for (int32_t i = 0; i <= faceGrid.rows; ++i) {
        for (int32_t j = 0; j <= columns; ++j) {
            const size_t v = static_cast<size_t>(i) * (columns + 1) + j;
            const float x = faceGrid.columnPositions[j];
            const float y = faceGrid.rowPositions[i];
            const bool right = x >= c.centreX;
            const float across = x - c.centreX;
            float dx;
            float dy;
            // Rows below the chin share the chin-to-mouth line and extend it. With control chin
            // 0.2 and mouth 0.3, y = 0.1 gives a ratio of -1, landing one chin-to-mouth distance
            // beyond the face's chin.
            if (y < c.chinY || y < c.mouthY) {
                dy = a.chinY + (a.mouthY - a.chinY) * (y - c.chinY) / (c.mouthY - c.chinY);
                dx = right ? (Of - cx) * across / (c.rightMouthX - c.centreX)
                           : (Lf - cx) * across / (c.leftMouthX - c.centreX);
            } else if (y < c.eyeY) {
                // Both the face width and the control width are blended by r, from the mouth's at
                // 0 to the eyes' at 1. The result therefore meets the bands on either side without
                // a step.
                const float r = (y - c.mouthY) / (c.eyeY - c.mouthY);
                dy = a.mouthY + (a.eyeY - a.mouthY) * r;
                dx = right
                    ? (Of + (Pf - Of) * r - cx) * across /
                        (c.rightMouthX + (c.rightEyeX - c.rightMouthX) * r - c.centreX)
                    : (Lf + (Mf - Lf) * r - cx) * across / (c.leftMouthX + (c.leftEyeX - c.leftMouthX) * r - c.centreX);
            } else {
                // The control top lands yExtension eye-to-chin heights past the eyes. With eyeY
                // 0.6, chinY 0.2 and yExtension 0.8, it lands at 0.92.
                dy = a.eyeY + a.yExtension * (a.eyeY - a.chinY) * (y - c.eyeY) / (c.topY - c.eyeY);
                dx = right ? (Pf - cx) * across / (c.rightEyeX - c.centreX)
                           : (Mf - cx) * across / (c.leftEyeX - c.centreX);
            }
            const Point2 onFace = unlevelledPoint(a, {a.xOffset + cx + dx, a.yOffset + dy});
            layer->faceX[v] = onFace.x;
            layer->faceY[v] = onFace.y;
            if (!layer->hasFollowMap) {
                // Hair often reaches outside the face image, so such points take the weight at its
                // border. The upper limit also keeps the right and lower neighbours inside the
                // map, which needs a width and height of at least 2; zuAttachHairLayer checks
                // that.
                const float fx = clampFloat(layer->faceX[v] * static_cast<float>(width - 1), kHairMapMargin,
                    static_cast<float>(width) - 1.0f - kHairMapMargin);
                const float fy = clampFloat(layer->faceY[v] * static_cast<float>(height - 1), kHairMapMargin,
                    static_cast<float>(height) - 1.0f - kHairMapMargin);
                const float tx = std::trunc(fx);
                const float ty = std::trunc(fy);
                layer->follow[v] =
                    bilinear(torso, width, static_cast<int32_t>(tx), static_cast<int32_t>(ty), fx - tx, fy - ty) /
                    255.0f;
            }
        }
    }
}

// The hair layer's cells of the overlay mesh that see its picture, as that
// mesh's indices in its order; without memory for them the whole mesh stays
// drawn.
void keepCoveredHairCells(HairLayer* layer, const GridMesh* overlay)
{
    // The layer may have been attached before, so the old list goes first. A null list with a zero
    // count then stands for the whole mesh on the early returns.
    release(layer->cellIndices);
    layer->cellIndexCount = 0;
    if (!layer->coverage.known)
        return;
    uint8_t keep[kMaxGridCells * kMaxGridCells];
    // Texture coordinates are interleaved x, y pairs, hence the second pointer one float along and
    // the stride of 2. The keep array is of fixed size, so the overlay may have at most
    // kMaxGridCells cells a side.
    coveredCells(layer->coverage, overlay->texCoords, overlay->texCoords + 1, 2, keep);
    const int32_t cells = overlay->columns * overlay->rows;
    layer->cellIndices = allocate<uint16_t>(size_t(cells) * 6);
    if (!layer->cellIndices)
        return;
    const int32_t width = overlay->columns + 1;
    for (int32_t k = 0; k < cells; ++k) {
        const uint16_t* cell = overlay->indices + 6 * k;
        // The smallest of a cell's six indices is its first corner, which gives row and column
        // whatever order the triangles use. With 10 columns, width is 11 and corner 25 means row
        // 2, column 3, so keep[23].
        const int32_t corner = *std::min_element(cell, cell + 6);
        if (keep[(corner / width) * overlay->columns + corner % width]) {
            std::copy(cell, cell + 6, layer->cellIndices + layer->cellIndexCount);
            layer->cellIndexCount += 6;
        }
    }
}

} // namespace

// Makes a layer with no picture and no follow map; followMapSize is only stored for
// zuCreateHairLayer, which adds both. The depth map is copied, so the caller keeps its own buffer.
HairLayer* zuCreateHairZS(const char* text, const uint8_t* depthMap, int32_t depthMapSize, int32_t followMapSize)
{
    LayerText parsed;
    if (!parseLayerText(text, &parsed) || !depthMap || depthMapSize < 2) {
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
        return nullptr;
    }
    std::printf("zuCreateHairZS allocation begins\n");
    // Zeroed memory makes the pointers not yet set null and hasFollowMap false, which the clean-up
    // and a layer without a follow map rely on.
    auto* layer = allocateZeroed<HairLayer>(1);
    if (!layer) {
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return nullptr;
    }
    const size_t count = vertexCount();
    const size_t mapBytes = static_cast<size_t>(depthMapSize) * depthMapSize;
    layer->faceX = allocate<float>(count);
    layer->faceY = allocate<float>(count);
    layer->depth = allocate<float>(count);
    layer->follow = allocate<float>(count);
    layer->depthMap = copyBytes(depthMap, mapBytes);
    if (!layer->faceX || !layer->faceY || !layer->depth || !layer->follow || !layer->depthMap) {
        freeHairBuffers(layer);
        zuFree(layer);
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return nullptr;
    }
    std::printf("zuCreateHairZS allocation finished\n");
    layer->text = parsed;
    deriveLayerControl(parsed, &layer->control);
    layer->depthMapWidth = depthMapSize;
    layer->depthMapHeight = depthMapSize;
    layer->followMapSize = followMapSize;
    layer->alpha = 1.0f;
    std::printf("hair z size %d %d\n", depthMapSize, depthMapSize);
    return layer;
}

HairLayer* zuCreateHairLayer(int32_t textureSize, int32_t depthMapSize, int32_t followMapSize, int32_t,
    const uint8_t* rgbPlane, const uint8_t* alphaPlane, const uint8_t* depthMap, const uint8_t* followMap,
    const char* text, TextureId* holder, RenderContext* context)
{
    HairLayer* layer = nullptr;
    // The size matters only when a follow map is given; sampling needs two cells a side to blend.
    if (followMap && followMapSize < 2)
        runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
    else
        layer = zuCreateHairZS(text, depthMap, depthMapSize, followMapSize);
    if (!layer) {
        std::printf("failed to call zuCreateHair()\u00a5n");
        return nullptr;
    }
    std::printf("zuCreateHairZS finished\n");
    if (followMap) {
        std::printf("trbuf is not null\n");
        std::printf("trsize = %d\n", followMapSize);
        layer->followMap = copyBytes(followMap, static_cast<size_t>(followMapSize) * followMapSize);
        layer->hasFollowMap = layer->followMap != nullptr;
    } else {
        std::printf("trbuf is null\n");
    }
    // The follow map copy is tested first, so no texture is created once that has failed. That is
    // why the clean-up passes no holder.
    if ((followMap && !layer->followMap) ||
        !createTextureFromPlanes(textureSize, textureSize, rgbPlane, alphaPlane, context, holder)) {
        std::printf("failed to load texIDHair[%d]\u00a5n", 0);
        zuDeleteHairLayer(layer, nullptr);
        runtimeErrorCode = ZU_ERROR_NO_MEMORY;
        return nullptr;
    }
    setHairLayerTexture(layer, 0, holder);
    measureCoverage(&layer->coverage, alphaPlane, 1, textureSize, textureSize);
    return layer;
}

int setHairLayerTexture(HairLayer* layer, int32_t slot, TextureId* holder)
{
    return setLayerTexture(layer, slot, holder);
}

// A null layer empties the slot. The layer previously in the slot is not freed, and since the fit
// is stored in the layer, attaching it to another face overwrites the earlier fit.
int zuAttachHairLayer(int32_t slot, FaceModel* face, HairLayer* layer)
{
    ZU_ASSERT(slot >= 0 && slot < kHairSlots);
    ZU_ASSERT(face != NULL);
    if (layer) {
        FaceAnchors anchors;
        if (!hairControlIsSound(layer->control)) {
            runtimeErrorCode = ZU_ERROR_BAD_ARGUMENT;
            return 0;
        }
        // Without a follow map the torso factor map gives the weights.
        const bool torsoUsable = face->grayImages[1] != NULL && face->imageWidth >= 2 && face->imageHeight >= 2;
        // The checks come before the first write to layer or face, so a refused attach leaves the
        // slot and the earlier fit as they were.
        if (!computeFaceAnchors(face, &anchors) || (!layer->hasFollowMap && !torsoUsable)) {
            runtimeErrorCode = ZU_ERROR_BAD_MODEL;
            return 0;
        }
        // Hair placement: map sampling, the anchors kept, landing, and only
        // the cells the face overlay covers kept.
        sampleHairMaps(layer, face);
        // One hairFit serves all hair slots, so it holds the anchors of the latest attach.
        face->layers.hairFit = anchors;
        placeHair(layer, face, anchors);
        if (face->faceOverlayMesh)
            keepCoveredHairCells(layer, face->faceOverlayMesh);
    }
    face->layers.hair[slot] = layer;
    return 1;
}

// The texture is deleted even when the layer is null. Face slots are not cleared here, so a face
// still holding this layer must have its slot emptied first.
void zuDeleteHairLayer(HairLayer* layer, TextureId* holder)
{
    deleteTextureIn(holder);
    if (!layer)
        return;
    freeHairBuffers(layer);
    zuFree(layer);
}

} // namespace runtime
