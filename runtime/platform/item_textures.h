// The face parts a user picks, as the animation glue keeps them: the GL
// textures of the eye and teeth items, which the runtime's eye and teeth
// drawing read through itemTextureTables (runtime/lib/face_items.h), and the
// beard and hair layers of the face on screen (currentFace), created,
// attached and deleted here.
//
// Item slots are 0 to 3 (the face-part loader uses eye and teeth slot s for
// parts set s), layer slots 0 to 7. Texture names are GL names; kNoTexture
// means none, and every deletion leaves its name at kNoTexture, so a later
// set or delete never deletes a name GL may have handed out again.
// Main thread only, with the GL context current. A slot index out of range is
// a programming error (ZU_ASSERT).
#pragma once

#include <cstdint>

#include "runtime/lib/face_items.h"
#include "runtime/lib/face_model.h"

namespace runtime {

// The names of the item textures per slot; the holder pointers of
// itemTextureTables point at these entries once a texture was set.
struct ItemTextureNames {
    TextureId eye[kItemSlots];
    TextureId lowerTeeth[kItemSlots];
    TextureId upperTeeth[kItemSlots];
};

// All kNoTexture at start.
extern ItemTextureNames itemTextureNames;

// The textures of the beard and hair layers the glue created, by layer slot;
// kNoTexture at start.
extern TextureId beardTextureHolders[kBeardSlots];
extern TextureId hairTextureHolders[kHairSlots];

// A new 2D texture of the width x height RGBA pixels (rows bottom first),
// linear minification, edges clamped. Ensures: its name.
TextureId createItemTexture(const uint8_t* pixels, int32_t width, int32_t height);

// Replace slot i's texture of the kind with a new one of the pixels (the old
// one is deleted first) and point the kind's holder of slot i at its name.
void setEyeItemTexture(int32_t i, int32_t width, int32_t height, const uint8_t* pixels);
void setLowerTeethTexture(int32_t i, int32_t width, int32_t height, const uint8_t* pixels);
void setUpperTeethTexture(int32_t i, int32_t width, int32_t height, const uint8_t* pixels);

// Delete slot i's texture of the kind when it has one (its name becomes
// kNoTexture); the holder pointer stays.
void deleteEyeItemTexture(int32_t i);
void deleteLowerTeethTexture(int32_t i);
void deleteUpperTeethTexture(int32_t i);

// Delete the textures of eye slots 0 to 3, of teeth slots 0 and 1.
void deleteEyeItemTextures();
void deleteLowerTeethTextures();
void deleteUpperTeethTextures();

void setEyeItemAlpha(int32_t i, float alpha);
void setLowerTeethAlpha(int32_t i, float alpha);
void setUpperTeethAlpha(int32_t i, float alpha);

// Kept for the callers that follow an eye texture's deletion with it: the
// alpha stays as it is (an alpha of 0 is what hides an item).
inline void clearEyeItemAlpha(int32_t, float) { }

// eyeItemSlotCount = 4, the eye alphas 1 and the eye names kNoTexture,
// without deleting anything: for when the textures of a newly opened face
// are set up (the old names belong to a context that is gone).
void resetEyeItems();

// Replaces beard slot i of currentFace with a new layer: detaches the old one,
// creates the layer with zuCreateBeardLayerWithMap (texture into
// beardTextureHolders[i], renderContext), keeps the depth-test flag in it and
// attaches it. When the layer cannot be created or attached, it is deleted
// and the slot stays empty. Requires: currentFace set.
void attachBeardItemWithMap(int32_t i, int32_t width, int32_t height, int32_t textLength, const uint8_t* rgba,
    const uint8_t* depthMap, int32_t depthWidth, int32_t depthHeight, const uint8_t* followMap, int32_t followWidth,
    int32_t followHeight, const char* text, int32_t depthTest);

// attachBeardItemWithMap without a follow map (zuCreateBeardLayer).
void attachBeardItem(int32_t i, int32_t width, int32_t height, int32_t textLength, const uint8_t* rgba,
    const uint8_t* depthMap, int32_t depthWidth, int32_t depthHeight, const char* text, int32_t depthTest);

// Replaces hair slot i of currentFace with a new layer made by
// zuCreateHairLayer (texture into hairTextureHolders[i], renderContext);
// when it cannot be created or attached the slot stays empty.
// Requires: currentFace set.
void attachHairItem(int32_t i, int32_t textureSize, int32_t depthMapSize, int32_t followMapSize, int32_t unused,
    const uint8_t* rgbPlane, const uint8_t* alphaPlane, const uint8_t* depthMap, const uint8_t* followMap,
    const char* text);

// Empty the slot of currentFace and delete its layer with its texture;
// nothing when the slot is empty. Requires: currentFace set.
void detachBeardItem(int32_t i);
void detachHairItem(int32_t i);

// Set the alpha of the slot's layer; nothing when the slot is empty.
void setBeardItemAlpha(int32_t i, float alpha);
void setHairItemAlpha(int32_t i, float alpha);

// Clears the items when a face is opened: the director's part first
// (resetDirector); eyeItemSlotCount 4; every eye,
// lower and upper teeth slot gets alpha 0 and loses its texture; with a face
// on screen, hair and beard slots 0 to 3 are detached.
void resetFaceItems();

} // namespace runtime
