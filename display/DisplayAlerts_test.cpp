#include "display/DisplayAlerts.h"

#include "os/ui/View.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class DisplayAlertsTest : public os::test::UiTest {
protected:
    DisplayAlertsTest()
    {
        window().addSubview(screen);
        // What the alerts tell is written into a list that outlives them.
        alerts->onAlertButton = [this](int tag, int buttonIndex) {
            heard.push_back("alert " + std::to_string(tag) + " button " + std::to_string(buttonIndex));
        };
        alerts->onSheetButton = [this](int tag, int buttonIndex) {
            heard.push_back("sheet " + std::to_string(tag) + " button " + std::to_string(buttonIndex));
        };
    }

    void showSheet() { alerts->showSheet(DisplayAlerts::kEditActionSheetTag, *screen, "Cancel", {"One"}); }

    std::vector<std::string> heard;
    std::shared_ptr<os::View> screen = std::make_shared<os::View>(os::Rect{0, 0, 320, 480});
    std::unique_ptr<DisplayAlerts> alerts = std::make_unique<DisplayAlerts>();
};

// The screen hears its alerts' and sheets' buttons, by tag, while the part
// lives; those still up when it goes tell nobody.
TEST_F(DisplayAlertsTest, AlertsAndSheetsTellTheScreenOnlyWhileThePartLives)
{
    alerts->showAlert(DisplayAlerts::kAlertCoinShortage, "short", "NO", {"YES"});
    ASSERT_TRUE(driver.pressAlertButton(1));
    showSheet();
    ASSERT_TRUE(driver.pressAlertButton(0));
    EXPECT_EQ(heard, (std::vector<std::string>{"alert 6 button 1", "sheet 1 button 0"}));

    alerts->showAlert(DisplayAlerts::kAlertDeleteFace, "delete?", "Cancel", {"Yes"});
    showSheet();
    alerts.reset();
    ASSERT_TRUE(driver.pressAlertButton(0));
    ASSERT_TRUE(driver.pressAlertButton(1));
    EXPECT_EQ(heard.size(), 2u);
}

} // namespace
