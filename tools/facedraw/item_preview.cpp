/*
 * Sorts item folders by the files they hold and hands their decoded pictures to the runtime's eye,
 * teeth, beard and hair calls. putItemsOnFace works through the folders in order and stops at the
 * first failure, leaving earlier items on. putItem decodes a folder's pictures before it changes
 * the face, so an unreadable picture in the eye or teeth set leaves that part as it was. Decoded
 * buffers belong to Picture values and are freed when putItem returns. removeItemsFromFace clears
 * by slot, since no record is kept of what was put on.
 */
#include "tools/facedraw/item_preview.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "runtime/lib/runtime_core.h"
#include "runtime/platform/item_files.h"
#include "runtime/platform/item_textures.h"

namespace facedraw {

namespace {

namespace fs = std::filesystem;

// A skin and a special item take different slots, so both can be on the face at once.
constexpr int32_t kSkinSlot = 0;
constexpr int32_t kSpecialSlot = 1;
constexpr int32_t kHairFollowSide = 256;

// The buffers come from the runtime's readers, so they go back through zuFree and not through
// delete.
struct ZuFree {
    void operator()(uint8_t* p) const { runtime::zuFree(p); }
};

// Null pixels mean the picture is absent or undecoded; callers test that, not the sizes.
struct Picture {
    std::unique_ptr<uint8_t, ZuFree> pixels;
    int32_t width = 0, height = 0;
};

using Loader = int (*)(const char*, int32_t*, int32_t*, uint8_t**);

// Takes ownership only when the loader reports success; a missing file gives an empty Picture
// without calling the loader.
Picture load(const fs::path& path, Loader loader)
{
    Picture picture;
    uint8_t* pixels = nullptr;
    if (fs::exists(path) && loader(path.c_str(), &picture.width, &picture.height, &pixels))
        picture.pixels.reset(pixels);
    return picture;
}

// Follows load's contract for map files: an absent one gives null pixels and sizes 0 x 0, which
// the hair branch refuses for its depth map.
Picture loadMap(const fs::path& path)
{
    Picture map;
    uint8_t* bytes = nullptr;
    if (fs::exists(path) && runtime::zur_getGfromPngDll11(path.c_str(), &bytes, &map.width, &map.height))
        map.pixels.reset(bytes);
    return map;
}

// A failed read and an empty file both give an empty string, which putItem treats as unreadable.
std::string readText(const fs::path& path)
{
    int32_t length = 0;
    uint8_t* bytes = nullptr;
    runtime::readWholeFile(path.c_str(), &length, &bytes);
    // Owned before the string is built, so the buffer is freed even if that allocation throws.
    const std::unique_ptr<uint8_t, ZuFree> owned(bytes);
    return bytes ? std::string(reinterpret_cast<const char*>(bytes), size_t(length)) : std::string();
}

// The first matching marker file wins, so a folder with both edpr12.txt and edpr11.txt is never
// taken as hair. The failure returns use the comma operator: they set the error, then yield false.
bool putItem(const fs::path& folder, std::string& error)
{
    if (fs::exists(folder / "eyebase.dll")) {
        const Picture eye = load(folder / "eyebase.dll", runtime::loadItemPngAsRgba);
        if (!eye.pixels)
            return error = "cannot read " + (folder / "eyebase.dll").string(), false;
        // Slots 1 to 3 get alpha 0 so that slot 0 alone is left at 1.
        runtime::resetEyeItems();
        for (int32_t slot = 1; slot < 4; ++slot)
            runtime::setEyeItemAlpha(slot, 0);
        runtime::setEyeItemTexture(0, eye.width, eye.height, eye.pixels.get());
        runtime::setEyeItemAlpha(0, 1);
        return true;
    }
    if (fs::exists(folder / "upper_teeth.dll")) {
        const Picture upper = load(folder / "upper_teeth.dll", runtime::loadItemPngAsRgba);
        const Picture lower = load(folder / "lower_teeth.dll", runtime::loadItemPngAsRgba);
        // Both rows must decode before either is set, so the upper and lower teeth change
        // together.
        if (!upper.pixels || !lower.pixels)
            return error = "cannot read the teeth in " + folder.string(), false;
        runtime::setUpperTeethTexture(0, upper.width, upper.height, upper.pixels.get());
        runtime::setLowerTeethTexture(0, lower.width, lower.height, lower.pixels.get());
        runtime::setUpperTeethAlpha(0, 1);
        runtime::setLowerTeethAlpha(0, 1);
        return true;
    }
    const bool beardText = fs::exists(folder / "edpr12.txt"), hairText = fs::exists(folder / "edpr11.txt");
    if (beardText) {
        const std::string text = readText(folder / "edpr12.txt");
        const Picture picture = load(folder / "hige.dll", runtime::loadItemPngRgbaOnly);
        if (!picture.pixels || text.empty())
            return error = "cannot read the layer in " + folder.string(), false;
        if (fs::exists(folder / "trsmap.dll")) {
            const Picture depth = loadMap(folder / "higez.dll"), follow = loadMap(folder / "trsmap.dll");
            runtime::attachBeardItemWithMap(kSpecialSlot, picture.width, picture.height, int32_t(text.size()),
                picture.pixels.get(), depth.pixels.get(), depth.width, depth.height, follow.pixels.get(), follow.width,
                follow.height, text.c_str(), 0);
        } else {
            runtime::attachBeardItem(kSkinSlot, picture.width, picture.height, int32_t(text.size()),
                picture.pixels.get(), nullptr, 0, 0, text.c_str(), 1);
        }
        return true;
    }
    if (hairText) {
        const std::string text = readText(folder / "edpr11.txt");
        const Picture picture = load(folder / "hair.dll", runtime::loadItemPngRgbaOnly);
        const Picture depth = loadMap(folder / "hairz.dll");
        // The picture must be square because attachHairItem receives only its width as the side.
        if (!picture.pixels || !depth.pixels || text.empty() || picture.width != picture.height)
            return error = "cannot read the hair in " + folder.string(), false;
        const size_t n = size_t(picture.width) * picture.height;
        std::vector<uint8_t> rgb(n * 3), alpha(n);
        // Splits RGBA into separate colour and alpha planes: pixel 2 has bytes 8 to 10 copied to
        // rgb 6 to 8, and byte 11 to alpha[2].
        for (size_t k = 0; k < n; ++k) {
            std::copy_n(picture.pixels.get() + 4 * k, 3, &rgb[3 * k]);
            alpha[k] = picture.pixels.get()[4 * k + 3];
        }
        // Hair folders supply no follow map here, so a uniform 256 x 256 one of 255s is passed.
        const std::vector<uint8_t> follow(size_t(kHairFollowSide) * kHairFollowSide, 255);
        runtime::attachHairItem(kSpecialSlot, picture.width, depth.width, kHairFollowSide, int32_t(text.size()),
            rgb.data(), alpha.data(), depth.pixels.get(), follow.data(), text.c_str());
        return true;
    }
    error = folder.string() + " holds no eyes, teeth, skin, beard or hair";
    return false;
}

} // namespace

bool putItemsOnFace(const std::vector<std::string>& folders, std::string& error)
{
    for (const std::string& folder : folders) {
        if (!putItem(folder, error))
            return false;
    }
    return true;
}

void removeItemsFromFace()
{
    // Both kinds are detached from both slots, whichever of them was filled.
    for (int32_t slot = 0; slot < 2; ++slot) {
        runtime::detachBeardItem(slot);
        runtime::detachHairItem(slot);
    }
    runtime::deleteEyeItemTextures();
    runtime::deleteLowerTeethTextures();
    runtime::deleteUpperTeethTextures();
}

} // namespace facedraw
