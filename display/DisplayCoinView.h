#pragma once

// The display's coin view: the balance, and the button to the coin store
// while the store can sell. It sits in the screen's top bar, or in the open
// picker's. Main thread only.

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/Layout.h"

#include <cstdint>
#include <functional>
#include <memory>

class DisplayCoinView {
public:
    // The view with its parts at `frame`, for the screen's layout; the parts
    // are this object's once the layout is built. `addPressed` is the add
    // button's action.
    os::LayoutItem layoutItem(os::Rect frame, std::function<void()> addPressed);

    void showAmount(int32_t coins);
    // The amount and the coin always show; the add icon and button (enabled)
    // only when the store can sell.
    void showStoreButton(bool canSell);
    // Puts the view into `bar` at `frame`.
    void moveTo(os::View& bar, os::Rect frame);

    const std::shared_ptr<os::View>& base() const { return m_base; }
    const std::shared_ptr<os::Label>& amountLabel() const { return m_amount; }
    const std::shared_ptr<os::Button>& addButton() const { return m_addButton; }

private:
    std::shared_ptr<os::View> m_base;
    std::shared_ptr<os::Label> m_amount;
    std::shared_ptr<os::ImageView> m_coinIcon;
    std::shared_ptr<os::ImageView> m_addIcon;
    std::shared_ptr<os::Button> m_addButton;
};
