#pragma once

#include "os/core/Error.h"
#include "os/graphics/Geometry.h"
#include "os/graphics/Image.h"
#include "os/ui/Window.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace os {

class Application;

// Drives the application the way a user would, for tests and scripts: taps,
// drags and two-finger gestures sent through the window, typing into the
// first responder, alert and action-sheet buttons pressed by index, time
// advanced, and screenshots. Every action leaves the run loop settled (all
// work due by then done), so the next action sees its effects.
//
// Time: on a VirtualClock, gestures take virtual time and advance() moves
// the clock; on the real clock they wait that long. Main thread only.
class Driver {
public:
    explicit Driver(Application& application);

    Window& window() const;

    // Points are window coordinates.
    void tap(Point point);
    void drag(Point from, Point to, double duration = 0.3, int steps = 10);
    // Two fingers from (from1, from2) to (to1, to2) together: pinch, turn
    // or move.
    void twoFingerDrag(Point from1, Point from2, Point to1, Point to2, double duration = 0.3, int steps = 10);
    // One event with the given fingers (for gestures of one's own).
    void sendTouches(std::initializer_list<Window::TouchInput> inputs);

    // Typed text and keys for the first responder; false when there is none.
    bool type(std::string_view text);
    bool pressReturn();
    bool pressBackspace();

    // Presses button `index` of the alert or action sheet on top, as the
    // user would; false when none is showing or the index is out of range.
    bool pressAlertButton(int index);

    // Moves time forward, running everything that falls due on the way.
    void advance(double seconds);
    // Runs the main run loop until nothing more is due now.
    void settle();
    // Runs the main run loop, the clock standing still, until no work of
    // other threads is pending (os::PendingWork) and what it handed the main
    // thread has run, including work that this started in turn. False when
    // `seconds` of real time passed first.
    bool waitForPendingWork(double seconds = 60);
    // Moves time forward a frame at a time until the control under `point`
    // takes touches (enabled, as a press would find it). False when
    // `seconds` passed first or no control lies under the point.
    bool waitForEnabledControl(Point point, double seconds);
    // Runs the main run loop, the clock standing still, until the screen
    // shows the opaque colour (red, green, blue) at `point`: a picture that
    // another process draws in its own time, as the web engine draws a page.
    // False when `seconds` of real time passed first.
    bool waitForColour(Point point, uint8_t red, uint8_t green, uint8_t blue, double seconds);

    std::shared_ptr<Image> screenshot();
    bool saveScreenshot(const std::filesystem::path& path, Error* error = nullptr);

    void setActive(bool active);
    // As minimising (true) and restoring (false) the window.
    void setInBackground(bool inBackground);
    bool openURL(const std::string& url);

private:
    void wait(double seconds);
    void beforeInput();

    Application& m_application;
};

} // namespace os
