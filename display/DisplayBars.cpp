/*
 * Places both pairs of bars by writing absolute frames, either directly or inside an animation
 * block. No call depends on where the bars stood before. The four bar views must be set first, as
 * their pointers are used unchecked.
 */
#include "display/DisplayBars.h"

#include "display/display_geometry.h"

#include "app/state/shared_state.h"
#include "os/ui/Layout.h"

using namespace display::geometry;

double DisplayBars::bottomBarShownY()
{
    return screenAreaHeight() - kBottomBarHeight;
}

void DisplayBars::setBackgrounds()
{
    for (const auto* bar : {&topBar, &topBar2})
        (*bar)->setBackgroundColor(os::Paint::pattern(os::layoutImage("header_bg.jpg")));
    for (const auto* bar : {&btmBar, &btmBar2})
        (*bar)->setBackgroundColor(os::Paint::pattern(os::layoutImage("bar_bottom_s.png")));
}

void DisplayBars::topBtmBarSet(bool hide)
{
    // Hidden bars lie just past the edges: with a bar 44 high and a screen of 480, the top bar's y
    // is -44 and the bottom bar's 480.
    topBar->setFrame({0, hide ? -kTopBarHeight : 0, kScreenWidth, kTopBarHeight});
    btmBar->setFrame({0, hide ? kScreenHeight : bottomBarShownY(), kScreenWidth, kBottomBarHeight});
}

void DisplayBars::topBtmBar2Set(bool hide)
{
    topBar2->setFrame({0, hide ? -kTopBarHeight : 0, kScreenWidth, kTopBarHeight});
    btmBar2->setFrame({0, hide ? screenHeight : screenHeight - kBottomBarHeight, kScreenWidth, kBottomBarHeight});
}

void DisplayBars::topBtmBarMove(int mode, double duration)
{
    os::View::animate(duration, [this, mode] {
        if (mode == 0) {
            topBtmBarSet(false);
        } else if (mode < 10) {
            topBtmBarSet(true);
        } else {
            // 10 brings the bars back, 11 and above slide them out to the left.
            const double x = mode == 10 ? 0 : -kScreenWidth;
            // y is written as well as x, so mode 10 also brings back bars that were hidden above
            // and below.
            topBar->setFrame({x, 0, kScreenWidth, kTopBarHeight});
            btmBar->setFrame({x, bottomBarShownY(), kScreenWidth, kBottomBarHeight});
        }
    });
}

void DisplayBars::topBtmBar2Move(bool out, double duration)
{
    os::View::animate(duration, [this, out] {
        const double x = out ? kScreenWidth : 0;
        topBar2->setFrame({x, 0, kScreenWidth, kTopBarHeight});
        btmBar2->setFrame({x, screenHeight - kBottomBarHeight, kScreenWidth, kBottomBarHeight});
    });
}
