/*
 * Adds a centred title label to a toolbar. Pushing an item replaces the title and the toolbar's
 * items outright; no earlier title is kept to go back to.
 */
#include "os/ui/NavigationBar.h"

#include "os/ui/Label.h"

namespace os {

namespace {

// Room kept free for the left button on each side, so that the title stays
// centred.
constexpr double kSideRoom = 80;

} // namespace

NavigationBar::NavigationBar(Rect frame)
    : Toolbar(frame)
    , m_titleLabel(std::make_shared<Label>())
{
    m_titleLabel->setFont(Font::boldSystemFont(20));
    m_titleLabel->setTextColor({1, 1, 1, 1});
    m_titleLabel->setTextAlignment(TextAlignment::Center);
    m_titleLabel->setAdjustsFontSizeToFitWidth(true);
    m_titleLabel->setMinimumFontSize(12);
    addSubview(m_titleLabel);
}

void NavigationBar::pushNavigationItem(std::string title, std::shared_ptr<BarButtonItem> leftItem)
{
    m_titleLabel->setText(std::move(title));
    std::vector<std::shared_ptr<BarButtonItem>> items;
    if (leftItem)
        items.push_back(std::move(leftItem));
    setItems(std::move(items));
}

std::string NavigationBar::title() const
{
    return m_titleLabel->text();
}

void NavigationBar::layoutSubviews()
{
    Toolbar::layoutSubviews();
    Rect b = bounds();
    // A bar 320 wide gives the title 160, from 80 to 240; at 160 or less the width is zero.
    m_titleLabel->setFrame({kSideRoom, 0, std::max(0.0, b.width() - 2 * kSideRoom), b.height()});
    // Done after the toolbar's own layout so the title ends in front. Labels take no touches, so
    // it does not block the button.
    bringSubviewToFront(m_titleLabel.get());
}

} // namespace os
