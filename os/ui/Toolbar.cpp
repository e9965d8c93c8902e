/*
 * Lays out bar items in a row and paints the bar behind them. setItems() swaps the old items'
 * views for the new ones as subviews and asks for layout; layoutSubviews() then goes over the
 * items twice, once to add up the fixed widths and once to place the views. The style and tint
 * setters only ask for a redraw.
 */
#include "os/ui/Toolbar.h"

#include "os/ui/theme.h"

#include <algorithm>

namespace os {

namespace {

constexpr double kMargin = 6;
constexpr double kSpacing = 10;
constexpr double kToolbarButtonHeight = 30;

} // namespace

Toolbar::Toolbar(Rect frame)
    : View(frame)
{
}

void Toolbar::setItems(std::vector<std::shared_ptr<BarButtonItem>> items)
{
    for (auto& view : m_itemViews)
        view->removeFromSuperview();
    m_itemViews.clear();
    m_items = std::move(items);
    for (auto& item : m_items)
        if (auto view = item->view()) {
            addSubview(view);
            m_itemViews.push_back(view);
        }
    setNeedsLayout();
}

void Toolbar::setBarStyle(BarStyle style)
{
    m_barStyle = style;
    setNeedsDisplay();
}

void Toolbar::setTintColor(std::optional<Color> tint)
{
    m_tint = tint;
    setNeedsDisplay();
}

void Toolbar::layoutSubviews()
{
    Rect b = bounds();
    double fixed = 2 * kMargin;
    int flexible = 0;
    int visible = 0;
    for (auto& item : m_items) {
        if (item->isFlexibleSpace()) {
            ++flexible;
            continue;
        }
        ++visible;
        if (item->isSpace())
            fixed += item->width();
        else if (auto view = item->view())
            fixed += view->frame().width();
    }
    // Fixed spaces count as visible and so get the gap too; flexible ones don't.
    fixed += kSpacing * std::max(0, visible - 1);
    // In a 320 wide bar with buttons of 50 and 60 around one flexible space, fixed is 12 + 110 +
    // 10 = 132, which leaves 188. The last button then ends at 314, the margin short of the edge.
    // Items that are too wide give 0 and run on to the right.
    double flexibleWidth = flexible ? std::max(0.0, (b.width() - fixed) / flexible) : 0;
    double x = b.x() + kMargin;
    bool first = true;
    for (auto& item : m_items) {
        if (item->isFlexibleSpace()) {
            x += flexibleWidth;
            continue;
        }
        if (!first)
            x += kSpacing;
        first = false;
        if (item->isSpace()) {
            x += item->width();
            continue;
        }
        auto view = item->view();
        Rect frame = view->frame();
        // Buttons are made 30 high, so in a 44 high bar they sit 7 from the top; custom views keep
        // their own height.
        double height = item->customView() ? frame.height() : kToolbarButtonHeight;
        view->setFrame({x, b.y() + (b.height() - height) / 2, frame.width(), height});
        x += frame.width();
    }
}

void Toolbar::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    Color top = theme::kBarTop, bottom = theme::kBarBottom;
    std::optional<Color> tint = m_tint;
    // A solid background colour stands in for a missing tint, and m_tint itself stays unset.
    if (!tint && !backgroundColor().isClear() && !backgroundColor().patternImage())
        tint = backgroundColor().color();
    if (tint) {
        // A component of 0.9 is capped at 1 on top and becomes 0.72 at the bottom.
        top = {std::min(1.0, tint->red + 0.2), std::min(1.0, tint->green + 0.2), std::min(1.0, tint->blue + 0.2), 1};
        bottom = {tint->red * 0.8, tint->green * 0.8, tint->blue * 0.8, 1};
    } else if (m_barStyle != BarStyle::Default) {
        top = {0.25, 0.25, 0.25, m_barStyle == BarStyle::BlackTranslucent ? 0.7 : 1.0};
        bottom = {0, 0, 0, top.alpha};
    }
    context.drawCustom([&](cairo_t* cr) { theme::drawBar(cr, b, top, bottom); });
}

} // namespace os
