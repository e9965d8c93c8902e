// Eye drawing. The eyes are drawn before the face mesh, whose texture is
// transparent in the eye openings, so the face lies over them and the lids
// close over them.
//
// Drawn eyes (modelFlags bit 0 clear): three textured squares per eye, one
// projection unit wide: a fixed shadow, the eye itself moved by the look
// target, and a fixed highlight. Photo eyes (bit 0 set): a strip of eye
// texture that slides with the look target, cut off 0.01 beyond the eye
// corners, once per eye item (or the face's eye_base texture without items).
//
// The draws use the blending and stencil modes zuDraw set and change the
// model matrix only between a push and a pop.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

// Quads of each eye (FaceModel::eyeQuads[side]); 0, 2 and 4 are drawn.
constexpr int kEyeQuads = 5;

// Sets the one-cell mesh's vertices to (x0, y0), (x1, y0), (x0, y1), (x1, y1)
// at z 0 (top left, top right, bottom left, bottom right) and draws it
// without depth test.
void drawQuad(GridMesh* mesh, float x0, float x1, float y0, float y1);

// Draws one drawn eye: shadow, eye moved by `look`, highlight, around the
// eye centre of segment 10 snapped down to a multiple of 1/512.
// Requires: face not null, side ZU_SIDE_RIGHT or ZU_SIDE_LEFT, eye quads made.
void drawEyeAnime(FaceModel* face, int32_t side, const float look[3]);

// How far a photo eye's look target may carry its iris, in the eye's widths
// (the distance of its corners in drawing units): sideways and up or down.
// The movement's and the director's look targets are sized for a face of the
// reference size; on a smaller face they would roll the iris out of the
// opening.
constexpr float kPhotoLookAcross = 0.35f;
constexpr float kPhotoLookUpDown = 0.16f;
// Behind glasses (face->lidUnderLens) the face around the eye stays put as
// it looks round, and the iris goes this share of the way.
constexpr float kLensLookShare = 0.5f;

// The look target a photo eye is drawn with: `look` with x and y limited to
// the eye's reach above (kLensLookShare of it behind glasses); z as given.
// Requires: face not null, side ZU_SIDE_RIGHT or ZU_SIDE_LEFT.
EyeLookTarget photoEyeLook(const FaceModel* face, int32_t side, const float look[3]);

// The face's hollow: dark flesh, darker towards the middle of its width,
// drawn behind eye items that vanish (eyeItemsHollow: a spinning head) and
// behind the teeth in an open mouth, so that neither opening shows the black
// behind the face.
// Ensures: face->socketTexture, made at the first call.
const TextureId* hollowTexture(FaceModel* face);

// Draws one photo eye: a strip 36 x eyeSize wide centred on the look target
// (limited by photoEyeLook),
// of which the part between the eye corners is drawn, once per eye item with
// an alpha other than 0 (eye_base when eyeItemSlotCount is 0 or less), then
// the items' highlights turned against the head's z rotation. Items that
// together leave part of the eye uncovered (every alpha below 1) lie over
// the face's eye_base, or over the hollow (hollowTexture) while
// eyeItemsHollow is set, so the opening never shows what lies behind the
// face.
// Requires: face not null, side ZU_SIDE_RIGHT or ZU_SIDE_LEFT, both eye
// sizes above 0, eye quads made.
void drawEyePhoto(FaceModel* face, int32_t side, const float look[3], const float rotation[3]);

// Makes the five quads of each eye, texture coordinates (0, 1), (1, 1),
// (0, 0), (1, 0) for top left, top right, bottom left, bottom right.
// Ensures: 1; or 0 with runtimeErrorCode 3 (the quads made stay in the face).
int initEyeQuads(FaceModel* face);

} // namespace runtime
