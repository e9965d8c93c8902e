/*
 * Exercises alerts through the test window: taps and presses go in through the driver, and the
 * results are read from a recording delegate, the log, golden images and the view tree. Time moves
 * only as the tests advance it, so a test can look at an alert before and after its fade.
 */
#include "os/ui/AlertView.h"

#include "os/core/log.h"
#include "os/ui/Button.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

// Notes the clicked and did-dismiss calls with the alert's tag, so that one recorder can serve
// several alerts and show the order between them. The will-dismiss call is left out of the list.
struct RecordingDelegate : AlertViewDelegate {
    std::vector<std::string> events;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override
    {
        events.push_back("clicked " + std::to_string(alert.tag()) + " " + std::to_string(index));
    }
    void alertViewDidDismissWithButtonIndex(AlertView& alert, int index) override
    {
        events.push_back("dismissed " + std::to_string(alert.tag()) + " " + std::to_string(index));
    }
};

using AlertTest = test::UiTest;

TEST_F(AlertTest, AButtonIndexReachesTheDelegateWithTheAlertsTag)
{
    RecordingDelegate delegate;
    auto alert =
        std::make_shared<AlertView>("", "Delete this face ?", &delegate, "Cancel", std::vector<std::string>{"Yes"});
    alert->setTag(1);
    EXPECT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "Yes");
    alert->show();
    driver.advance(AlertView::FadeDuration);
    EXPECT_TRUE(test::matchesGolden(*driver.screenshot(), "alert.png"));

    // The "Yes" button, tapped where it is drawn (the right half of the row).
    Rect yes = alert->subviews().back()->subviews().back()->frame();
    // The button's frame is relative to the box and the box's to the alert, which covers the
    // screen, so adding the two origins gives screen coordinates. "Yes" was added last, which
    // makes it the box's last subview.
    Point box = alert->subviews().back()->frame().origin;
    driver.tap({box.x + yes.x() + yes.width() / 2, box.y + yes.y() + yes.height() / 2});
    // The click is reported at once, but the dismissal waits until the fade has run.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"clicked 1 1"}));
    driver.advance(AlertView::FadeDuration);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"clicked 1 1", "dismissed 1 1"}));
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(alert->superview(), nullptr);
}

// A headless run (--script) tells on its log what its user was shown.
TEST_F(AlertTest, AnAlertShownIsLogged)
{
    // The capture has to exist before the alerts are shown. The first alert has no title, so its
    // line has no second colon.
    LogCapture log;
    std::make_shared<AlertView>("", "The movie could not be recorded.", nullptr, "OK")->show();
    std::make_shared<AlertView>("Confirm", "Buy it?", nullptr, "Cancel")->show();
    EXPECT_EQ(
        log.lines(), (std::vector<std::string>{"alert: The movie could not be recorded.", "alert: Confirm: Buy it?"}));
}

TEST_F(AlertTest, AButtonTitleTooWideForItsButtonShrinksToFit)
{
    // With two buttons each gets half the row, which leaves the longer title little room.
    auto alert = std::make_shared<AlertView>("", "This part is free with Ruskwell. Download Ruskwell now?", nullptr,
        "No", std::vector<std::string>{"Free Download"});
    alert->show();
    driver.advance(AlertView::FadeDuration);
    EXPECT_TRUE(test::matchesGolden(*driver.screenshot(), "alert_long_button.png"));
}

TEST_F(AlertTest, AnAlertBlocksTouchesToTheScreenBelow)
{
    auto button = std::make_shared<Button>(Rect{0, 0, 320, 480});
    int presses = 0;
    button->addAction([&] { ++presses; });
    window().addSubview(button);
    auto alert = std::make_shared<AlertView>("Title", "Message", nullptr, "OK");
    alert->show();
    // The point lies outside the message box, so this tests the dimmed area, not the box itself.
    driver.tap({10, 10});
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(driver.pressAlertButton(0));
    EXPECT_FALSE(alert->isVisible());
    // The same tap now counts, which shows that it was the alert that held it back before.
    driver.tap({10, 10});
    EXPECT_EQ(presses, 1);
    // A view added later still stays below alerts.
    alert->show();
    window().addSubview(std::make_shared<View>(Rect{0, 0, 320, 480}));
    EXPECT_EQ(window().subviews().back(), alert);
}

TEST_F(AlertTest, ANewerAlertCoversAnOlderOneUntilItGoes)
{
    RecordingDelegate delegate;
    auto first = std::make_shared<AlertView>("", "first", &delegate, "OK");
    first->setTag(1);
    auto second = std::make_shared<AlertView>("", "second", &delegate, "OK", std::vector<std::string>{"A", "B"});
    second->setTag(2);
    first->show();
    second->show();
    EXPECT_TRUE(first->isHidden());
    // The second alert has buttons 0 to 2, so 3 is refused and nothing is recorded.
    EXPECT_FALSE(driver.pressAlertButton(3));
    EXPECT_TRUE(driver.pressAlertButton(2));
    // Dismissing the newer alert uncovers the older one, which can then be pressed.
    EXPECT_FALSE(first->isHidden());
    EXPECT_TRUE(driver.pressAlertButton(0));
    EXPECT_EQ(
        delegate.events, (std::vector<std::string>{"clicked 2 2", "dismissed 2 2", "clicked 1 0", "dismissed 1 0"}));
    // Both alerts are gone, so there is nothing left to press.
    EXPECT_FALSE(driver.pressAlertButton(0));
}

} // namespace
} // namespace os
