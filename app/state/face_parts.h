// Face-part loading into the face player: the items of one face-parts
// selection (special item, skin, eyes, teeth) read from their item folders in
// the bundle and handed to the face player as layers and item textures, in
// one of two parts sets, so that a change can cross-fade from one set to the
// other; and the alphas of the sets.
//
// Parts set s (0 or 1) uses beard slot 2s for the skin, layer slot 2s + 1 for
// the special item (a beard or a hair layer), eye-item slot s and teeth slots
// s. Main thread only, with the face's GL context current; the layer
// operations act on runtime::currentFace and do nothing without one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace app {

// Item kinds of the five picker wheels, in the order of a selection.
enum ItemKind : int32_t {
    ITEM_SPECIAL = 0,
    ITEM_EXPRESSION = 1,
    ITEM_EYES = 2,
    ITEM_TEETH = 3,
    ITEM_SKIN = 4,
};

// The item folder of an item, relative to the bundle's root (as the item
// catalog gives it), or nullopt for none (a negative index).
using ItemFolderLookup = std::function<std::optional<std::string>(int32_t kind, int32_t index)>;

// 1 where the special item in that layer slot is a hair layer, 0 for a beard
// layer; written for slots 1 and 3 when a special item is attached.
extern int32_t specialSlotIsHair[4];

// Loads the items of a selection into parts set `set` (0 or 1), replacing
// what the set held, at alpha 1 when `visible`, else 0. Indexes are item
// indexes (special: negative for none; the expression's folder is not used
// here: the director applies expressions). Logs "load faceparts" with the
// five indexes and "sppath = " with the special folder.
// - Special folder: beard type when it has "edpr12.txt", else hair type with
//   "edpr11.txt", else nothing; the picture is "hige.dll", else "hair.dll";
//   the depth map "higez.dll", else "hairz.dll"; a beard's follow map
//   "trsmap.dll". A hair picture and depth map must be square.
// - Skin folder: "edpr12.txt" and "hige.dll", a depth-tested beard layer.
// - Eyes folder: "eyebase.dll"; without one (or when it cannot be read) the
//   set's eye texture is deleted.
// - Teeth folder: "lower_teeth.dll" and "upper_teeth.dll"; the set's teeth
//   textures are deleted first.
// A part whose files cannot be read leaves its slot empty. Installs the
// alpha setters below in the director, which from then on drives them.
void loadFaceParts(int32_t set, int32_t special, int32_t expression, int32_t eyes, int32_t teeth, int32_t skin,
    bool visible, const ItemFolderLookup& folderOf);

// Every layer and item texture of the set (set & 1) at `alpha`.
void setFacePartsAlpha(int32_t set, float alpha);

// Cross-fade: the set (set & 1) at 1 - t, the other set at t.
void setFacePartsChangingAlpha(int32_t set, float t);

// Detaches the layers of both sets (slots 0 to 3) and deletes their eye and
// teeth textures.
void releaseFaceParts();

} // namespace app
