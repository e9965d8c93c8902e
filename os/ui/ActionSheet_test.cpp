/*
 * Checks how an action sheet numbers its buttons and what its delegate hears, by showing one in
 * the test window and pressing a button through the driver.
 */
#include "os/ui/ActionSheet.h"

#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

using ActionSheetTest = test::UiTest;

TEST_F(ActionSheetTest, ButtonsAreNumberedDestructiveOthersCancelAndReachTheDelegate)
{
    struct Recorder : ActionSheetDelegate {
        std::vector<std::string> events;
        void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override
        {
            events.push_back("clicked " + std::to_string(sheet.tag()) + " " + std::to_string(index));
        }
        void actionSheetDidDismissWithButtonIndex(ActionSheet&, int index) override
        {
            events.push_back("dismissed " + std::to_string(index));
        }
    } recorder;
    auto edit =
        std::make_shared<ActionSheet>("", &recorder, "cancel", "", std::vector<std::string>{"as edit", "as delete"});
    edit->setTag(1);
    // The empty destructive title takes no slot, so the numbers are "as edit" 0, "as delete" 1 and
    // cancel 2.
    EXPECT_EQ(edit->numberOfButtons(), 3);
    EXPECT_EQ(edit->cancelButtonIndex(), 2);
    EXPECT_EQ(edit->destructiveButtonIndex(), -1);
    auto screen = std::make_shared<View>(screenBounds());
    window().addSubview(screen);
    edit->showInView(screen.get());
    // The slide has to finish first, or the screenshot would catch the sheet partway up.
    driver.advance(ActionSheet::SlideDuration);
    EXPECT_TRUE(test::matchesGolden(*driver.screenshot(), "action_sheet.png"));
    EXPECT_TRUE(driver.pressAlertButton(1));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"clicked 1 1", "dismissed 1"}));
    EXPECT_FALSE(edit->isVisible());

    // This sheet is never shown: the constructor alone settles the indices. "Delete" takes 0 and
    // moves the other titles to 1 and 2, which leaves 3 for cancel.
    ActionSheet add("Add Email address", nullptr, "cancel", "Delete", {"from Address List", "input by yourself"});
    EXPECT_EQ(add.destructiveButtonIndex(), 0);
    EXPECT_EQ(add.buttonTitleAtIndex(1), "from Address List");
    EXPECT_EQ(add.cancelButtonIndex(), 3);
}

} // namespace
} // namespace os
