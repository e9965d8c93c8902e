/*
 * Checks a label's shrunken font size and its fitting size through real text measuring, mostly
 * with ranges, since exact widths depend on the font.
 */
#include "os/ui/Label.h"

#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

using LabelTest = test::UiTest;

TEST_F(LabelTest, ALongPriceShrinksToFitDownToItsMinimum)
{
    auto label = std::make_shared<Label>(Rect{11, 2, 24, 12});
    label->setFont(Font::systemFont(11));
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(4);
    // Equal bounds demand an exact size: 11 means no shrinking, 4 means the floor was reached. The
    // 10.9 ceiling proves that the middle text did shrink.
    struct Case {
        const char* text;
        double atMost;
        double atLeast;
    } cases[] = {
        {"9", 11, 11},             // fits as it is
        {"1200", 10.9, 5},         // shrinks
        {"120000000000000", 4, 4}, // stops at the minimum
    };
    for (auto& c : cases) {
        label->setText(c.text);
        double size = label->displayedFontSize();
        EXPECT_LE(size, c.atMost) << c.text;
        EXPECT_GE(size, c.atLeast) << c.text;
    }
    // The text that shrank above must report the full 11 again, although the minimum of 4 is still
    // set.
    label->setAdjustsFontSizeToFitWidth(false);
    label->setText("1200");
    EXPECT_EQ(label->displayedFontSize(), 11);
}

TEST_F(LabelTest, SizeThatFitsMeasuresTheTextAndLinesWrapInTheWidth)
{
    Label label({0, 0, 100, 100});
    label.setFont(Font::boldSystemFont(17));
    label.setText("Zombifying");
    Size oneLine = label.sizeThatFits({0, 0});
    EXPECT_GT(oneLine.width, 60);
    EXPECT_LT(oneLine.height, 30);
    // Zero lifts the one-line cap, without which the width of 100 would be ignored.
    label.setNumberOfLines(0);
    label.setText("Zombifying your photo takes a moment");
    Size wrapped = label.sizeThatFits({100, 0});
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, 2 * oneLine.height);
}

} // namespace
} // namespace os
