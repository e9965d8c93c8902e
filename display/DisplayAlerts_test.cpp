#include "display/DisplayAlerts.h"

#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A screen that writes what its alerts and sheets tell it into a list that
// outlives it.
class RecordingScreen : public DisplayAlerts {
public:
    explicit RecordingScreen(std::vector<std::string>& heard)
        : m_heard(heard)
    {
    }
    using DisplayAlerts::showAlert;
    using DisplayAlerts::showSheet;

    void alertViewDidDismissWithButtonIndex(os::AlertView& alertView, int buttonIndex) override
    {
        m_heard.push_back("alert " + std::to_string(alertView.tag()) + " button " + std::to_string(buttonIndex));
    }
    void actionSheetClickedButtonAtIndex(os::ActionSheet& actionSheet, int buttonIndex) override
    {
        m_heard.push_back("sheet " + std::to_string(actionSheet.tag()) + " button " + std::to_string(buttonIndex));
    }

private:
    std::vector<std::string>& m_heard;
};

class DisplayAlertsTest : public os::test::UiTest {
protected:
    DisplayAlertsTest() { window().addSubview(screen->view()); }

    void showSheet()
    {
        auto sheet = std::make_shared<os::ActionSheet>("", screen.get(), "Cancel", "", std::vector<std::string>{"One"});
        sheet->setTag(DisplayAlerts::kEditActionSheetTag);
        screen->showSheet(sheet);
    }

    std::vector<std::string> heard;
    std::shared_ptr<RecordingScreen> screen = std::make_shared<RecordingScreen>(heard);
};

// The screen hears its alerts and sheets, by tag, while it lives; those
// still up when it goes tell nobody.
TEST_F(DisplayAlertsTest, AlertsAndSheetsTellTheScreenOnlyWhileItLives)
{
    screen->showAlert(DisplayAlerts::kAlertCoinShortage, "short", "NO", {"YES"});
    ASSERT_TRUE(driver.pressAlertButton(1));
    showSheet();
    ASSERT_TRUE(driver.pressAlertButton(0));
    EXPECT_EQ(heard, (std::vector<std::string>{"alert 6 button 1", "sheet 1 button 0"}));

    screen->showAlert(DisplayAlerts::kAlertDeleteFace, "delete?", "Cancel", {"Yes"});
    showSheet();
    screen->view()->removeFromSuperview();
    screen.reset();
    ASSERT_TRUE(driver.pressAlertButton(0));
    ASSERT_TRUE(driver.pressAlertButton(1));
    EXPECT_EQ(heard.size(), 2u);
}

} // namespace
