/*
 * Describes a pack's row as a tree of layout items, tying the struct's three pointers to the views
 * that change per product.
 */
#include "app/kit/StorePack.h"

#include "app/kit/screen_style.h"

#include "os/ui/ImageView.h"

namespace app {

os::LayoutItem StorePack::row(double y, const std::string& picture, std::function<void()> buy)
{
    // Child frames count from the base's corner: the picture fills the 76-point height as 6 + 64 +
    // 6, and the button ends at 210 + 82 = 292, 8 points short of the right edge.
    return os::layoutItem(base, {10, y, 300, 76})
        .backgroundPattern("bg_pack.png")
        .children({
            os::layoutItem<os::ImageView>({6, 6, 64, 64}).image(picture),
            os::layoutItem(title, {80, 6, 126, 64})
                .font(os::Font::boldSystemFont(17))
                .textColor(style::kBone)
                .lines(2)
                .shrinkToFit(12),
            os::layoutItem(buyButton, {210, 20, 82, 36})
                .backgroundImage("bt_normal_red.png")
                .font(os::Font::boldSystemFont(16))
                .titleColor(style::kBone)
                .action(std::move(buy)),
        });
}

}
