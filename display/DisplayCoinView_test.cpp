/*
 * Checks the coin view alone, without a screen or a store: its layout is built, the store button
 * is switched on and off and pressed, and the view is moved from one bar to another.
 */
#include "display/DisplayCoinView.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayCoinView, ShowsTheBalanceAlwaysAndTheStoreButtonOnlyWhenItCanSell)
{
    DisplayCoinView coins;
    int presses = 0;
    // The build comes first because it fills the label and button pointers that the calls below
    // use.
    auto base = os::LayoutItem(coins.layoutItem({162, 2, 114, 40}, [&] { ++presses; })).build();
    ASSERT_EQ(base, coins.base());
    coins.showAmount(2900);
    EXPECT_EQ(coins.amountLabel()->text(), "2900");

    // The last true checks that the button comes back after it was hidden and disabled.
    for (bool canSell : {true, false, true}) {
        coins.showStoreButton(canSell);
        EXPECT_FALSE(coins.amountLabel()->isHidden()) << canSell;
        EXPECT_EQ(coins.addButton()->isHidden(), !canSell) << canSell;
        EXPECT_EQ(coins.addButton()->isEnabled(), canSell) << canSell;
    }
    coins.addButton()->sendActionsForControlEvent(os::ControlEvent::TouchUpInside);
    EXPECT_EQ(presses, 1);

    // Moved between bars, it leaves the one it was in.
    auto mainBar = std::make_shared<os::View>(os::Rect{0, 0, 320, 44});
    auto pickerBar = std::make_shared<os::View>(os::Rect{0, 0, 320, 44});
    coins.moveTo(*mainBar, {162, 2, 114, 40});
    coins.moveTo(*pickerBar, {196, 2, 114, 40});
    EXPECT_EQ(coins.base()->superview(), pickerBar.get());
    EXPECT_TRUE(mainBar->subviews().empty());
    EXPECT_EQ(coins.base()->frame(), (os::Rect{196, 2, 114, 40}));
}

}
