/*
 * Places a screen's top bar through the shared topBar() layout, then dresses it in a second step.
 * show() dereferences all three pointers, so they must be set before it is called.
 */
#include "app/kit/TopBar.h"

#include "app/kit/screen_layout.h"

#include "os/data/Localization.h"
#include "os/ui/View.h"

namespace app {

os::LayoutItem TopBar::row(std::function<void()> back)
{
    return topBar(bar, title, backButton, std::move(back));
}

void TopBar::show(const std::string& titleText)
{
    bar->setBackgroundColor(os::Paint::pattern(os::Image::named("header_bg.jpg")));
    title->setText(titleText);
    backButton->setTitle(os::localizedString("btback", ""));
}

}
