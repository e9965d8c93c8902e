// Process-wide tables of the face parts the user picked (eye and teeth items)
// that the drawing reads every frame. The animation glue owns their contents:
// it creates the item textures, points the holders at them and drives the
// alphas; the drawing only reads them, except `teethAnchorPoints`, which the
// teeth drawing writes for the animation director.
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

constexpr int kItemSlots = 4;

// One kind of item: per slot its alpha, the holder of its texture (null
// while no texture was ever set in the slot; not owned) and, for teeth, the
// cells of the teeth mesh that show nothing of that texture (bit
// row x kTeethColumns + column, teethCellsShowingNothing; 0: all drawn).
struct ItemTextureTable {
    float alpha[kItemSlots];
    TextureId* holders[kItemSlots];
    uint32_t blankCells[kItemSlots];
};

struct ItemTextureTables {
    ItemTextureTable eye;
    ItemTextureTable lowerTeeth;
    ItemTextureTable upperTeeth;
};

// Sides of the teeth items (drawTeethItem, teethOffsets).
enum : int32_t { TEETH_LOWER = 0, TEETH_UPPER = 1 };

// Zero at start.
extern ItemTextureTables itemTextureTables;

// Eye-item slots the photo eyes draw (the glue sets 4); 0 or less: the face's
// own eye_base texture instead.
extern int32_t eyeItemSlotCount;

// Nonzero while the item eyes are meant to vanish (the director's spinning
// switch): what the eye items leave uncovered then shows the hollow socket;
// otherwise (items fading in at a change's start, two parts sets
// cross-fading) the face's own eye_base. Zero at start.
extern int32_t eyeItemsHollow;

// A highlight drawn over each eye item; null where there is none.
extern TextureId* eyeItemReflectTextures[kItemSlots];

// Per teeth side and slot, a vertical offset in units of faceScale.
extern float teethOffsets[2][kItemSlots];

// Written by every drawTeethItem: the item's centre, left middle and right
// middle (x, y each, projection units under the head pose), read by the
// animation director.
extern float teethAnchorPoints[6];

} // namespace runtime
