/*
 * Keeps the GL textures of the eye and teeth items and swaps the beard and hair layers of
 * currentFace. The public eye and teeth calls each pick an ItemKind, which pairs an array of names
 * with the table the drawing reads, and hand it to shared helpers. Setting a texture goes through
 * deletion first, so a slot holds one texture at a time. Layer slots work the same way: attaching
 * detaches the old layer, builds a new one around the slot's texture holder, and drops it again if
 * the face refuses it.
 */
#include "runtime/platform/item_textures.h"

#include <algorithm>
#include <iterator>

#include "runtime/lib/face_mesh_draw.h"
#include "runtime/lib/gl_backend.h"
#include "runtime/lib/glasses.h"
#include "runtime/platform/animation_director.h"
#include "runtime/platform/face_player.h"
#include "runtime/platform/image_decode.h"

namespace runtime {

// Each entry is written out because an omitted one would be zero-initialised, whatever value
// kNoTexture has. A change of kItemSlots therefore needs a change here too.
ItemTextureNames itemTextureNames = {
    {kNoTexture, kNoTexture, kNoTexture, kNoTexture},
    {kNoTexture, kNoTexture, kNoTexture, kNoTexture},
    {kNoTexture, kNoTexture, kNoTexture, kNoTexture},
};
TextureId beardTextureHolders[kBeardSlots] = {
    kNoTexture, kNoTexture, kNoTexture, kNoTexture, kNoTexture, kNoTexture, kNoTexture, kNoTexture};
TextureId hairTextureHolders[kHairSlots] = {
    kNoTexture, kNoTexture, kNoTexture, kNoTexture, kNoTexture, kNoTexture, kNoTexture, kNoTexture};

namespace {

// The teeth slots the face-part loader fills (parts sets 0 and 1).
constexpr int kTeethSlotsInUse = 2;

// One kind of item: its names and what the runtime reads of it.
struct ItemKind {
    // Both members are pointers, so an ItemKind passed by value still changes the global arrays.
    TextureId* names;
    ItemTextureTable* table;
};

ItemKind eyeItems()
{
    return {itemTextureNames.eye, &itemTextureTables.eye};
}
ItemKind lowerTeethItems()
{
    return {itemTextureNames.lowerTeeth, &itemTextureTables.lowerTeeth};
}
ItemKind upperTeethItems()
{
    return {itemTextureNames.upperTeeth, &itemTextureTables.upperTeeth};
}

void checkItemSlot(int32_t i)
{
    ZU_ASSERT(i >= 0 && i < kItemSlots);
}
// Layer slot operations act on the face on screen.
void checkLayerSlot(int32_t i)
{
    ZU_ASSERT(i >= 0 && i < kBeardSlots && i < kHairSlots);
    ZU_ASSERT(currentFace != NULL);
}

// The holder in the table is left alone: it points at names[i], which reads kNoTexture after this.
// blankCells goes back to 0 because it described the pixels of the deleted texture.
void deleteItemTexture(ItemKind kind, int32_t i)
{
    checkItemSlot(i);
    deleteTextureIn(&kind.names[i]);
    kind.table->blankCells[i] = 0;
}

// Works for a first set and for a replacement alike, since deleting an empty slot does nothing.
// For eye slot 1, holders[1] ends up as &itemTextureNames.eye[1], so later changes of the name
// reach the drawing without touching the table. Alpha is not changed here: after resetFaceItems a
// new texture stays hidden until its alpha is set.
void setItemTexture(ItemKind kind, int32_t i, int32_t width, int32_t height, const uint8_t* pixels)
{
    deleteItemTexture(kind, i);
    kind.names[i] = createItemTexture(pixels, width, height);
    kind.table->holders[i] = &kind.names[i];
}

void setItemAlpha(ItemKind kind, int32_t i, float alpha)
{
    checkItemSlot(i);
    kind.table->alpha[i] = alpha;
}

// Hides every slot of the kind and deletes its textures.
void clearItems(ItemKind kind)
{
    for (int32_t i = 0; i < kItemSlots; ++i) {
        kind.table->alpha[i] = 0.0f;
        deleteItemTexture(kind, i);
    }
}

// A layer was made for slot i: attach it, or delete it when the face cannot
// take it, so the slot stays empty.
void attachBeardOrDelete(int32_t i, BeardLayer* layer, int32_t depthTest)
{
    if (!layer)
        return;
    layer->depthTest = depthTest;
    // Until the attach succeeds the layer belongs to this function, so a refusal has to delete it
    // here or the layer and its texture would leak.
    if (!zuAttachBeardLayer(i, currentFace, layer))
        zuDeleteBeardLayer(layer);
}

} // namespace

TextureId createItemTexture(const uint8_t* pixels, int32_t width, int32_t height)
{
    TextureId name = kNoTexture;
    uploadTextureInto(&renderContext, &name, width, height, kImageFormatRgba, pixels);
    return name;
}

void setEyeItemTexture(int32_t i, int32_t width, int32_t height, const uint8_t* pixels)
{
    setItemTexture(eyeItems(), i, width, height, pixels);
}

void setLowerTeethTexture(int32_t i, int32_t width, int32_t height, const uint8_t* pixels)
{
    setItemTexture(lowerTeethItems(), i, width, height, pixels);
    // Must come after setItemTexture, whose deletion step sets blankCells[i] to 0 and would wipe
    // the new value.
    itemTextureTables.lowerTeeth.blankCells[i] = teethCellsShowingNothing(pixels, width, height);
}

void setUpperTeethTexture(int32_t i, int32_t width, int32_t height, const uint8_t* pixels)
{
    setItemTexture(upperTeethItems(), i, width, height, pixels);
    itemTextureTables.upperTeeth.blankCells[i] = teethCellsShowingNothing(pixels, width, height);
}

void deleteEyeItemTexture(int32_t i)
{
    deleteItemTexture(eyeItems(), i);
}
void deleteLowerTeethTexture(int32_t i)
{
    deleteItemTexture(lowerTeethItems(), i);
}
void deleteUpperTeethTexture(int32_t i)
{
    deleteItemTexture(upperTeethItems(), i);
}

void deleteEyeItemTextures()
{
    for (int32_t i = 0; i < kItemSlots; ++i)
        deleteEyeItemTexture(i);
}

// Slots 2 and 3 keep their textures; those need deleteLowerTeethTexture with the slot number.
void deleteLowerTeethTextures()
{
    for (int32_t i = 0; i < kTeethSlotsInUse; ++i)
        deleteLowerTeethTexture(i);
}

void deleteUpperTeethTextures()
{
    for (int32_t i = 0; i < kTeethSlotsInUse; ++i)
        deleteUpperTeethTexture(i);
}

void setEyeItemAlpha(int32_t i, float alpha)
{
    setItemAlpha(eyeItems(), i, alpha);
}
void setLowerTeethAlpha(int32_t i, float alpha)
{
    setItemAlpha(lowerTeethItems(), i, alpha);
}
void setUpperTeethAlpha(int32_t i, float alpha)
{
    setItemAlpha(upperTeethItems(), i, alpha);
}

// The holders stay as they are and now lead to kNoTexture. Calling this while the textures are
// still alive would lose their names, and nothing could delete them afterwards.
void resetEyeItems()
{
    eyeItemSlotCount = kItemSlots;
    std::fill(std::begin(itemTextureTables.eye.alpha), std::end(itemTextureTables.eye.alpha), 1.0f);
    std::fill(std::begin(itemTextureNames.eye), std::end(itemTextureNames.eye), kNoTexture);
}

void attachBeardItemWithMap(int32_t i, int32_t width, int32_t height, int32_t textLength, const uint8_t* rgba,
    const uint8_t* depthMap, int32_t depthWidth, int32_t depthHeight, const uint8_t* followMap, int32_t followWidth,
    int32_t followHeight, const char* text, int32_t depthTest)
{
    // Detaching comes first because old and new layer share beardTextureHolders[i]: the old
    // texture has to be deleted before creation stores a new name there. It also checks the slot
    // and currentFace. If creation then fails, the old layer is already gone.
    detachBeardItem(i);
    attachBeardOrDelete(i,
        zuCreateBeardLayerWithMap(width, height, textLength, rgba, depthMap, depthWidth, depthHeight, followMap,
            followWidth, followHeight, text, &beardTextureHolders[i], &renderContext),
        depthTest);
}

void attachBeardItem(int32_t i, int32_t width, int32_t height, int32_t textLength, const uint8_t* rgba,
    const uint8_t* depthMap, int32_t depthWidth, int32_t depthHeight, const char* text, int32_t depthTest)
{
    detachBeardItem(i);
    attachBeardOrDelete(i,
        zuCreateBeardLayer(width, height, textLength, rgba, depthMap, depthWidth, depthHeight, text,
            &beardTextureHolders[i], &renderContext),
        depthTest);
}

void attachHairItem(int32_t i, int32_t textureSize, int32_t depthMapSize, int32_t followMapSize, int32_t unused,
    const uint8_t* rgbPlane, const uint8_t* alphaPlane, const uint8_t* depthMap, const uint8_t* followMap,
    const char* text)
{
    detachHairItem(i);
    HairLayer* layer = zuCreateHairLayer(textureSize, depthMapSize, followMapSize, unused, rgbPlane, alphaPlane,
        depthMap, followMap, text, &hairTextureHolders[i], &renderContext);
    // Unlike the beard call, the hair deletion is given the holder explicitly, and it must be the
    // one the layer was created with.
    if (layer && !zuAttachHairLayer(i, currentFace, layer))
        zuDeleteHairLayer(layer, &hairTextureHolders[i]);
}

void detachBeardItem(int32_t i)
{
    checkLayerSlot(i);
    BeardLayer* layer = currentFace->layers.beard[i];
    if (!layer)
        return;
    // The slot is cleared before the deletion so that the face does not point at a deleted layer.
    currentFace->layers.beard[i] = nullptr;
    zuDeleteBeardLayer(layer);
}

void detachHairItem(int32_t i)
{
    checkLayerSlot(i);
    HairLayer* layer = currentFace->layers.hair[i];
    if (!layer)
        return;
    currentFace->layers.hair[i] = nullptr;
    zuDeleteHairLayer(layer, &hairTextureHolders[i]);
}

// The alpha lives in the layer, not in the slot, so a value set before a replacement is lost with
// the old layer and has to be set again.
void setBeardItemAlpha(int32_t i, float alpha)
{
    checkLayerSlot(i);
    if (BeardLayer* layer = currentFace->layers.beard[i])
        layer->alpha = alpha;
}

void setHairItemAlpha(int32_t i, float alpha)
{
    checkLayerSlot(i);
    if (HairLayer* layer = currentFace->layers.hair[i])
        layer->alpha = alpha;
}

void resetFaceItems()
{
    resetDirector();
    eyeItemSlotCount = kItemSlots;
    clearItems(eyeItems());
    clearItems(lowerTeethItems());
    clearItems(upperTeethItems());
    // The item textures above can be cleared without a face, but the detach calls below assert
    // that currentFace is set.
    if (!currentFace)
        return;
    // Layers in slots 4 to 7 stay attached through a reset.
    constexpr int32_t kLayerSlotsInUse = 4;
    for (int32_t i = 0; i < kLayerSlotsInUse; ++i) {
        detachHairItem(i);
        detachBeardItem(i);
    }
}

} // namespace runtime
