#pragma once

#include <functional>

namespace os {
class ViewController;
}

namespace app {

// How a screen of the application arrives and leaves by sliding sideways;
// a part every screen holds, made with the screen it moves. The set*
// functions put the screen's view in place (x = 0), out to the left
// (x = -320) or out to the right (x = 320) at once, the move* functions
// slide it there over 0.3 s. When a slide ends, the step stored in
// animationStopSelector at its start runs (none when empty); a step never
// runs once the screen is gone. The screen is made with std::make_shared.
class ScreenSlide {
public:
    static constexpr double Duration = 0.3;

    explicit ScreenSlide(os::ViewController& screen)
        : m_screen(screen)
    {
    }
    ScreenSlide(const ScreenSlide&) = delete;
    ScreenSlide& operator=(const ScreenSlide&) = delete;

    void setIn() { placeAt(0); }
    void setOutL() { placeAt(-320); }
    void setOutR() { placeAt(320); }
    void moveIn() { slideTo(0); }
    void moveOutL() { slideTo(-320); }
    void moveOutR() { slideTo(320); }

    // The step to run when the current animation ends; none when empty.
    std::function<void()> animationStopSelector;

    // Whether one of the screen's ways out was taken (it is sliding out or
    // gone): such a screen is not shown again.
    bool isLeaving() const { return m_leaving; }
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
    std::function<void()> whileAlive(std::function<void()> step) const;

private:
    void placeAt(double x);
    void slideTo(double x);

    os::ViewController& m_screen;
    bool m_leaving = false;
};

}
