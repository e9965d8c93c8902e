/*
 * Checks the bars' frames after direct placement and after animated moves. The frames are compared
 * right after each call, so the tests rely on a view reporting its final frame as soon as the
 * animation is set up.
 */
#include "display/DisplayBars.h"

#include <gtest/gtest.h>

namespace {

DisplayBars makeBars()
{
    DisplayBars bars;
    // The height of 44 differs from the bottom bars' 54, so a bottom bar that was never placed
    // fails the comparison.
    for (auto* bar : {&bars.topBar, &bars.btmBar, &bars.topBar2, &bars.btmBar2})
        *bar = std::make_shared<os::View>(os::Rect{0, 0, 320, 44});
    return bars;
}

TEST(DisplayBarPlacement, TheMainPairMovesByMode)
{
    struct Case {
        int mode;
        os::Rect top, bottom;
    };
    // The modes sit at the edges of their ranges; the shown bottom y is 480 - 54 = 426.
    const Case cases[] = {
        {0, {0, 0, 320, 44}, {0, 426, 320, 54}},
        {1, {0, -44, 320, 44}, {0, 480, 320, 54}},
        {9, {0, -44, 320, 44}, {0, 480, 320, 54}},
        {10, {0, 0, 320, 44}, {0, 426, 320, 54}},
        {11, {-320, 0, 320, 44}, {-320, 426, 320, 54}},
    };
    for (const Case& c : cases) {
        DisplayBars bars = makeBars();
        bars.topBtmBarMove(c.mode, 0.3);
        EXPECT_EQ(bars.topBar->frame(), c.top) << c.mode;
        EXPECT_EQ(bars.btmBar->frame(), c.bottom) << c.mode;
    }
}

TEST(DisplayBarPlacement, ThePickerPairGoesOutToTheRightAndComesBack)
{
    DisplayBars bars = makeBars();
    bars.topBtmBar2Set(true);
    EXPECT_EQ(bars.topBar2->frame(), (os::Rect{0, -44, 320, 44}));
    EXPECT_EQ(bars.btmBar2->frame(), (os::Rect{0, 480, 320, 54}));
    // Coming in from the vertically hidden place must correct y too, from -44 to 0.
    bars.topBtmBar2Move(false, 0.3);
    EXPECT_EQ(bars.topBar2->frame(), (os::Rect{0, 0, 320, 44}));
    EXPECT_EQ(bars.btmBar2->frame(), (os::Rect{0, 426, 320, 54}));
    bars.topBtmBar2Move(true, 0.3);
    EXPECT_EQ(bars.topBar2->frame(), (os::Rect{320, 0, 320, 44}));
    EXPECT_EQ(bars.btmBar2->frame(), (os::Rect{320, 426, 320, 54}));
}

}
