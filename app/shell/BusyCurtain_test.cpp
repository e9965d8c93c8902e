/*
 * Checks the curtain's place among its root's subviews, its fades and the life of its caption.
 * Each test makes its own root through the fixture and counts subviews to see what was added or
 * left. The fade test moves time on with driver.advance, since the last step of a fade runs when
 * the animation ends.
 */
#include "app/shell/BusyCurtain.h"

#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace {

using BusyCurtainTest = os::test::UiTest;

// Compares by address; a child that is not there gives the number of subviews.
size_t indexIn(const os::View& parent, const os::View* child)
{
    const auto& subviews = parent.subviews();
    for (size_t i = 0; i < subviews.size(); ++i) {
        if (subviews[i].get() == child)
            return i;
    }
    return subviews.size();
}

TEST_F(BusyCurtainTest, OneCurtainGoesBelowAScreenOnTheRootElseOnTop)
{
    auto root = addView({0, 0, 320, 480}, {0, 0, 0, 1});
    auto screen = std::make_shared<os::View>(os::Rect{0, 0, 320, 480});
    root->addSubview(screen);
    auto elsewhere = std::make_shared<os::View>(os::Rect{0, 0, 320, 480});

    BusyCurtain curtain;
    curtain.put(*root, screen.get());
    ASSERT_TRUE(curtain.view());
    EXPECT_TRUE(curtain.isShownIn(*root));
    // The curtain must lie directly under the screen. A missing curtain would give the count plus
    // one, which no index reaches.
    EXPECT_EQ(indexIn(*root, curtain.view().get()) + 1, indexIn(*root, screen.get()));
    const os::View* first = curtain.view().get();
    // Null would mean on top, but the existing curtain stays where it is, so the root keeps two
    // subviews.
    curtain.put(*root, nullptr);
    EXPECT_EQ(curtain.view().get(), first) << "a second curtain was made";
    EXPECT_EQ(root->subviews().size(), 2u);

    curtain.remove();
    EXPECT_FALSE(curtain.view());
    EXPECT_EQ(root->subviews().size(), 1u);
    // A second remove finds no curtain and must do nothing.
    curtain.remove();

    // A view that is not on the root does not place it.
    curtain.put(*root, elsewhere.get());
    EXPECT_EQ(root->subviews().back(), curtain.view());
}

TEST_F(BusyCurtainTest, FadingOutLeavesItInPlaceAndFadingInRunsItsStepAtTheEnd)
{
    auto root = addView({0, 0, 320, 480}, {0, 0, 0, 1});
    BusyCurtain curtain;
    int steps = 0;
    curtain.fadeIn([&] { ++steps; });
    // One second is well past the 0.3 of a fade, so a step still waiting would have run by now.
    driver.advance(1);
    EXPECT_EQ(steps, 0) << "no curtain, no step";

    curtain.put(*root, nullptr);
    curtain.fadeOut();
    driver.advance(BusyCurtain::FadeDuration + 0.1);
    EXPECT_EQ(curtain.view()->alpha(), 0);
    EXPECT_TRUE(curtain.isShownIn(*root));

    curtain.fadeIn([&] { ++steps; });
    // The step must not run inside the call itself, only once the time has passed.
    EXPECT_EQ(steps, 0);
    driver.advance(BusyCurtain::FadeDuration + 0.1);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(curtain.view()->alpha(), 1);
}

TEST_F(BusyCurtainTest, ACaptionNeedsACurtainAndLeavesOnlyWithIt)
{
    auto root = addView({0, 0, 320, 480}, {0, 0, 0, 1});
    BusyCurtain curtain;
    curtain.addCaption();
    curtain.put(*root, nullptr);
    // The caption asked for before put must not turn up now, so the spinner is alone.
    const size_t spinnerOnly = curtain.view()->subviews().size();
    EXPECT_EQ(spinnerOnly, 1u) << "a caption was kept for a curtain that did not exist";

    curtain.addCaption();
    ASSERT_EQ(curtain.view()->subviews().size(), spinnerOnly + 1);
    EXPECT_EQ(curtain.view()->subviews().back()->frame(), BusyCurtain::captionFrame());
    curtain.removeCaption();
    EXPECT_EQ(curtain.view()->subviews().size(), spinnerOnly + 1);
    curtain.addCaption();
    // The spinner and two caption boxes: three subviews.
    EXPECT_EQ(curtain.view()->subviews().size(), spinnerOnly + 2);

    curtain.remove();
    // Without a curtain this must not make one.
    curtain.addCaption();
    EXPECT_FALSE(curtain.view());
}

}
