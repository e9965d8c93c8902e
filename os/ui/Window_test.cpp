/*
 * Drives a window with simulated fingers and checks which view receives them, in what grouping and
 * at which coordinates, and that screenshots keep their size at any tested scale. The touch tests
 * add TouchRecorder views to the fixture's window, send input through its driver and then compare
 * the recorded calls. The last test builds its own window, since it has to watch that window being
 * destroyed.
 */
#include "os/ui/Window.h"

#include "os/ui/TextView.h"
#include "os/ui/Touch.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

namespace os {
namespace {

// Records what reaches it.
class TouchRecorder : public View {
public:
    using View::View;
    struct Call {
        TouchPhase phase;
        size_t touches;
        size_t allTouches;
        Point location;
        Point previous;
    };
    std::vector<Call> calls;
    // Copies the values at the time of the call, because the window updates the same Touch objects
    // on later input. Locations are converted to this view's coordinates; with several touches,
    // just one of them supplies the location.
    void record(TouchPhase phase, const TouchSet& touches, const Event& event)
    {
        calls.push_back({phase, touches.size(), event.allTouches().size(), touches.any().locationInView(this),
            touches.any().previousLocationInView(this)});
    }
    void touchesBegan(const TouchSet& t, const Event& e) override { record(TouchPhase::Began, t, e); }
    void touchesMoved(const TouchSet& t, const Event& e) override { record(TouchPhase::Moved, t, e); }
    void touchesEnded(const TouchSet& t, const Event& e) override { record(TouchPhase::Ended, t, e); }
    void touchesCancelled(const TouchSet& t, const Event& e) override { record(TouchPhase::Cancelled, t, e); }
};

using WindowTouches = test::UiTest;

TEST_F(WindowTouches, AFingerStaysWithTheViewItCameDownOnWithLocalAndPreviousLocations)
{
    // The view starts at {100, 100}, so the finger landing at {110, 120} is at {10, 20} in its
    // coordinates.
    auto target = std::make_shared<TouchRecorder>(Rect{100, 100, 50, 50});
    window().addSubview(target);
    driver.drag({110, 120}, {300, 400}, 0.2, 2);
    // One began, two moves for the two steps of the drag, and one ended.
    ASSERT_EQ(target->calls.size(), 4u);
    EXPECT_EQ(target->calls[0].phase, TouchPhase::Began);
    EXPECT_EQ(target->calls[0].location, (Point{10, 20}));
    EXPECT_EQ(target->calls[1].phase, TouchPhase::Moved);
    EXPECT_EQ(target->calls[1].previous, (Point{10, 20}));
    EXPECT_EQ(target->calls[2].location, (Point{200, 300})); // far outside, still this view's
    EXPECT_EQ(target->calls[3].phase, TouchPhase::Ended);
    EXPECT_EQ(window().activeTouchCount(), 0u);
}

TEST_F(WindowTouches, TwoFingersArriveTogetherOnlyInAMultipleTouchView)
{
    // The two views split the screen at y 240: the drag at y 300 lands in the multiple-touch view
    // and the one at y 100 in the single-touch view.
    auto single = std::make_shared<TouchRecorder>(Rect{0, 0, 320, 240});
    auto multi = std::make_shared<TouchRecorder>(Rect{0, 240, 320, 240});
    multi->setMultipleTouchEnabled(true);
    window().addSubview(single);
    window().addSubview(multi);

    driver.twoFingerDrag({100, 300}, {200, 300}, {50, 300}, {250, 300}, 0.1, 1);
    // Began, one move and ended; both fingers come in the same batch, so each phase is one call
    // with two touches.
    ASSERT_EQ(multi->calls.size(), 3u);
    for (auto& call : multi->calls) {
        EXPECT_EQ(call.touches, 2u);
        EXPECT_EQ(call.allTouches, 2u);
    }

    driver.twoFingerDrag({100, 100}, {200, 100}, {50, 100}, {250, 100}, 0.1, 1);
    ASSERT_EQ(single->calls.size(), 3u);
    for (auto& call : single->calls)
        EXPECT_EQ(call.touches, 1u); // the second finger is not this view's
}

TEST_F(WindowTouches, UnhandledTouchesGoUpTheResponderChain)
{
    // The child is a plain view that handles no touches. The recorded location is {20, 20} in the
    // parent; in the child it would be {10, 10}.
    auto parent = std::make_shared<TouchRecorder>(Rect{0, 0, 320, 480});
    auto child = std::make_shared<View>(Rect{10, 10, 50, 50});
    parent->addSubview(child);
    window().addSubview(parent);
    driver.tap({20, 20});
    ASSERT_EQ(parent->calls.size(), 2u);
    EXPECT_EQ(parent->calls[0].location, (Point{20, 20}));
}

TEST_F(WindowTouches, CancellingEndsEveryFinger)
{
    auto target = std::make_shared<TouchRecorder>(Rect{0, 0, 320, 480});
    window().addSubview(target);
    driver.sendTouches({{0, TouchPhase::Began, {10, 10}}});
    window().cancelAllTouches();
    // The began and the cancel. The cancelled finger has left the window's list by now, so nothing
    // more can reach the view from it.
    ASSERT_EQ(target->calls.size(), 2u);
    EXPECT_EQ(target->calls[1].phase, TouchPhase::Cancelled);
    // A finger that never came down cannot move or end.
    driver.sendTouches({{3, TouchPhase::Moved, {5, 5}}, {3, TouchPhase::Ended, {5, 5}}});
    EXPECT_EQ(target->calls.size(), 2u);
}

TEST_F(WindowTouches, ScreenshotsDoNotDependOnTheWindowScale)
{
    addView({10, 10, 100, 100}, {1, 0, 0, 1});
    auto atOne = driver.screenshot();
    window().setScale(2);
    // setScale discards the surface, so a composite is needed before its width can be read: 320
    // points at scale 2 give 640 pixels.
    window().composite();
    EXPECT_EQ(cairo_image_surface_get_width(window().surface()), 640);
    auto atTwo = driver.screenshot();
    EXPECT_EQ(atTwo->pixelWidth(), 320);
    // The two pictures take different paths, a copy of the surface at scale 1 and a separate
    // drawing at scale 2, and must agree inside the coloured square.
    EXPECT_EQ(test::pixelAt(*atOne, 50, 50), test::pixelAt(*atTwo, 50, 50));
}

// A window that goes while a text view in it is editing: the text view
// stops editing while the window is still whole, and is left without one.
TEST(WindowLifetime, AnEditingTextViewStopsEditingWhenItsWindowGoes)
{
    VirtualClockScope time;
    struct Ended : TextViewDelegate {
        int ends = 0;
        void textViewDidEndEditing(TextView&) override { ++ends; }
    } ended;
    auto text = std::make_shared<TextView>(Rect{10, 10, 200, 40});
    text->setDelegate(&ended);
    {
        // This is the window's only lasting owner, as the queued update holds a weak pointer, so
        // the window is destroyed at the end of this scope while the text view lives on outside
        // it.
        auto window = std::make_shared<Window>();
        window->makeKeyAndVisible();
        window->addSubview(text);
        ASSERT_TRUE(text->becomeFirstResponder());
    }
    // Exactly one end: the window's destructor detaches the view, which resigns then, and nothing
    // reports it a second time.
    EXPECT_EQ(ended.ends, 1);
    EXPECT_FALSE(text->isFirstResponder());
    EXPECT_EQ(text->window(), nullptr);
    text->setDelegate(nullptr);
}

} // namespace
} // namespace os
