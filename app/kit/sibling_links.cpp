/*
 * Decides from the siblingAppInstalled table whether a sibling application is opened by its own
 * URL scheme or through its store page, and draws its icon with the matching mark. The table is
 * read at each call and nothing is cached here, so a press follows its current state. The marks do
 * not: they change only when showSiblingMarks() is called again.
 */
#include "app/kit/sibling_links.h"

#include "app/kit/screen_style.h"
#include "app/state/ZuTCommonParts.h"
#include "app/state/shared_state.h"

namespace app {

bool ruskwellInstalled()
{
    return siblingAppInstalled[kSiblingRuskwell] || siblingAppInstalled[kSiblingRuskwellLite];
}

bool quorvaneInstalled()
{
    return siblingAppInstalled[kSiblingQuorvane];
}

bool tolvaricInstalled()
{
    return siblingAppInstalled[kSiblingTolvaric];
}

void openRuskwell()
{
    // The order matters when both editions are installed: the full one is opened.
    if (siblingAppInstalled[kSiblingRuskwell])
        app::SiblingApps::openURL("ruskwell://");
    else if (siblingAppInstalled[kSiblingRuskwellLite])
        app::SiblingApps::openURL("ruskwelllite://");
    else
        app::SiblingApps::openURL(kRuskwellStorePage);
}

void openQuorvane()
{
    app::SiblingApps::openURL(quorvaneInstalled() ? std::string_view("voskerry://") : kQuorvaneStorePage);
}

void openTolvaric()
{
    app::SiblingApps::openURL(tolvaricInstalled() ? std::string_view("tolvaric://") : kTolvaricStorePage);
}

os::LayoutItem siblingIcon(os::Point origin, const std::string& icon, const std::string& name,
    std::shared_ptr<os::Button>& button, std::shared_ptr<os::ImageView>& installedMark,
    std::shared_ptr<os::ImageView>& getBadge, std::function<void()> press)
{
    // The name's frame is wider than the icon but centred under it: -12 + 81 / 2 = 28.5, half of
    // 57. The mark, ending at 43 + 20 = 63, and the badge, ending at 30 + 34 = 64, stick out past
    // the icon's right edge. Both start hidden until showSiblingMarks() picks one.
    return os::layoutItem<os::View>({origin.x, origin.y, 57, 74})
        .children({
            os::layoutItem(button, {0, 0, 57, 57}).image(icon).action(std::move(press)),
            os::layoutItem<os::Label>({-12, 58, 81, 16})
                .text(name)
                .font(os::Font::boldSystemFont(11))
                .textColor(style::kOldBone)
                .alignment(os::TextAlignment::Center)
                .shrinkToFit(8),
            os::layoutItem(installedMark, {43, -6, 20, 20}).image("mark_installed.png").hidden(),
            os::layoutItem(getBadge, {30, -7, 34, 16}).image("mark_get.png").hidden(),
        });
}

void showSiblingMarks(os::View& installedMark, os::View& getBadge, bool installed)
{
    installedMark.setHidden(!installed);
    // Taken from the mark's own state, so that exactly one of the two shows: installed gives a
    // visible mark and a hidden badge, not installed the reverse.
    getBadge.setHidden(installedMark.isHidden() == false);
}

}
