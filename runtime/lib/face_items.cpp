/*
 * Defines the single shared copy of the picked-part tables, zeroed so slots start without
 * textures.
 */
#include "runtime/lib/face_items.h"

namespace runtime {

ItemTextureTables itemTextureTables = {};
int32_t eyeItemSlotCount = 0;
int32_t eyeItemsHollow = 0;
TextureId* eyeItemReflectTextures[kItemSlots] = {};
float teethOffsets[2][kItemSlots] = {};
float teethAnchorPoints[6] = {};

} // namespace runtime
