#pragma once

#include "os/core/FileDescriptorSource.h"
#include "os/core/Timer.h"
#include "os/graphics/Geometry.h"

#include <cstdint>
#include <map>
#include <memory>

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace os {

class Application;

// Shows the application's window on a display through SDL2 and turns the
// display's input into touches and text:
// - the mouse is one finger; with Ctrl held when the button goes down it is
//   two fingers, the second mirrored through the screen's centre (drag
//   outwards to zoom, around to turn); with Ctrl and Shift the second finger
//   keeps 60 points to the right of the first (two-finger move);
// - touch-screen fingers are fingers;
// - typed text, Return, Backspace and Ctrl+C (copy) go to the first
//   responder;
// - focus changes the application's activity, minimising and restoring
//   send it to the background and back, closing the window ends the
//   application;
// - the display stays awake only while the application's idle timer is
//   disabled.
// Frames are drawn when something changed, never more often than the
// display refreshes; an idle screen costs nothing (the X connection wakes
// the run loop for input).
class DisplayHost {
public:
    // Null, leaving the application headless, when SDL finds no display (no
    // X server, or SDL_VIDEODRIVER=offscreen or dummy).
    static std::unique_ptr<DisplayHost> open(Application& application, int scale);
    ~DisplayHost();
    DisplayHost(const DisplayHost&) = delete;
    DisplayHost& operator=(const DisplayHost&) = delete;

    // Handles every pending display event.
    void pumpEvents();
    uint32_t windowId() const;
    // The X11 window showing the screen (for tools that talk to the X
    // server), 0 on other display systems.
    unsigned long nativeWindow() const;

private:
    DisplayHost(Application& application, SDL_Window* window, int scale);
    void present(Rect pixels);
    void handle(const SDL_Event& event);
    void mouse(int phase, int x, int y, bool ctrl, bool shift);

    Application& m_application;
    SDL_Window* m_window;
    int m_scale;
    SDL_Surface* m_source = nullptr;
    std::shared_ptr<FileDescriptorSource> m_connection;
    std::shared_ptr<Timer> m_pollTimer;
    // The keyboard's modifiers as of the last event handled (SDL's own state
    // is already at the end of the queue when events are read in a batch).
    unsigned m_modifiers = 0;
    bool m_mouseDown = false;
    int m_mouseFingers = 0;
    bool m_mirrored = false;
    std::map<int64_t, int> m_touchFingers;
    int m_nextTouchFinger = 100;
};

} // namespace os
