#include "app/kit/ScreenSlide.h"

#include "os/ui/ViewController.h"
#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class Screen : public os::ViewController {
public:
    app::ScreenSlide slide{*this};
};

class ScreenSlideTest : public os::test::UiTest {
protected:
    ScreenSlideTest() { window().addSubview(screen->view()); }

    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
};

// A slide ends where it was sent and then runs the step stored at its
// start; a screen gone before the end hears nothing.
TEST_F(ScreenSlideTest, TheStepAtTheEndOfASlideRunsOnlyWhileTheScreenLives)
{
    int ends = 0;
    screen->slide.setOutL();
    EXPECT_EQ(screen->view()->frame().x(), -320);
    screen->slide.animationStopSelector = [&ends] { ++ends; };
    screen->slide.moveOutR();
    screen->slide.animationStopSelector = nullptr;
    driver.advance(app::ScreenSlide::Duration + 0.05);
    EXPECT_EQ(screen->view()->frame().x(), 320);
    EXPECT_EQ(ends, 1);

    screen->slide.animationStopSelector = [&ends] { ++ends; };
    screen->slide.moveIn();
    screen->view()->removeFromSuperview();
    screen.reset();
    driver.advance(app::ScreenSlide::Duration + 0.05);
    EXPECT_EQ(ends, 1);
}

} // namespace
