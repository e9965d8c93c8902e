#pragma once

#include "os/ui/ViewController.h"

#include <functional>

namespace app {

// A screen of the application that arrives and leaves by sliding sideways:
// the set* functions put its view in place (x = 0), out to the left
// (x = -320) or out to the right (x = 320) at once, the move* functions
// slide it there over 0.3 s. When a slide ends, the step stored in
// m_animationStopSelector at its start runs (none when empty); a step never
// runs once the screen is gone. Make screens with std::make_shared.
class SlidingScreen : public os::ViewController {
public:
    static constexpr double SlideDuration = 0.3;

    void setIn() { placeAt(0); }
    void setOutL() { placeAt(-320); }
    void setOutR() { placeAt(320); }
    void moveIn() { slideTo(0); }
    void moveOutL() { slideTo(-320); }
    void moveOutR() { slideTo(320); }

    // Whether one of the screen's ways out was taken (it is sliding out or
    // gone): such a screen is not shown again.
    bool isLeaving() const { return m_leaving; }

protected:
    // A screen's ways out (a choice, back) count once: true for the first,
    // false after it; the screen takes no touches once it is leaving.
    bool beginLeaving();
    // Slides out with `next` as the step at the end.
    void slideOutLeft(std::function<void()> next);
    void slideOutRight(std::function<void()> next);

    // Runs `changes` in an animation block of `duration` seconds whose end
    // runs the stop selector as it is now.
    void animateWithStopSelector(double duration, const std::function<void()>& changes);
    // `step` made to run only while the screen lives (keeping it alive
    // while it runs), for the end of an animation; null for none.
    std::function<void()> whileAlive(std::function<void()> step);

    std::function<void()> m_animationStopSelector;

private:
    void placeAt(double x);
    bool m_leaving = false;
    void slideTo(double x);
};

}
