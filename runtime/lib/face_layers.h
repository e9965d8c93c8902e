// Drawing of the picked-part layers a face can carry: hair and beard layers
// in their slots (FaceLayerSet::hair, beard, extraHair,
// extraBeard) and the glasses layer. zuDraw calls these at their places
// in the frame; the layer records, their creation and fitting are in
// glasses.h.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

// Beard layers are drawn this far in front of the face, and each slot this
// much further than the one before it.
constexpr float kBeardLayerDepth = 20.0f;
constexpr float kBeardSlotDepthStep = 0.01f;

// Draws a hair layer: each vertex of its grid at its fitted place on the
// face and depth, moved by the current model matrix (the head pose) as far
// as its follow weight says; in the face's overlay mesh, without depth test,
// colour (1, 1, 1, alpha). The model matrix is left as it was.
// Requires: layer and face not null; the layer attached to this face.
void drawHairLayer(HairLayer* layer, FaceModel* face);

// Draws a beard layer on the face grid: each vertex at the face's deformed
// place (or, with a deformation map, between that and its rest place), at
// the depth of the layer's depth map or the face's, moved by the head pose as
// far as the layer's follow weight (follow map, else its follow map index 1,
// else the face's mask weight) says, then kBeardLayerDepth +
// kBeardSlotDepthStep x slot in front; in its own mesh with its depth-test
// flag. `slot` is its beard slot (-1 for extraBeard).
// Requires: layer and face not null; the layer attached to this face.
void drawBeardLayer(BeardLayer* layer, FaceModel* face, int32_t slot);

// Draws the glasses layer: the back frame under the head pose, then both
// lenses turned about the frame pivot by the frame angles, then the front
// frame. Requires: layer and face not null.
void drawGlassesLayer(GlassesLayer* layer, FaceModel* face);

} // namespace runtime
