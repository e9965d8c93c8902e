// Drawing of the picked-part layers a face can carry: hair and beard layers
// in their slots (FaceModel::hairLayers, beardLayers, extraHairLayer,
// extraBeardLayer) and the glasses layer. zuDraw calls these at their places
// in the frame; the layer records, their creation, fitting and drawing belong
// together in this module.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

// Draws a hair layer over the face under the head pose.
// Requires: layer and face not null.
void drawHairLayer(HairLayer* layer, FaceModel* face);

// Draws a beard layer on the face grid; `slot` is its beard slot (-1 for
// extraBeardLayer), which sets its depth above the face.
// Requires: layer and face not null.
void drawBeardLayer(BeardLayer* layer, FaceModel* face, int32_t slot);

// Draws the glasses layer. Requires: layer and face not null.
void drawGlassesLayer(GlassesLayer* layer, FaceModel* face);

}  // namespace runtime
