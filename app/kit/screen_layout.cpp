/*
 * Builds the bars and rows that screens place in their layouts. Each function returns a
 * description with fixed frames on a 320-point width and takes references to the caller's pointers
 * for the views the screen changes later. topBar() builds its back button with barButton(), so a
 * style change there reaches both.
 */
#include "app/kit/screen_layout.h"

#include "app/kit/screen_style.h"

#include "os/ui/ImageView.h"

namespace app {

os::LayoutItem barButton(std::shared_ptr<os::Button>& button, os::Rect frame, std::function<void()> press)
{
    return os::layoutItem(button, frame)
        .backgroundImage("bt_normal.png")
        .font(style::kBarButtonFont)
        .titleColor(style::kBone)
        .action(std::move(press));
}

os::LayoutItem topBar(std::shared_ptr<os::View>& bar, std::shared_ptr<os::Label>& title,
    std::shared_ptr<os::Button>& backButton, std::function<void()> back, std::vector<os::LayoutItem> more)
{
    // The title is centred on the bar, 72 + 176 / 2 = 160, and starts 4 points after the back
    // button's right edge at 6 + 62 = 68.
    std::vector<os::LayoutItem> items{
        os::layoutItem(title, {72, 0, 176, 44})
            .font(style::kTitleFont)
            .textColor(style::kBone)
            .alignment(os::TextAlignment::Center)
            .shrinkToFit(14),
        barButton(backButton, {6, 7, 62, 30}, std::move(back)),
    };
    // Appended last, because the order of the children decides what lies on top.
    items.insert(items.end(), more.begin(), more.end());
    return os::layoutItem(bar, {0, 0, 320, 44}).children(std::move(items));
}

os::LayoutItem balanceRow(double y, const std::string& icon, const std::string& caption,
    std::shared_ptr<os::Label>& amount, os::Color amountColor)
{
    // The row is centred with 10.5 points on each side of its 299. The amount ends at 190 + 97 =
    // 287, leaving the same 12 points on the right as the icon has on the left. The caption's
    // frame reaches 192, 2 points into the amount's.
    return os::layoutItem<os::ImageView>({10.5, y, 299, 37})
        .image("bg_row.png")
        .userInteraction(false)
        .children({
            os::layoutItem<os::ImageView>({12, 8.5, 20, 20}).image(icon),
            os::layoutItem<os::Label>({42, 0, 150, 37})
                .text(caption)
                .font(os::Font::systemFont(15))
                .textColor(style::kOldBone)
                .shrinkToFit(11),
            os::layoutItem(amount, {190, 0, 97, 37})
                .font(os::Font::boldSystemFont(20))
                .textColor(amountColor)
                .alignment(os::TextAlignment::Right)
                .shrinkToFit(12),
        });
}

}
