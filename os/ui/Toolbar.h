#pragma once

#include "os/ui/BarButtonItem.h"
#include "os/ui/View.h"

#include <memory>
#include <optional>
#include <vector>

namespace os {

enum class BarStyle { Default, Black, BlackTranslucent };

// A bar (usually 44 points high) of items laid out from the left: buttons
// at their own widths, fixed spaces, and flexible spaces sharing what is left.
// The bar is drawn in its style, or in the tint colour (or the solid
// background colour) when one is set.
class Toolbar : public View {
public:
    explicit Toolbar(Rect frame = {});

    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items);
    BarStyle barStyle() const { return m_barStyle; }
    void setBarStyle(BarStyle style);
    std::optional<Color> tintColor() const { return m_tint; }
    void setTintColor(std::optional<Color> tint);

    void layoutSubviews() override;
    void drawRect(BitmapContext& context, Rect rect) override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> m_items;
    std::vector<std::shared_ptr<View>> m_itemViews;
    BarStyle m_barStyle = BarStyle::Default;
    std::optional<Color> m_tint;
};

} // namespace os
