#pragma once

#include "app/state/ZuTCommonParts.h"

#include "os/ui/Button.h"
#include "os/ui/View.h"

#include <memory>

class ZuTItemView;

class ZuTItemViewDelegate {
public:
    virtual ~ZuTItemViewDelegate() = default;
    // The item's thumbnail was tapped.
    virtual void ZuTItemViewClicked(ZuTItemView& view, const ItemEntry& item) = 0;
};

// One tappable item thumbnail of the item menu: owned items (group 0) show
// as they are, items to buy (group 1) at half strength; a selected item
// wears a frame. The view keeps its own copy of the item.
class ZuTItemView : public os::View {
public:
    static constexpr int kGroupOwned = 0;
    static constexpr int kGroupToBuy = 1;

    ZuTItemView(ItemEntry item, int group, int groupIndex);

    ZuTItemViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(ZuTItemViewDelegate* delegate) { m_delegate = delegate; }
    int group() const { return m_group; }
    void setGroup(int group) { m_group = group; }
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int index) { m_groupIndex = index; }
    const ItemEntry& getItem() const { return m_itemRef; }

    // Places the view and builds its button: the item's thumbnail
    // ("thumbnailS.jpg" of its folder, in Documents when the item lies on
    // storage, else in the bundle) filling the view.
    void setFrameCustom(os::Rect frame);

    // A change shows or takes away the selection frame; the same value
    // touches nothing.
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    void imageButtonPressed();
    const std::shared_ptr<os::Button>& imageButton() const { return m_imageButton; }

private:
    void turnOn();
    void turnOff();

    ZuTItemViewDelegate* m_delegate = nullptr;
    int m_group = kGroupOwned;
    int m_groupIndex = 0;
    ItemEntry m_itemRef;
    std::shared_ptr<os::Button> m_imageButton;
    bool m_selected = false;
};
