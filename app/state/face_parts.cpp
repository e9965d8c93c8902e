/*
 * Turns a selection of item indexes into layers on the current face and into eye and teeth
 * textures. loadFaceParts resolves the folders first, then passes each one to a loader that clears
 * or replaces what the set held, reads the folder's files and attaches the result. Pixel blocks
 * stay owned by local buffers until a loader returns. The alpha setters handed to the director at
 * the end of a load are also callable directly, and specialSlotIsHair carries the layer kind from
 * loading to those later alpha changes.
 */
#include "app/state/face_parts.h"

#include <memory>
#include <vector>

#include "os/core/log.h"
#include "os/data/Bundle.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/platform/animation_director.h"
#include "runtime/platform/face_player.h"
#include "runtime/platform/item_files.h"
#include "runtime/platform/item_textures.h"

namespace app {

// Not reset when a slot is emptied, so an entry tells the kind of the last attach that was begun,
// not whether a layer is there.
int32_t specialSlotIsHair[4] = {};

namespace {

using runtime::currentFace;

// Side of the follow map a hair item gets: every vertex follows fully.
constexpr int32_t kHairFollowMapSide = 256;

// Blocks filled in by the runtime's readers go back through zuFree, so they must not be held by a
// pointer with the default deleter.
struct ZuFree {
    void operator()(uint8_t* block) const { runtime::zuFree(block); }
};
using Buffer = std::unique_ptr<uint8_t, ZuFree>;

// An image read by one of the item-file loaders.
struct ItemImage {
    Buffer pixels;
    int32_t width = 0;
    int32_t height = 0;

    explicit operator bool() const { return pixels != nullptr; }
};

// Set 0 gives slot 1 and set 1 gives slot 3; the odd slots never collide with the even ones of
// skinSlot.
int32_t specialSlot(int32_t set)
{
    return 2 * set + 1;
}

int32_t skinSlot(int32_t set)
{
    return 2 * set;
}

// A resource of an item folder, or nullopt when the folder has none.
std::optional<std::string> resource(const std::string& folder, const char* name, const char* type)
{
    const auto path = os::Bundle::main().pathForResource(name, type, folder);
    return path ? std::optional<std::string>(path->string()) : std::nullopt;
}

// The first of the resources that exists.
std::optional<std::string> firstResource(const std::string& folder, const char* name, const char* otherName)
{
    if (auto path = resource(folder, name, "dll"))
        return path;
    return resource(folder, otherName, "dll");
}

// A layer text, zero-terminated; nullopt when it cannot be read.
std::optional<std::string> readText(const std::optional<std::string>& path)
{
    if (!path)
        return std::nullopt;
    int32_t length = 0;
    uint8_t* bytes = nullptr;
    runtime::readWholeFile(path->c_str(), &length, &bytes);
    // Takes ownership before the null test, so the block is released on both returns; the string
    // below holds its own copy.
    const Buffer owned(bytes);
    if (!bytes)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(bytes), size_t(length));
}

using Loader = int (*)(const char*, int32_t*, int32_t*, uint8_t**);

// A missing path and a failed load both give an image that tests false. Callers must test the
// image and not its sides, because the loader is given the sides to write even when it then fails.
ItemImage readImage(const std::optional<std::string>& path, Loader load)
{
    ItemImage image;
    uint8_t* pixels = nullptr;
    if (path && load(path->c_str(), &image.width, &image.height, &pixels))
        image.pixels.reset(pixels);
    return image;
}

// Separate from readImage because this reader takes the byte pointer before the sides and so does
// not match Loader.
ItemImage readGreenMap(const std::optional<std::string>& path)
{
    ItemImage map;
    uint8_t* bytes = nullptr;
    if (path && runtime::zur_getGfromPngDll11(path->c_str(), &bytes, &map.width, &map.height))
        map.pixels.reset(bytes);
    return map;
}

void attachHairSpecial(int32_t slot, const std::string& folder, float alpha)
{
    // Set before the files are read, so a hair item that fails to load still marks its slot as
    // hair.
    specialSlotIsHair[slot] = 1;
    const auto text = readText(resource(folder, "edpr11", "txt"));
    const ItemImage image = readImage(firstResource(folder, "hige", "hair"), runtime::loadItemPngRgbaOnly);
    const ItemImage depth = readGreenMap(firstResource(folder, "higez", "hairz"));
    // The layer reads its picture and depth map as squares of their width.
    if (!text || !image || !depth || image.width != image.height || depth.width != depth.height) {
        os::log("special hair item in %s cannot be read", folder.c_str());
        return;
    }
    const size_t pixels = size_t(image.width) * size_t(image.height);
    std::vector<uint8_t> rgb(pixels * 3);
    std::vector<uint8_t> alphaPlane(pixels);
    // Splits interleaved RGBA into the two planes the hair layer takes. For pixel 2, bytes 8 to 10
    // go to rgb 6 to 8 and byte 11 goes to alphaPlane 2.
    for (size_t k = 0; k < pixels; ++k) {
        const uint8_t* p = image.pixels.get() + 4 * k;
        std::copy_n(p, 3, &rgb[3 * k]);
        alphaPlane[k] = p[3];
    }
    const std::vector<uint8_t> follow(size_t(kHairFollowMapSide) * kHairFollowMapSide, 255);
    os::logDebug("special hair set begins");
    runtime::attachHairItem(slot, image.width, depth.width, kHairFollowMapSide, int32_t(text->size()), rgb.data(),
        alphaPlane.data(), depth.pixels.get(), follow.data(), text->c_str());
    os::logDebug("spcial hair set finished");
    runtime::setHairItemAlpha(slot, alpha);
}

// Only the text and the picture are required. A missing depth or follow file is passed on as a
// null pointer with sides of 0, and the picture need not be square as a hair picture must.
void attachBeardSpecial(int32_t slot, const std::string& folder, float alpha)
{
    specialSlotIsHair[slot] = 0;
    const auto text = readText(resource(folder, "edpr12", "txt"));
    const ItemImage image = readImage(firstResource(folder, "hige", "hair"), runtime::loadItemPngRgbaOnly);
    const ItemImage depth = readGreenMap(firstResource(folder, "higez", "hairz"));
    const ItemImage follow = readGreenMap(resource(folder, "trsmap", "dll"));
    if (!text || !image) {
        os::log("special beard item in %s cannot be read", folder.c_str());
        return;
    }
    // The closing 0 leaves the layer's depth test off; loadSkin passes 1 for the skin.
    runtime::attachBeardItemWithMap(slot, image.width, image.height, int32_t(text->size()), image.pixels.get(),
        depth.pixels.get(), depth.width, depth.height, follow.pixels.get(), follow.width, follow.height, text->c_str(),
        0);
    runtime::setBeardItemAlpha(slot, alpha);
}

void loadSpecial(int32_t set, const std::optional<std::string>& folder, float alpha)
{
    const int32_t slot = specialSlot(set);
    // Both kinds are detached because the new item may be of the other kind: a beard loaded over a
    // hair item would otherwise share the slot with it.
    runtime::detachBeardItem(slot);
    runtime::detachHairItem(slot);
    if (!folder)
        return;
    // The beard text is looked for first, so a folder holding both texts becomes a beard layer.
    if (resource(*folder, "edpr12", "txt"))
        attachBeardSpecial(slot, *folder, alpha);
    else if (resource(*folder, "edpr11", "txt"))
        attachHairSpecial(slot, *folder, alpha);
}

void loadSkin(int32_t set, const std::optional<std::string>& folder, float alpha)
{
    const int32_t slot = skinSlot(set);
    // A beard detach is enough here, since hair layers are attached to the special slots only.
    runtime::detachBeardItem(slot);
    if (!folder)
        return;
    const auto text = readText(resource(*folder, "edpr12", "txt"));
    const ItemImage image = readImage(resource(*folder, "hige", "dll"), runtime::loadItemPngRgbaOnly);
    if (!text || !image) {
        os::log("skin item in %s cannot be read", folder->c_str());
        return;
    }
    // The skin has no depth map, hence the null pointer and the zero sides.
    runtime::attachBeardItem(
        slot, image.width, image.height, int32_t(text->size()), image.pixels.get(), nullptr, 0, 0, text->c_str(), 1);
    runtime::setBeardItemAlpha(slot, alpha);
}

void loadEyes(int32_t set, const std::optional<std::string>& folder, float alpha)
{
    // No folder, no file and an unreadable file all end as an empty image, so one branch below
    // handles the three.
    const ItemImage image =
        folder ? readImage(resource(*folder, "eyebase", "dll"), runtime::loadItemPngAsRgba) : ItemImage();
    if (!image) {
        runtime::deleteEyeItemTexture(set);
        runtime::clearEyeItemAlpha(set, 0);
        return;
    }
    runtime::setEyeItemAlpha(set, alpha);
    runtime::setEyeItemTexture(set, image.width, image.height, image.pixels.get());
}

void loadTeeth(int32_t set, const std::optional<std::string>& folder, float alpha)
{
    // Deleted up front so that a folder with only one of the two pictures does not keep the other
    // row from the previous item.
    runtime::deleteLowerTeethTexture(set);
    runtime::deleteUpperTeethTexture(set);
    if (!folder)
        return;
    if (const ItemImage lower = readImage(resource(*folder, "lower_teeth", "dll"), runtime::loadItemPngAsRgba)) {
        runtime::setLowerTeethTexture(set, lower.width, lower.height, lower.pixels.get());
        runtime::setLowerTeethAlpha(set, alpha);
    }
    if (const ItemImage upper = readImage(resource(*folder, "upper_teeth", "dll"), runtime::loadItemPngAsRgba)) {
        runtime::setUpperTeethTexture(set, upper.width, upper.height, upper.pixels.get());
        runtime::setUpperTeethAlpha(set, alpha);
    }
}

// The slot number alone does not tell the layer kind, so the flag left by the last attach picks
// the setter.
void setSpecialAlpha(int32_t slot, float alpha)
{
    if (specialSlotIsHair[slot])
        runtime::setHairItemAlpha(slot, alpha);
    else
        runtime::setBeardItemAlpha(slot, alpha);
}

// The alphas of one set; its layers only while a face is on screen.
void setSetAlpha(int32_t s, float alpha)
{
    if (currentFace) {
        setSpecialAlpha(specialSlot(s), alpha);
        runtime::setBeardItemAlpha(skinSlot(s), alpha);
    }
    runtime::setEyeItemAlpha(s, alpha);
    runtime::setLowerTeethAlpha(s, alpha);
    runtime::setUpperTeethAlpha(s, alpha);
}

} // namespace

void loadFaceParts(int32_t set, int32_t special, int32_t expression, int32_t eyes, int32_t teeth, int32_t skin,
    bool visible, const ItemFolderLookup& folderOf)
{
    // Folds any number onto the two sets, for example 3 to 1, which keeps the slot numbers within
    // 0 to 3.
    const int32_t s = set & 1;
    const float alpha = visible ? 1.0f : 0.0f;
    os::logDebug("load faceparts %d %d %d %d %d", special, expression, eyes, teeth, skin);
    // The expression is logged but not looked up.
    const auto skinFolder = folderOf(ITEM_SKIN, skin);
    const auto eyesFolder = folderOf(ITEM_EYES, eyes);
    const auto specialFolder = folderOf(ITEM_SPECIAL, special);
    const auto teethFolder = folderOf(ITEM_TEETH, teeth);
    os::logDebug("sppath = %s", specialFolder ? specialFolder->c_str() : "(null)");
    // Without a face only the eye and teeth textures are loaded; the layers are not queued, so
    // they need another call once a face exists.
    if (currentFace) {
        loadSpecial(s, specialFolder, alpha);
        loadSkin(s, skinFolder, alpha);
    }
    loadEyes(s, eyesFolder, alpha);
    loadTeeth(s, teethFolder, alpha);
    runtime::facePartsAlphaSetters = {setFacePartsAlpha, setFacePartsChangingAlpha};
}

void setFacePartsAlpha(int32_t set, float alpha)
{
    setSetAlpha(set & 1, alpha);
}

// t is not clamped. With set 0 and t = 0.25, set 0 gets 0.75 and set 1 gets 0.25.
void setFacePartsChangingAlpha(int32_t set, float t)
{
    const int32_t s = set & 1;
    setSetAlpha(s, 1 - t);
    setSetAlpha(s ^ 1, t);
}

void releaseFaceParts()
{
    if (currentFace) {
        for (int32_t slot = 0; slot < 4; ++slot) {
            // Both kinds are detached from every slot, so the release does not depend on
            // specialSlotIsHair.
            runtime::detachBeardItem(slot);
            runtime::detachHairItem(slot);
        }
    }
    // Runs without a face too, because these textures are kept per set and not in the face's
    // layers.
    for (int32_t s = 0; s < 2; ++s) {
        runtime::deleteEyeItemTexture(s);
        runtime::deleteLowerTeethTexture(s);
        runtime::deleteUpperTeethTexture(s);
    }
}

} // namespace app
