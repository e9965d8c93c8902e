/*
 * Builds the coin view's parts in one layout item, then changes only their text, visibility and
 * place. Building the layout fills the member pointers, so the other methods must not run before
 * it.
 */
#include "display/DisplayCoinView.h"

#include "app/kit/screen_style.h"

#include <string>

os::LayoutItem DisplayCoinView::layoutItem(os::Rect frame, std::function<void()> addPressed)
{
    // The add button's frame is 114 by 40 points, far wider than its 24-point icon, so a press
    // beside the icon counts too.
    return os::layoutItem(m_base, frame)
        .children({
            os::layoutItem(m_coinIcon, {4, 10, 20, 20}).image("icon_coin.png"),
            os::layoutItem(m_amount, {27, 5, 56, 30})
                .font(os::Font::boldSystemFont(17))
                .textColor(app::style::kGold)
                .shrinkToFit(10),
            os::layoutItem(m_addIcon, {85, 8, 24, 24}).image("icon_add.png"),
            os::layoutItem(m_addButton, {0, 0, 114, 40}).action(std::move(addPressed)),
        });
}

void DisplayCoinView::showAmount(int32_t coins)
{
    m_amount->setText(std::to_string(coins));
}

void DisplayCoinView::showStoreButton(bool canSell)
{
    m_amount->setHidden(false);
    m_coinIcon->setHidden(false);
    m_addIcon->setHidden(!canSell);
    m_addButton->setHidden(!canSell);
    m_addButton->setEnabled(canSell);
}

void DisplayCoinView::moveTo(os::View& bar, os::Rect frame)
{
    bar.addSubview(m_base);
    m_base->setFrame(frame);
}
