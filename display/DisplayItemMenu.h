#pragma once

// The display's item menu: the item views built from the free and priced
// item lists (owned or to buy), whose taps it hears, and eye and teeth items
// put on the face from an item folder's pictures. Main thread only.

#include "display/ZuTItemView.h"

#include <memory>
#include <string>
#include <vector>

class EAGLView;

class DisplayItemMenu : public ZuTItemViewDelegate {
public:
    // `glView` is the screen's GL view (borrowed: the textures go into its
    // context while it is there, and nothing happens while it is null).
    explicit DisplayItemMenu(const std::shared_ptr<EAGLView>& glView);

    // Rebuilds the item views from the free and priced item lists, group by
    // group: free items and unlocked priced items are owned, the others are
    // to buy. The views are made, not shown.
    void reloadItemViewArray();
    const std::vector<std::shared_ptr<ZuTItemView>>& ownedItemViews() const { return m_ownedItemViews; }
    const std::vector<std::shared_ptr<ZuTItemView>>& buyItemViews() const { return m_buyItemViews; }
    // The owned view of the item numbered `absIndex`, or null.
    ZuTItemView* itemViewWithAbsIndex(int absIndex) const;
    const ItemEntry* itemWithAbsIndex(int absIndex) const;

    // Puts the owned item `absIndex` on the face when it is of the right
    // kind (and selects its view), else the default eyes or teeth.
    void replaceEyesWithAbsIndex(int absIndex);
    void replaceUpperTeethWithAbsIndex(int absIndex);
    void replaceLowerTeethWithAbsIndex(int absIndex);
    void replaceEyesWithItem(const ItemEntry& item);
    void replaceUpperTeethWithItem(const ItemEntry& item);
    void replaceLowerTeethWithItem(const ItemEntry& item);
    // The pictures of a bundle folder as the face's eye or teeth texture
    // (slot 0). A folder without them changes nothing.
    void replaceEyesWithDir(const std::string& directory);
    void replaceUpperTeethWithDir(const std::string& directory);
    void replaceLowerTeethWithDir(const std::string& directory);

    // A tap on an item view goes to the owned or the to-buy handler; the
    // display acts on neither.
    void ZuTItemViewClicked(ZuTItemView& view, const ItemEntry& item) override;

private:
    void ownItemClicked(ZuTItemView&) { }
    void buyItemClickedAtIndex(int) { }
    void replaceTeethWithDir(const std::string& directory, bool upper);
    // The owned item `absIndex` (not `none`) of `kind` through `replace`,
    // else `defaultFolder`.
    void replaceWithAbsIndex(int absIndex, int none, const char* kind,
        void (DisplayItemMenu::*replace)(const std::string&), const char* defaultFolder);

    const std::shared_ptr<EAGLView>& m_glView;
    std::vector<std::shared_ptr<ZuTItemView>> m_ownedItemViews;
    std::vector<std::shared_ptr<ZuTItemView>> m_buyItemViews;
};
