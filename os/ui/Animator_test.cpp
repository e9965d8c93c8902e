/*
 * Drives view animations on virtual time and compares the model values, which change at once, with
 * the presentation values that follow them. A test opens a block with begin and commit or with
 * View::animate, changes properties inside it, then moves the clock through the driver and reads
 * both sides. The did-stop callbacks hold the test's locals by reference, so they have to fire
 * while the test body is still running. The easing curve is checked by itself, without views or a
 * clock.
 */
#include "os/ui/Animator.h"

#include "os/ui/View.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>

namespace os {
namespace {

using AnimationTest = test::UiTest;

TEST_F(AnimationTest, AMoveOutEndsAtItsPlaceAndThenCallsItsStepOnce)
{
    auto screen = addView({0, 0, 320, 480}, {0.5, 0.5, 0.5, 1});
    int stops = 0;
    double xAtStop = 0;
    View::beginAnimations();
    View::setAnimationDuration(0.3);
    View::setAnimationDidStop([&] {
        // Sampling the position inside the callback fixes the order at the end of a block: the
        // view must already show its target, -320, when the callback runs.
        ++stops;
        xAtStop = screen->presentationFrame().x();
    });
    screen->setFrame({-320, 0, 320, 480});
    View::commitAnimations();

    // The model moves at once; the screen follows over the duration.
    EXPECT_EQ(screen->frame().x(), -320);
    EXPECT_EQ(screen->presentationFrame().x(), 0);
    driver.advance(0.15);
    double halfway = screen->presentationFrame().x();
    // Half the time gives half the way on a symmetric curve, about -160 of -320. The wide bounds
    // leave the exact shape of the curve open.
    EXPECT_LT(halfway, -100);
    EXPECT_GT(halfway, -220);
    EXPECT_EQ(stops, 0);
    driver.advance(0.15);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(xAtStop, -320);
    EXPECT_EQ(screen->presentationFrame().x(), -320);
    // Runs well past the end to show that a finished block does not call back a second time.
    driver.advance(1.0);
    EXPECT_EQ(stops, 1);
}

TEST_F(AnimationTest, ANewAnimationMidFlightStartsWhereTheViewIs)
{
    auto view = addView({0, 0, 100, 100}, {1, 0, 0, 1});
    int firstStops = 0, secondStops = 0;
    View::animate(
        1.0,
        [&] {
            view->setFrame({200, 0, 100, 100});
        },
        [&] { ++firstStops; });
    driver.advance(0.5);
    double midway = view->presentationFrame().x();
    EXPECT_NEAR(midway, 100, 1); // ease-in-out is at its middle at half time

    View::animate(
        1.0,
        [&] {
            view->setFrame({0, 300, 100, 100});
        },
        [&] { ++secondStops; });
    // The new animation starts from the shown place, not from its old target.
    EXPECT_NEAR(view->presentationFrame().x(), midway, 1e-9);
    // One frame into a slow start the view has hardly moved, so a jump to the old target at 200 or
    // to the new one at 0 would show here.
    driver.advance(Window::RefreshInterval);
    EXPECT_NEAR(view->presentationFrame().x(), midway, 1);
    EXPECT_EQ(firstStops, 1); // the taken-over block has stopped
    driver.advance(1.0);
    EXPECT_EQ(view->presentationFrame(), (Rect{0, 300, 100, 100}));
    EXPECT_EQ(secondStops, 1);
    // By now the first block's own end time has passed as well, so a replaced animation that still
    // ran to its end would have raised this to 2.
    EXPECT_EQ(firstStops, 1);
}

TEST_F(AnimationTest, AlphaCentreAndTransformAnimateAndAChangeWithoutAnimationEndsOne)
{
    auto view = addView({0, 0, 100, 100}, {1, 0, 0, 1});
    View::animate(0.4, [&] {
        view->setAlpha(0);
        view->setCenter({200, 200});
        view->setTransform(AffineTransform::rotation(std::numbers::pi / 2));
    });
    driver.advance(0.2);
    EXPECT_NEAR(view->presentationAlpha(), 0.5, 0.01);
    Rect shown = view->presentationFrame();
    // The centre goes from 50 to 200, so halfway it is at 125. It is worked out from the frame's
    // middle because the turning view's frame grows around its centre.
    EXPECT_NEAR(shown.x() + shown.width() / 2, 125, 1);
    // Halfway through a quarter turn is an eighth turn (not a squashed matrix).
    EXPECT_NEAR(view->presentationFrame().width(), 100 * std::sqrt(2.0), 1);

    view->setAlpha(1); // outside a block: at once
    EXPECT_EQ(view->presentationAlpha(), 1);
    driver.advance(0.3);
    // The block's 0.4 seconds are over; the cancelled fade must not write its target of 0 on top
    // of the new value.
    EXPECT_EQ(view->presentationAlpha(), 1);
    // Only the alpha animation was ended. Centre and transform ran on to 200 and a quarter turn,
    // which leaves the square 100 wide with its left edge at 150.
    EXPECT_EQ(view->presentationFrame().x(), 150);
}

TEST_F(AnimationTest, ABlockThatAnimatesNothingStillCallsItsStep)
{
    int stops = 0;
    // With no property change there is no animation whose end could set off the callback, yet code
    // that chains steps relies on getting it.
    View::animate(
        0.3, [] {}, [&] { ++stops; });
    EXPECT_EQ(stops, 0); // never from inside the commit
    driver.settle();
    EXPECT_EQ(stops, 1);
}

TEST_F(AnimationTest, AStepCanStartTheNextAnimation)
{
    auto view = addView({0, 0, 10, 10}, {1, 0, 0, 1});
    std::vector<double> stops;
    View::animate(
        0.3,
        [&] {
            view->setFrame({100, 0, 10, 10});
        },
        [&] {
            stops.push_back(now().timeIntervalSince(VirtualClock::DefaultStart));
            View::animate(
                0.3,
                [&] {
                    view->setFrame({100, 100, 10, 10});
                },
                [&] { stops.push_back(now().timeIntervalSince(VirtualClock::DefaultStart)); });
        });
    // A single advance spans both steps. The recorded times show that each callback runs at its
    // own moment of virtual time: a clock that jumped straight to the end would record 0.7 for the
    // first.
    driver.advance(0.7);
    // Stops the test here if a step is missing, before the elements are read by index.
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_NEAR(stops[0], 0.3, 1e-6);
    EXPECT_NEAR(stops[1], 0.6, 1e-6);
    EXPECT_EQ(view->presentationFrame(), (Rect{100, 100, 10, 10}));
}

TEST_F(AnimationTest, ViewsBuiltOnAnotherThreadDuringABlockAreNotAnimated)
{
    auto view = addView({0, 0, 10, 10}, {1, 0, 0, 1});
    std::shared_ptr<View> row;
    int stops = 0;
    View::beginAnimations();
    View::setAnimationDuration(0.3);
    View::setAnimationDidStop([&] { ++stops; });
    view->setFrame({100, 0, 10, 10});
    // A row made ahead of time on a worker while the main thread's block is
    // open: its changes are its own, not the block's.
    std::thread([&] {
        row = std::make_shared<View>(Rect{0, 0, 57, 48});
        auto thumb = std::make_shared<View>(Rect{7, 0, 48, 48});
        row->addSubview(thumb);
        row->setFrame({5, 5, 57, 48});
        row->setAlpha(0.5);
        // Joining before the commit keeps the block open for all of the worker's changes, and
        // makes it safe to read row afterwards.
        thumb->setCenter({30, 24});
    }).join();
    View::commitAnimations();
    EXPECT_EQ(row->presentationFrame(), (Rect{5, 5, 57, 48}));
    EXPECT_EQ(row->presentationAlpha(), 0.5);
    // A centre of (30, 24) with a size of 48 x 48 puts the origin at (6, 0).
    EXPECT_EQ(row->subviews().front()->presentationFrame(), (Rect{6, 0, 48, 48}));
    EXPECT_FALSE(Animator::shared().isAnimating(*row));
    EXPECT_TRUE(Animator::shared().isAnimating(*view));

    // On the main thread the row is an ordinary view again.
    view->addSubview(row);
    View::animate(0.3, [&] { row->setFrame({0, 0, 57, 48}); });
    EXPECT_EQ(row->presentationFrame(), (Rect{5, 5, 57, 48}));
    driver.advance(0.3);
    // Both blocks began at the same virtual time, so this advance ends the first one along with
    // the row's move.
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(row->presentationFrame(), (Rect{0, 0, 57, 48}));
}

TEST(Animator, EaseInOutIsSymmetricAndMonotonic)
{
    EXPECT_EQ(Animator::ease(0), 0);
    EXPECT_EQ(Animator::ease(1), 1);
    EXPECT_NEAR(Animator::ease(0.5), 0.5, 1e-6);
    double previous = 0;
    for (int i = 1; i <= 100; ++i) {
        double t = i / 100.0;
        EXPECT_GE(Animator::ease(t), previous);
        // The second half mirrors the first: what the curve lacks at 0.25 it has gained at 0.75.
        EXPECT_NEAR(Animator::ease(t) + Animator::ease(1 - t), 1, 1e-6);
        previous = Animator::ease(t);
    }
    // A straight line would pass every check above; this one rules it out, and by symmetry the
    // curve also slows down towards the end.
    EXPECT_LT(Animator::ease(0.1), 0.1); // slow in
}

} // namespace
} // namespace os
