#include "runtime/lib/face_layers.h"

namespace runtime {

// The layer records are not defined yet, so no layer can be created or put
// into a face: nothing reaches these draws until the layer module brings
// its records, fitting and drawing here.

void drawHairLayer(HairLayer* layer, FaceModel* face) {
  ZU_ASSERT(layer != NULL && face != NULL);
}

void drawBeardLayer(BeardLayer* layer, FaceModel* face, int32_t slot) {
  ZU_ASSERT(layer != NULL && face != NULL);
  ZU_ASSERT(slot >= -1 && slot < kBeardSlots);
}

void drawGlassesLayer(GlassesLayer* layer, FaceModel* face) {
  ZU_ASSERT(layer != NULL && face != NULL);
}

}  // namespace runtime
