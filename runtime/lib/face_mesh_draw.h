// The face and mouth meshes: the textured face grid, a second copy of it for
// overlay textures, the mouth sub-grid with the lip texture, the soft shadow
// strip along the mouth line, and the teeth items, whose lower teeth drop as
// the expressions open the jaw.
//
// The face mesh takes its vertices from the deformed grid and its depth from
// the face's depth image; each vertex follows the head pose only as far as
// its mask weight says, so the head turns while neck, torso and background
// stay put. Texture coordinates are the rest grid positions: the face image
// stays pinned to the rest grid.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"
#include "runtime/lib/model_matrix.h"

namespace runtime {

// Cells of the teeth and mouth-line meshes.
constexpr int kTeethColumns = 8;
constexpr int kTeethRows = 4;
constexpr int kTeethCells = kTeethColumns * kTeethRows;
static_assert(kTeethCells <= 32, "a teeth cell set is a 32-bit mask");
constexpr int kMouthLinePoints = 5;

// A vertex at (X, Y, z) moved by the head pose `m` (column-major) as far as
// `weight` says, the rest of the way left at its rest place kModelDepthOffset
// further back; depthOffset is added to the depth whatever the weight.
inline void poseVertex(const float m[16], float X, float Y, float z, float weight, float depthOffset, float* out)
{
    const float tx = m[0] * X + m[4] * Y + m[8] * z + m[12];
    const float ty = m[1] * X + m[5] * Y + m[9] * z + m[13];
    const float tz = m[2] * X + m[6] * Y + m[10] * z + m[14];
    out[0] = weight * tx + (1.0f - weight) * X;
    out[1] = weight * ty + (1.0f - weight) * Y;
    const double w = weight;
    out[2] = static_cast<float>(w * tz + (1.0 - w) * (static_cast<double>(z) - kModelDepthOffset) + depthOffset);
}

// Draws `mesh` with the posed vertices in the face's vertices.scratch under
// the identity model matrix (the head pose is already in them), colour
// (1, 1, 1, alpha), depth-tested when asked; the model matrix is restored.
// With `indices`, only those `indexCount` indices of the mesh are drawn.
void drawPosedMesh(FaceModel* face, GridMesh* mesh, const TextureId* texture, float alpha, bool depthTest,
    const uint16_t* indices = nullptr, int32_t indexCount = 0);

// drawPosedMesh of a mesh of the face grid's vertices (a beard layer's)
// with its alpha limited to the face's skin (face->skinMaskTexture at the
// face mesh's texture coordinates): the skin's soft outline, without the
// eye and mouth openings. Without a skin mask it draws as drawPosedMesh.
void drawPosedMeshOnSkin(FaceModel* face, GridMesh* mesh, const TextureId* texture, float alpha, bool depthTest);

// Draws faceMesh from vertices.current: vertex v at (4x - 2, 4y - 2,
// vertices.maps[mapIndex][v]) moved by the current model matrix as far as
// maskWeights[v] x headFollow says, the rest of the way left at the rest
// image 9.021417 further back, plus depthOffset; depth-tested, colour
// (1, 1, 1, alpha), drawn under the identity model matrix.
// Requires: the face prepared, vertices.maps[mapIndex] set.
void drawFaceMesh(
    FaceModel* face, const TextureId* texture, int32_t mapIndex, float depthOffset, float headFollow, float alpha);

// As drawFaceMesh on faceOverlayMesh without depth test, from vertex buffer
// 2 when the face has layers, else from the rest grid.
void drawFaceOverlayMesh(
    FaceModel* face, const TextureId* texture, int32_t mapIndex, float depthOffset, float headFollow, float alpha);

// Draws mouthMesh: the mouthRange vertices of vertex buffer 1 at the depth of
// vertices.maps[0], moved by the current model matrix as far as maskWeights
// says, as the face mesh around them is (carried fully, the lips slid off the
// mouth's hole wherever the face there followed the head less).
void drawMouthMesh(FaceModel* face, const TextureId* texture);

// Draws mouthMesh where the face mesh lies: the mouthRange vertices of
// vertices.current posed as drawFaceMesh poses them (map 0, each as far as its
// mask weight), with `texture` and without the depth test. Drawn opaque
// before the teeth items, it backs the mouth's see-through opening exactly,
// also where the items, which follow the head only as far as the face at
// the mouth centre does, or their pictures leave part of it uncovered (a
// mouth reaching the cheek's outline under a strong turn).
void drawMouthBacking(FaceModel* face, const TextureId* texture);

// Draws the mouth-line strip 0.02 above and below the mouth segment's five
// points, moved with the face and 0.06 faceScale in front of it; the head
// pose carries it as far as it carries the face at the mouth centre.
void drawMouthLineMesh(FaceModel* face, const TextureId* texture);

// Draws teeth item `slot` of `side` (TEETH_LOWER, TEETH_UPPER): an
// scale[0] x scale[1] rectangle (projection units) centred on the mouth and
// laid along the face's mouth line, raised by 30/128 of its height, lowered
// by `drop` and moved by the slot's teethOffsets, at the face's depth there
// plus `depth`; the head pose carries it as far as it carries the face at
// the mouth centre. Writes teethAnchorPoints, also for a slot of alpha 0,
// which draws nothing. Cells of the slot's blankCells are left out when
// alpha 0 leaves the frame as it is (alphaZeroLeavesFrame).
// Requires: side 0 or 1, slot 0 to 3.
void drawTeethItem(FaceModel* face, int32_t side, int32_t slot, const float scale[2], float drop, float depth);

// The cells of the teeth mesh that show nothing of a width x height RGBA
// picture (rows as uploaded): every texel that linear filtering can reach
// from the cell's texture coordinates has alpha 0. Bit
// row x kTeethColumns + column stands for the cell. Computed once per
// texture; drawTeethItem leaves these cells out where blending makes them
// draw nothing.
uint32_t teethCellsShowingNothing(const uint8_t* rgba, int32_t width, int32_t height);

// Mesh makers of initFace. initFaceMesh also fills vertices.maps[0] (and [2] for
// drawn eyes), the z of vertices.current and maskWeights from the gray images.
// Each ensures 1, or 0 with runtimeErrorCode 3 (what was made stays in the
// face).
int initFaceMesh(FaceModel* face);
int initMouthMesh(FaceModel* face);
int initTeethMesh(FaceModel* face);
int initMouthLineMesh(FaceModel* face);

// The mouth sub-grid of a face: columns and rows of the mouth rectangle,
// widened by one cell after it for photo eyes, by two cells before and three
// after for drawn eyes, and kept inside the grid.
// Requires: a built grid; mouthRect values within [0, 1].
void mouthRangeOf(const FaceChara& chara, bool photoEyes, int32_t range[4]);

} // namespace runtime
