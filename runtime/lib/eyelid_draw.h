// Eyelids, lashes and eye shadow. A face blinks by redrawing the skin around
// each eye from its own texture onto a mesh that stretches the upper lid down
// over the eye opening.
//
// All four meshes of an eye are built from its fine contour (rEyeFine or
// lEyeFine): its first n = num / 2 points U_j run along the upper lid, the
// next n points L_j along the lower lid, and P(f)_j = U_j + f (L_j - U_j) is
// the point between them at fraction f. A draw's lid closure is
// t = sample + closure (1 - sample); the lid edge is P(0.95 t). Each draw
// moves its points with the deformed face grid (applyFaceShape), takes the
// head pose from the model matrix zuDraw applied and draws without depth
// test.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

// Draws one lid pass: eight rows from above the upper lid line down to below
// the lower one, the skin above the crease stretched to the lid edge; alpha
// `weight`. The first pass has weight 1, so a closed lid hides the eye behind
// it; the later passes blur a moving lid.
// Requires: side 0 or 1, both contours with at least 2 points, the side's
// lid mesh made.
void drawEyelidMesh(FaceModel* face, int32_t side, const TextureId* texture, float sample, float weight, float closure);

// Draws the closed lids' picture (face->closedLidTexture, eye_regions.h) on
// the lid of the first pass, fading in as the lid starts to close (opaque
// from 0.2 of its travel), so a closing or closed lid shows skin of its own
// colour and grain rather than the photo's skin stretched into streaks, the
// same lid half closed as closed. Where its lash line lies above
// the eye's lower line, the lower lid's own skin fills the gap below it.
// Nothing without the picture.
// Requires: as drawEyelidMesh, both contours with at least 4 points.
void drawClosedLid(FaceModel* face, int32_t side, float sample, float closure);

// Draws one pass of the soft band along the lid (photo eyes), which follows
// the lid by a tenth of its travel.
// Requires: as drawEyelidMesh, the side's blur mesh made.
void drawEyelidBlurMesh(
    FaceModel* face, int32_t side, const TextureId* texture, float sample, float weight, float closure);

// Draws the lash strip below the lid edge; it fades in as the eye closes
// (alpha 0.8 weight easeInOut(0.95 t)).
// Requires: side 0 or 1, both contours with at least 4 points, the side's
// lash mesh made.
void drawMatugeMesh(FaceModel* face, int32_t side, const TextureId* texture, float sample, float weight, float closure);

// Draws the eye-shadow strip under the lid edge with the mesh's own alphas.
// Requires: side 0 or 1, both contours with more than 2 points, the side's
// shadow mesh made (photo eyes).
void drawEyeShadowMesh(FaceModel* face, int32_t side, const TextureId* texture, float sample, float closure);

// Mesh makers of initFace, each for one side (initEyeShadowMesh for both):
// the mesh with vertex colours, its texture coordinates and alphas.
// Require both contours with at least 4 points. Ensure 1, or 0 with
// runtimeErrorCode 3.
int initEyelidMesh(FaceModel* face, int32_t side);
int initEyelidBlurMesh(FaceModel* face, int32_t side);
int initMatugeMesh(FaceModel* face, int32_t side);
int initEyeShadowMesh(FaceModel* face);

// Gives the side's lid mesh the texture coordinates of its rest state (the
// face texture's places of its rows when the lid is open).
// Requires: the side's lid mesh made. Ensures: 1.
int initEyelidTexCoords(FaceModel* face, int32_t side);

} // namespace runtime
