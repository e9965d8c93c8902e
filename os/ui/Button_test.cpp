#include "os/ui/Button.h"

#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

using test::pixelAt;
using test::Rgba;

using ButtonTest = test::UiTest;

TEST_F(ButtonTest, EachStateDrawsItsOwnImageOrTheNormalOne)
{
    auto button = std::make_shared<Button>(Rect{100, 100, 60, 60});
    button->setBackgroundImage(test::testImage(10, 10, {0, 0, 1, 1}));
    button->setBackgroundImage(test::testImage(10, 10, {1, 0, 0, 1}), ControlState::Highlighted);
    button->setBackgroundImage(test::testImage(10, 10, {0, 1, 0, 1}), ControlState::Selected);
    window().addSubview(button);
    // Takes a new screenshot at each call, at a point inside the button's frame, which spans 100
    // to 160 both ways.
    auto colourOf = [&] { return pixelAt(*driver.screenshot(), 150, 105); };

    EXPECT_EQ(colourOf(), (Rgba{0, 0, 255, 255}));
    button->setHighlighted(true);
    EXPECT_EQ(colourOf(), (Rgba{255, 0, 0, 255}));
    button->setHighlighted(false);
    button->setSelected(true);
    EXPECT_EQ(colourOf(), (Rgba{0, 255, 0, 255}));
    button->setHighlighted(true); // selected and pressed: the selected look, pressed
    // No image is set for the two flags together, so the Selected green is darkened by 0.4: 255 *
    // 0.6 = 153.
    EXPECT_EQ(colourOf(), (Rgba{0, 153, 0, 255}));
    button->setHighlighted(false);
    button->setSelected(false);
    button->setEnabled(false); // no disabled image: the normal one, faint
    Rgba faint = colourOf();
    // An alpha of 0.45 gives about 115 over black; the loose limits just tell faded from full and
    // from absent.
    EXPECT_LT(faint.b, 200);
    EXPECT_GT(faint.b, 60);
}

TEST_F(ButtonTest, APressedImageWithoutItsOwnPressedVersionIsDarkened)
{
    auto button = std::make_shared<Button>(Rect{0, 0, 40, 40});
    button->setImage(test::testImage(40, 40, {1, 1, 1, 1}));
    window().addSubview(button);
    EXPECT_EQ(pixelAt(*driver.screenshot(), 35, 5), (Rgba{255, 255, 255, 255}));
    // The finger stays down until the Ended touch below, so the screenshot in between shows the
    // pressed look.
    driver.sendTouches({{0, TouchPhase::Began, {20, 20}}});
    Rgba pressed = pixelAt(*driver.screenshot(), 35, 5);
    EXPECT_LT(pressed.r, 200);
    driver.sendTouches({{0, TouchPhase::Ended, {20, 20}}});
    EXPECT_EQ(pixelAt(*driver.screenshot(), 35, 5), (Rgba{255, 255, 255, 255}));
}

TEST_F(ButtonTest, ActionsFollowWhereTheFingerLifts)
{
    auto button = std::make_shared<Button>(Rect{100, 100, 50, 50});
    window().addSubview(button);
    std::vector<std::string> events;
    button->addAction([&] { events.push_back("down"); }, ControlEvent::TouchDown);
    button->addAction([&](Control& sender) {
        EXPECT_EQ(&sender, button.get());
        events.push_back("up inside");
    });
    button->addAction([&] { events.push_back("up outside"); }, ControlEvent::TouchUpOutside);
    button->addAction([&] { events.push_back("exit"); }, ControlEvent::TouchDragExit);

    driver.tap({120, 120});
    driver.drag({120, 120}, {190, 190}); // still within 70 points of the bounds
    // The bounds end at 150, so a finger counts as inside below 220. 190 still does; 300 and 400
    // do not, which gives the exit and then the lift outside.
    driver.drag({120, 120}, {300, 400});
    EXPECT_EQ(
        events, (std::vector<std::string>{"down", "up inside", "down", "up inside", "down", "exit", "up outside"}));

    events.clear();
    // A disabled control does not start tracking, so not even the touch down is reported.
    button->setEnabled(false);
    driver.tap({120, 120});
    EXPECT_TRUE(events.empty());
}

// The gallery's thumbnail: a touch that moves must not open the face.
class MoveCancelsButton : public Button {
public:
    using Button::Button;
    void touchesMoved(const TouchSet& touches, const Event& event) override
    {
        // The base class handles the move first, while still tracking; what follows then drops the
        // touch.
        Button::touchesMoved(touches, event);
        setEnabled(false);
        setSelected(false);
        cancelTrackingWithEvent(&event);
    }
    void touchesEnded(const TouchSet& touches, const Event& event) override
    {
        // Tracking has ended by now, so the base class returns without sending TouchUpInside.
        // Enabling the button again readies it for the next touch.
        Button::touchesEnded(touches, event);
        setEnabled(true);
    }
};

TEST_F(ButtonTest, ASubclassCanCancelTrackingFromItsTouchHandlers)
{
    auto button = std::make_shared<MoveCancelsButton>(Rect{0, 0, 64, 64});
    window().addSubview(button);
    int presses = 0;
    button->addAction([&] { ++presses; });
    // A move of 10 points stays well inside, so without the cancel this would count as a press.
    driver.drag({10, 10}, {20, 10});
    EXPECT_EQ(presses, 0);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(button->isHighlighted());
    // A touch that does not move still works, which shows that the cancelled one left nothing
    // behind.
    driver.tap({10, 10});
    EXPECT_EQ(presses, 1);
}

} // namespace
} // namespace os
