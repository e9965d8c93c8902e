/*
 * Builds the menu's item views from the catalogue and puts eye and teeth pictures on the face as
 * textures. reloadItemViewArray sorts the items into an owned and a to-buy list; the absIndex
 * lookups search the owned list, so they find nothing until it has run. The replace methods narrow
 * down step by step: an item number or an item becomes a folder, and the folder's pictures become
 * slot 0 of a texture. A picture that cannot be used leaves the texture as it was.
 */
#include "display/DisplayItemMenu.h"

#include "display/EAGLView.h"

#include "display/item_pictures.h"

#include "app/state/ZuTCommonParts.h"

#include "os/core/log.h"
#include "os/graphics/Image.h"
#include "runtime/platform/item_textures.h"

#include <algorithm>
#include <vector>

namespace {

// The order here is the order of the views: both lists are filled group by group, so moving a key
// moves its items and changes their indices.
constexpr const char* kGroupKeys[] = {
    "hige.items.key",
    "hair.items.key",
    "eyes.items.key",
    "lower.teeth.items.key",
    "upper.teeth.items.key",
    "accessary.items.key",
    "action.items.key",
};

constexpr const char* kDefaultEyes = "ItemsDefault/eyes/eyebase00000";
constexpr const char* kDefaultUpperTeeth = "ItemsDefault/upperteeth/teeth00000";
constexpr const char* kDefaultLowerTeeth = "ItemsDefault/lowerteeth/teeth00000";

std::shared_ptr<os::Image> folderImage(const std::string& directory, const char* name)
{
    os::Error error;
    auto image = os::Image::named(directory + "/" + name, &error);
    if (!image)
        os::log("item folder %s: %s", directory.c_str(), error.localizedDescription().c_str());
    return image;
}

} // namespace

// m_glView is a reference to the caller's shared_ptr, not a copy: a view that is set or reset
// later is seen here, and the caller's pointer must outlive the menu.
DisplayItemMenu::DisplayItemMenu(const std::shared_ptr<EAGLView>& glView)
    : m_glView(glView)
{
}

void DisplayItemMenu::ZuTItemViewClicked(ZuTItemView& view, const ItemEntry& item)
{
    if (item.have)
        ownItemClicked(view);
    else
        buyItemClickedAtIndex(view.groupIndex());
}

// Clearing the lists releases the old views, so a pointer got earlier from itemViewWithAbsIndex or
// itemWithAbsIndex must not be used after a reload.
void DisplayItemMenu::reloadItemViewArray()
{
    std::vector<int> unlocked;
    for (const std::string& number : app::ItemCatalog::unlockedItems())
        unlocked.push_back(ZuTCommonParts::intWithString(number));

    m_ownedItemViews.clear();
    m_buyItemViews.clear();
    auto add = [this](ItemEntry item, bool owned) {
        auto& views = owned ? m_ownedItemViews : m_buyItemViews;
        // A view's index is its place in its own list, taken before it is added: the third owned
        // view gets 2, whatever the to-buy list holds.
        auto view = std::make_shared<ZuTItemView>(std::move(item),
            owned ? ZuTItemView::kGroupOwned : ZuTItemView::kGroupToBuy, static_cast<int>(views.size()));
        view->setDelegate(this);
        views.push_back(std::move(view));
    };
    for (const char* key : kGroupKeys) {
        const int free = app::ItemCatalog::freeItemArrayLength(key);
        for (int i = 0; i < free; ++i) {
            if (auto item = app::ItemCatalog::freeItemOf(key, i))
                add(std::move(*item), true);
        }
        const int priced = app::ItemCatalog::pricedItemArrayLength(key);
        for (int i = 0; i < priced; ++i) {
            auto item = app::ItemCatalog::pricedItemOf(key, i);
            if (!item)
                continue;
            item->have = std::find(unlocked.begin(), unlocked.end(), item->absIndex) != unlocked.end();
            const bool owned = item->have;
            add(std::move(*item), owned);
        }
    }
}

ZuTItemView* DisplayItemMenu::itemViewWithAbsIndex(int absIndex) const
{
    for (const auto& view : m_ownedItemViews) {
        if (view->getItem().absIndex == absIndex)
            return view.get();
    }
    return nullptr;
}

const ItemEntry* DisplayItemMenu::itemWithAbsIndex(int absIndex) const
{
    const ZuTItemView* view = itemViewWithAbsIndex(absIndex);
    return view ? &view->getItem() : nullptr;
}

// The number `none` stands for no item and skips the search. An owned item of another kind counts
// as not found: a teeth item's number given for the eyes puts the default eyes on.
void DisplayItemMenu::replaceWithAbsIndex(int absIndex, int none, const char* kind,
    void (DisplayItemMenu::*replace)(const std::string&), const char* defaultFolder)
{
    ZuTItemView* view = absIndex != none ? itemViewWithAbsIndex(absIndex) : nullptr;
    if (view && view->getItem().contentKind == kind) {
        (this->*replace)(view->getItem().contentPath);
        view->setSelected(true);
        return;
    }
    (this->*replace)(defaultFolder);
}

// Eyes use 0 for no item and teeth use -1, so an item numbered 0 can be found as teeth but not as
// eyes.
void DisplayItemMenu::replaceEyesWithAbsIndex(int absIndex)
{
    replaceWithAbsIndex(absIndex, 0, "eyes", &DisplayItemMenu::replaceEyesWithDir, kDefaultEyes);
}

void DisplayItemMenu::replaceUpperTeethWithAbsIndex(int absIndex)
{
    replaceWithAbsIndex(absIndex, -1, "upperteeth", &DisplayItemMenu::replaceUpperTeethWithDir, kDefaultUpperTeeth);
}

void DisplayItemMenu::replaceLowerTeethWithAbsIndex(int absIndex)
{
    replaceWithAbsIndex(absIndex, -1, "lowerteeth", &DisplayItemMenu::replaceLowerTeethWithDir, kDefaultLowerTeeth);
}

void DisplayItemMenu::replaceEyesWithItem(const ItemEntry& item)
{
    replaceEyesWithDir(item.contentPath);
}

void DisplayItemMenu::replaceUpperTeethWithItem(const ItemEntry& item)
{
    replaceUpperTeethWithDir(item.contentPath);
}

void DisplayItemMenu::replaceLowerTeethWithItem(const ItemEntry& item)
{
    replaceLowerTeethWithDir(item.contentPath);
}

// The context must be current before the texture calls, and the picture is loaded and converted
// before the first of them, so that a missing picture or an empty conversion cannot leave half a
// change.
void DisplayItemMenu::replaceEyesWithDir(const std::string& directory)
{
    auto image = folderImage(directory, "eye_base.jpg");
    if (!image || !m_glView || !m_glView->makeContextCurrent())
        return;
    const display::ItemTexturePixels texture = display::eyeItemTexture(*image);
    if (texture.pixels.empty())
        return;
    runtime::setEyeItemTexture(0, texture.width, texture.height, texture.pixels.data());
    runtime::clearEyeItemAlpha(0, 1.0f);
}

void DisplayItemMenu::replaceUpperTeethWithDir(const std::string& directory)
{
    replaceTeethWithDir(directory, true);
}

void DisplayItemMenu::replaceLowerTeethWithDir(const std::string& directory)
{
    replaceTeethWithDir(directory, false);
}

// The colour and key pictures make one texture together, so either one without the other is no use
// and the method returns before the context is touched.
void DisplayItemMenu::replaceTeethWithDir(const std::string& directory, bool upper)
{
    auto colour = folderImage(directory, upper ? "upper_teethc.jpg" : "lower_teethc.jpg");
    auto key = folderImage(directory, upper ? "upper_teethk.jpg" : "lower_teethk.jpg");
    if (!colour || !key || !m_glView || !m_glView->makeContextCurrent())
        return;
    const display::ItemTexturePixels texture = display::teethItemTexture(*colour, *key);
    if (texture.pixels.empty())
        return;
    if (upper) {
        runtime::setUpperTeethTexture(0, texture.width, texture.height, texture.pixels.data());
        runtime::setUpperTeethAlpha(0, 1.0f);
    } else {
        runtime::setLowerTeethTexture(0, texture.width, texture.height, texture.pixels.data());
        runtime::setLowerTeethAlpha(0, 1.0f);
    }
}
