/*
 * Moves a screen's view sideways by setting its frame, either at once or inside an animation
 * block. The slideOut functions store their step before they start the move, because the block
 * takes its copy of the step when it is set up. A step stored later belongs to the next animation.
 */
#include "app/kit/ScreenSlide.h"

#include "app/state/shared_state.h"

#include "os/ui/View.h"
#include "os/ui/ViewController.h"

#include <memory>

namespace app {

void ScreenSlide::animateWithStopSelector(double duration, const std::function<void()>& changes)
{
    os::View::beginAnimations();
    os::View::setAnimationDuration(duration);
    os::View::setAnimationDidStop(whileAlive(animationStopSelector));
    changes();
    os::View::commitAnimations();
}

std::function<void()> ScreenSlide::whileAlive(std::function<void()> step) const
{
    if (!step)
        return nullptr;
    // Captures a weak reference instead of `this`, so a pending animation doesn't keep the screen
    // alive. For a screen no shared_ptr owns, lock() gives null and the step is dropped.
    return [screen = m_screen.weak_from_this(), step = std::move(step)] {
        // The step may end the screen's life: keep it alive until it returns.
        if (auto alive = screen.lock())
            step();
    };
}

bool ScreenSlide::beginLeaving()
{
    if (m_leaving)
        return false;
    m_leaving = true;
    m_screen.view()->setUserInteractionEnabled(false);
    return true;
}

void ScreenSlide::slideOutLeft(std::function<void()> next)
{
    animationStopSelector = std::move(next);
    moveOutL();
}

void ScreenSlide::slideOutRight(std::function<void()> next)
{
    animationStopSelector = std::move(next);
    moveOutR();
}

void ScreenSlide::placeAt(double x)
{
    m_screen.view()->setFrame({x, 0, 320, screenHeight});
}

void ScreenSlide::slideTo(double x)
{
    animateWithStopSelector(Duration, [this, x] { placeAt(x); });
}

}
