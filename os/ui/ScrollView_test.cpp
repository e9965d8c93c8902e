/*
 * Drives scroll views with simulated touches and time, then checks the offset, the delegate
 * messages and whether a button in the content was pressed. The fixture supplies a vertical scroll
 * view with a button and a recorder; tests that need other behaviour add their own view to the
 * window on top of it. Gliding and settling need driver.advance, since the offset moves only as
 * time passes.
 */
#include "os/ui/ScrollView.h"

#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/StatusBar.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

// Scrolls are only counted, which leaves the other messages as a short list that can be compared
// in exact order.
struct ScrollRecorder : ScrollViewDelegate {
    int scrolls = 0;
    std::vector<std::string> events;
    void scrollViewDidScroll(ScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(ScrollView&) override { events.push_back("begin dragging"); }
    void scrollViewDidEndDragging(ScrollView&, bool decelerate) override
    {
        events.push_back(decelerate ? "end dragging, gliding" : "end dragging");
    }
    void scrollViewDidEndDecelerating(ScrollView&) override { events.push_back("end decelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { events.push_back("end animation"); }
};

class ScrollViewTest : public test::UiTest {
protected:
    ScrollViewTest()
    {
        scroll = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
        // Content 1200 high in a view 400 high gives offsets from 0 to 800 and no horizontal
        // scrolling.
        scroll->setContentSize({320, 1200});
        scroll->setDelegate(&recorder);
        button = std::make_shared<Button>(Rect{20, 100, 280, 60});
        button->addAction([this] { ++presses; });
        scroll->addSubview(button);
        window().addSubview(scroll);
    }
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<Button> button;
    ScrollRecorder recorder;
    int presses = 0;
};

TEST_F(ScrollViewTest, ADragMovesTheContentAndReportsEveryScroll)
{
    // 150 points in 6 s is 25 points per second, below the 50 needed to glide.
    driver.drag({160, 300}, {160, 150}, 6.0, 10);      // slowly: no glide
    EXPECT_NEAR(scroll->contentOffset().y, 140, 1e-9); // 150 less the 10 points before the drag began
    EXPECT_GE(recorder.scrolls, 9);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin dragging", "end dragging"}));
    // The content moved with it: the button is now under y = 100 - 140.
    EXPECT_EQ(button->convertPointToView({0, 0}, nullptr).y, -40);
}

TEST_F(ScrollViewTest, AFlickGlidesAndSlowsDownAndTheEdgesSpringBack)
{
    // 100 points in 0.1 s is 1000 points per second. At 0.998 per millisecond that falls to 10 in
    // about 2.3 s, so 3 s is enough, and the roughly 495 points covered end short of the edge at
    // 800.
    driver.drag({160, 300}, {160, 200}, 0.1, 5);
    double released = scroll->contentOffset().y;
    driver.advance(3);
    EXPECT_GT(scroll->contentOffset().y, released + 100);
    EXPECT_EQ(recorder.events.back(), "end decelerating");

    // Pulled beyond the top, it returns to it.
    scroll->setContentOffset({0, 0});
    // The 200 points less the threshold leave 190, halved to about -95.
    driver.drag({160, 100}, {160, 300}, 1.0, 10);
    EXPECT_LT(scroll->contentOffset().y, -50); // half the pull
    driver.advance(1);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    // Without bounce it stops at the edge.
    scroll->setBounces(false);
    driver.drag({160, 100}, {160, 300}, 1.0, 10);
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, ATapReachesTheContentButADragStartingOnAButtonDoesNotPressIt)
{
    driver.tap({160, 130});
    EXPECT_EQ(presses, 1);
    // The first move comes well within the 0.15 s delay, so the drag starts before the button has
    // seen the finger.
    driver.drag({160, 130}, {160, 30}, 0.1, 5); // moves before the content sees it
    EXPECT_EQ(presses, 1);
    EXPECT_GT(scroll->contentOffset().y, 50);

    // A finger held still reaches the button; a drag then leaves the button
    // tracking (controls are not cancelled by default) and does not scroll.
    scroll->setContentOffset({0, 0});
    // The glide left by the flick was stopped by setting the offset; otherwise this finger would
    // merely stop it and never reach the button.
    driver.sendTouches({{0, TouchPhase::Began, {160, 130}}});
    driver.advance(ScrollView::ContentTouchDelay + 0.05);
    EXPECT_TRUE(button->isHighlighted());
    // 70 points is far beyond the threshold, yet the drag is refused because the button has begun
    // its touch.
    driver.sendTouches({{0, TouchPhase::Moved, {160, 60}}});
    driver.sendTouches({{0, TouchPhase::Ended, {160, 60}}});
    EXPECT_EQ(scroll->contentOffset().y, 0);
    // The lift at y = 60 is 40 points above the button's top edge and still counts as a press.
    EXPECT_EQ(presses, 2);
}

class CancellingScrollView : public ScrollView {
public:
    using ScrollView::ScrollView;
    // Lets a drag take the finger from controls as well, which the base class refuses.
    bool touchesShouldCancelInContentView(View*) override { return true; }
};

TEST_F(ScrollViewTest, TheSubclassDecidesWhetherADragTakesTheFingerFromTheContent)
{
    auto cancelling = std::make_shared<CancellingScrollView>(Rect{0, 0, 320, 400});
    cancelling->setContentSize({320, 1200});
    auto inner = std::make_shared<Button>(Rect{20, 100, 280, 60});
    int innerPresses = 0, innerCancels = 0;
    inner->addAction([&] { ++innerPresses; });
    inner->addAction([&] { ++innerCancels; }, ControlEvent::TouchCancel);
    cancelling->addSubview(inner);
    // Added last with the same frame, it covers the fixture's scroll view and gets the touches.
    window().addSubview(cancelling);
    driver.sendTouches({{0, TouchPhase::Began, {160, 130}}});
    driver.advance(ScrollView::ContentTouchDelay + 0.05);
    // The same touches as in the test before, but now the button is cancelled and the content
    // moves by 70 - 10 = 60.
    driver.sendTouches({{0, TouchPhase::Moved, {160, 60}}});
    driver.sendTouches({{0, TouchPhase::Ended, {160, 60}}});
    EXPECT_EQ(innerCancels, 1);
    EXPECT_EQ(innerPresses, 0);
    EXPECT_GT(cancelling->contentOffset().y, 50);
}

TEST_F(ScrollViewTest, PagingSettlesOnAPage)
{
    auto pages = std::make_shared<ScrollView>(Rect{0, 0, 320, 400});
    pages->setContentSize({960, 400});
    pages->setPagingEnabled(true);
    window().addSubview(pages);
    // 190 of 320 points rounds to the next page, at 100 points per second and so without the help
    // of a flick.
    driver.drag({300, 200}, {100, 200}, 2.0, 10); // past the middle of the page
    driver.advance(0.5);
    EXPECT_EQ(pages->contentOffset().x, 320);
    // Only 30 points past page 1, but about 800 points per second is over the 300 that turns a
    // page.
    driver.drag({100, 200}, {60, 200}, 0.05, 2); // a short fast flick
    driver.advance(0.5);
    EXPECT_EQ(pages->contentOffset().x, 640);
    // The flick asks for page 3 at 960, which is clamped to the maximum of 960 - 320 = 640.
    driver.drag({100, 200}, {20, 200}, 0.05, 2); // no page beyond the last
    driver.advance(0.5);
    EXPECT_EQ(pages->contentOffset().x, 640);
}

TEST_F(ScrollViewTest, AnimatedOffsetsAndTheStatusBarTap)
{
    scroll->setContentOffset({0, 300}, true);
    // Nothing moves until the timer first fires; the animation then takes 0.3 s, within the 0.5 s
    // advanced below.
    EXPECT_EQ(scroll->contentOffset().y, 0);
    driver.advance(0.5);
    EXPECT_EQ(scroll->contentOffset().y, 300);
    EXPECT_EQ(recorder.events.back(), "end animation");

    // The bar must be showing for a tap at y = 10 to land on it.
    application.setStatusBarHidden(false);
    driver.tap({160, 10});
    driver.advance(0.5);
    EXPECT_EQ(scroll->contentOffset().y, 0);
}

// The point editor's scroll view: scrolling off, its touches passed on raw.
class ForwardingScrollView : public ScrollView {
public:
    using ScrollView::ScrollView;
    std::vector<size_t> moves;
    void touchesBegan(const TouchSet&, const Event&) override { }
    void touchesMoved(const TouchSet& touches, const Event&) override { moves.push_back(touches.size()); }
};

TEST_F(ScrollViewTest, WithScrollingOffASubclassGetsTheRawTouches)
{
    auto editor = std::make_shared<ForwardingScrollView>(Rect{0, 0, 320, 480});
    // interceptsTouch then declines every touch, so the subclass's own handlers get them.
    editor->setScrollEnabled(false);
    editor->setMultipleTouchEnabled(true);
    editor->setContentSize({480, 480});
    auto photo = std::make_shared<ImageView>(Rect{0, 0, 480, 480});
    editor->addSubview(photo);
    window().addSubview(editor);
    driver.twoFingerDrag({100, 200}, {200, 200}, {80, 200}, {220, 200}, 0.1, 2);
    // Two steps, each reporting both fingers together.
    EXPECT_EQ(editor->moves, (std::vector<size_t>{2, 2}));
    EXPECT_EQ(editor->contentOffset().x, 0);
}

} // namespace
} // namespace os
