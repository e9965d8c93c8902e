#include "app/kit/SlidingScreen.h"

#include "os/ui/ui_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class Screen : public app::SlidingScreen {
public:
    using app::SlidingScreen::m_animationStopSelector;
};

class SlidingScreenTest : public os::test::UiTest {
protected:
    SlidingScreenTest() { window().addSubview(screen->view()); }

    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
};

// A slide ends where it was sent and then runs the step stored at its
// start; a screen gone before the end hears nothing.
TEST_F(SlidingScreenTest, TheStepAtTheEndOfASlideRunsOnlyWhileTheScreenLives)
{
    int ends = 0;
    screen->setOutL();
    EXPECT_EQ(screen->view()->frame().x(), -320);
    screen->m_animationStopSelector = [&ends] { ++ends; };
    screen->moveOutR();
    screen->m_animationStopSelector = nullptr;
    driver.advance(app::SlidingScreen::SlideDuration + 0.05);
    EXPECT_EQ(screen->view()->frame().x(), 320);
    EXPECT_EQ(ends, 1);

    screen->m_animationStopSelector = [&ends] { ++ends; };
    screen->moveIn();
    screen->view()->removeFromSuperview();
    screen.reset();
    driver.advance(app::SlidingScreen::SlideDuration + 0.05);
    EXPECT_EQ(ends, 1);
}

} // namespace
