/*
 * Gives a screen its sideways slides by animating its own view's frame, with a step to follow at
 * the end. The step is wrapped so that it holds the screen weakly until it runs. Leaving is a
 * one-way switch: beginLeaving sets it and nothing here clears it.
 */
#include "app/kit/SlidingScreen.h"

#include "app/state/shared_state.h"

#include "os/ui/View.h"

#include <memory>

namespace app {

void SlidingScreen::animateWithStopSelector(double duration, const std::function<void()>& changes)
{
    os::View::beginAnimations();
    os::View::setAnimationDuration(duration);
    os::View::setAnimationDidStop(whileAlive(m_animationStopSelector));
    changes();
    os::View::commitAnimations();
}

std::function<void()> SlidingScreen::whileAlive(std::function<void()> step)
{
    if (!step)
        return nullptr;
    return [screen = weak_from_this(), step = std::move(step)] {
        // The step may end the screen's life: keep it alive until it returns.
        if (auto alive = screen.lock())
            step();
    };
}

bool SlidingScreen::beginLeaving()
{
    if (m_leaving)
        return false;
    m_leaving = true;
    view()->setUserInteractionEnabled(false);
    return true;
}

void SlidingScreen::slideOutLeft(std::function<void()> next)
{
    m_animationStopSelector = std::move(next);
    moveOutL();
}

void SlidingScreen::slideOutRight(std::function<void()> next)
{
    m_animationStopSelector = std::move(next);
    moveOutR();
}

void SlidingScreen::placeAt(double x)
{
    view()->setFrame({x, 0, 320, screenHeight});
}

void SlidingScreen::slideTo(double x)
{
    // The lambda is called before animateWithStopSelector returns, so its plain `this` isn't kept
    // for the animation's end; only the wrapped step is.
    animateWithStopSelector(SlideDuration, [this, x] { placeAt(x); });
}

}
