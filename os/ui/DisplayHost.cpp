/*
 * Connects an SDL window to the application's main run loop. Input arrives when the X connection
 * or a polling timer calls pumpEvents, which empties SDL's queue through handle; that turns events
 * into touches, text and changes of application state. Output goes the other way: the
 * application's window calls present with a changed rectangle, which is copied to the SDL window
 * before events are pumped again. The presenter and the run-loop callbacks hold a plain pointer to
 * the host, so the destructor detaches them before it releases the SDL window.
 */
#include "os/ui/DisplayHost.h"

#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/ui/Application.h"
#include "os/ui/Window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

namespace os {

namespace {

// Left unscoped so that its values convert to the int that mouse() takes; the header then need not
// know this type.
enum MousePhase { Down, Move, Up };

bool isHeadlessDriver(const char* name)
{
    return !name || std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0;
}

} // namespace

// The hints come before SDL starts video because some are read only then. Each failure after a
// successful start shuts the video subsystem down again, which balances SDL's count of its users.
std::unique_ptr<DisplayHost> DisplayHost::open(Application& application, int scale)
{
    // Without these two, SDL also reports a touch as a mouse event and a mouse press as a touch,
    // so one press could reach the window twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The window's pixels go through SDL's plain window surface: an
    // accelerated one would make a GLX context current on the main thread,
    // where the GL views keep their own EGL contexts current.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // SIGINT and SIGTERM are the application's (they would otherwise wait
    // in SDL's queue until the next display event).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        logWarning("no display (%s): running headless", SDL_GetError());
        return nullptr;
    }
    // SDL starts successfully with its offscreen and dummy drivers, so success alone does not mean
    // there is a display.
    if (isHeadlessDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // Only 1 and 2 are used: 0 or a negative scale becomes 1, and 5 becomes 2.
    scale = scale >= 2 ? 2 : 1;
    SDL_Window* window = SDL_CreateWindow("Vesperine", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
        static_cast<int>(kScreenSize.width) * scale, static_cast<int>(kScreenSize.height) * scale, SDL_WINDOW_SHOWN);
    if (!window) {
        logWarning("cannot open a window (%s): running headless", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // Keys (and so the modifiers of a two-finger drag) go to the window even
    // on a display without a window manager to give it focus.
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    // SDL keeps the display awake by default; the application decides.
    application.applyIdleTimer();
    return std::unique_ptr<DisplayHost>(new DisplayHost(application, window, scale));
}

DisplayHost::DisplayHost(Application& application, SDL_Window* window, int scale)
    : m_application(application)
    , m_window(window)
    , m_scale(scale)
{
    // Picks up keys already held when the window opens; from here on key events keep this current.
    m_modifiers = SDL_GetModState();
    application.window().setScale(scale);
    application.window().setPresenter([this](Rect pixels) { present(pixels); });

    // Input wakes the run loop through the X connection; other video
    // drivers are polled once a frame.
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of the structure the caller was built with, so
    // it must be filled in before the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        m_connection = FileDescriptorSource::create(
            XConnectionNumber(info.info.x11.display), POLLIN, [this](short) { pumpEvents(); });
        // In the common modes, so that input still arrives while the loop runs in one of those
        // instead of the default mode.
        RunLoop::main()->addSource(m_connection, {std::string(RunLoop::CommonModes)});
    } else {
        m_pollTimer = Timer::create(Window::RefreshInterval, true, [this](Timer&) { pumpEvents(); });
        RunLoop::main()->addTimer(m_pollTimer, {std::string(RunLoop::CommonModes)});
    }
    // Opening the window may already have moved events from the connection into SDL's own queue,
    // where the descriptor would not signal them.
    pumpEvents();
}

DisplayHost::~DisplayHost()
{
    // Goes first, so that no later frame is presented to a host being destroyed.
    m_application.window().setPresenter(nullptr);
    if (m_connection)
        RunLoop::main()->removeSource(m_connection);
    if (m_pollTimer)
        m_pollTimer->invalidate();
    // Frees only SDL's wrapper; the pixels belong to the cairo surface.
    if (m_source)
        SDL_FreeSurface(m_source);
    SDL_DestroyWindow(m_window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t DisplayHost::windowId() const
{
    return SDL_GetWindowID(m_window);
}

unsigned long DisplayHost::nativeWindow() const
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(m_window, &info) && info.subsystem == SDL_SYSWM_X11)
        return info.info.x11.window;
    return 0;
}

// The rectangle is in pixels of the screen surface, already scaled, so it is used unchanged for
// both source and target.
void DisplayHost::present(Rect pixels)
{
    cairo_surface_t* screen = m_application.window().surface();
    if (!screen)
        return;
    uint8_t* data = cairo_image_surface_get_data(screen);
    int width = cairo_image_surface_get_width(screen);
    int height = cairo_image_surface_get_height(screen);
    // The wrapper points straight at cairo's memory and copies nothing, so it is kept between
    // frames and rebuilt when the pixels move or change size.
    if (!m_source || m_source->pixels != data || m_source->w != width || m_source->h != height) {
        if (m_source)
            SDL_FreeSurface(m_source);
        // SDL's ARGB8888 and cairo's 32-bit formats both store a pixel as one native-endian word,
        // so no conversion is needed. The stride is passed because rows may be padded.
        m_source = SDL_CreateRGBSurfaceWithFormatFrom(
            data, width, height, 32, cairo_image_surface_get_stride(screen), SDL_PIXELFORMAT_ARGB8888);
        if (!m_source)
            return;
        // SDL blends surfaces that have an alpha channel by default; the finished frame must
        // replace what is there.
        SDL_SetSurfaceBlendMode(m_source, SDL_BLENDMODE_NONE);
    }
    // Asked for on each frame because SDL discards the old surface when the window's size changes.
    SDL_Surface* target = SDL_GetWindowSurface(m_window);
    if (!target)
        return;
    SDL_Rect rect{static_cast<int>(pixels.x()), static_cast<int>(pixels.y()), static_cast<int>(pixels.width()),
        static_cast<int>(pixels.height())};
    // The blit writes the clipped area back into its destination rectangle; the copy keeps the
    // original for the update call.
    SDL_Rect destination = rect;
    SDL_BlitSurface(m_source, &rect, target, &destination);
    SDL_UpdateWindowSurfaceRects(m_window, &rect, 1);
    // Presenting talks to the display, which may have queued input meanwhile.
    pumpEvents();
}

void DisplayHost::pumpEvents()
{
    SDL_Event event;
    // An event leaves the queue before it is handled, so a nested call, as from present, goes on
    // with the next one and repeats nothing.
    while (SDL_PollEvent(&event))
        handle(event);
}

// Converts window pixels to points and sends one or two fingers. At scale 2, a press at (200, 300)
// with Ctrl and Shift puts the first finger at (100, 150) and the second at (160, 150).
void DisplayHost::mouse(int phase, int x, int y, bool ctrl, bool shift)
{
    Point first{double(x) / m_scale, double(y) / m_scale};
    if (phase == Down) {
        m_mouseDown = true;
        // The finger count and the mirroring are fixed at the press, so letting go of Ctrl or
        // Shift during a drag does not change the gesture.
        m_mouseFingers = ctrl ? 2 : 1;
        m_mirrored = !shift;
    } else if (!m_mouseDown) {
        // Motion with no button held, or a release whose press was not seen, makes no touch.
        return;
    }
    Point second =
        m_mirrored ? Point{kScreenSize.width - first.x, kScreenSize.height - first.y} : Point{first.x + 60, first.y};
    TouchPhase touchPhase = phase == Down ? TouchPhase::Began : phase == Move ? TouchPhase::Moved : TouchPhase::Ended;
    Window::TouchInput inputs[2] = {{0, touchPhase, first}, {1, touchPhase, second}};
    // The count is copied and the button state cleared before sending, so input handled while the
    // touches are delivered finds the press already over.
    int fingers = m_mouseFingers;
    if (phase == Up)
        m_mouseDown = false;
    m_application.window().sendTouches(std::span(inputs, static_cast<size_t>(fingers)));
}

void DisplayHost::handle(const SDL_Event& event)
{
    Window& window = m_application.window();
    switch (event.type) {
    case SDL_QUIT:
        m_application.terminate();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT || event.button.which == SDL_TOUCH_MOUSEID)
            break;
        mouse(event.type == SDL_MOUSEBUTTONDOWN ? Down : Up, event.button.x, event.button.y, m_modifiers & KMOD_CTRL,
            m_modifiers & KMOD_SHIFT);
        break;
    case SDL_MOUSEMOTION:
        // The modifiers are passed as false because they matter only at the press.
        if (event.motion.which != SDL_TOUCH_MOUSEID)
            mouse(Move, event.motion.x, event.motion.y, false, false);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Gives each SDL finger a small number of its own, from 100 up, clear of the mouse's 0 and
        // 1. Numbers are not reused: after 100 and 101, a finger put down again becomes 102.
        auto [it, added] = m_touchFingers.try_emplace(event.tfinger.fingerId, m_nextTouchFinger);
        if (added)
            ++m_nextTouchFinger;
        TouchPhase phase = event.type == SDL_FINGERDOWN ? TouchPhase::Began
            : event.type == SDL_FINGERUP                ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
        // SDL gives finger positions as fractions of the window, so they are multiplied by the
        // size in points and the scale plays no part: 0.5 is the middle at either scale.
        Window::TouchInput input{
            it->second, phase, {event.tfinger.x * kScreenSize.width, event.tfinger.y * kScreenSize.height}};
        // Forgotten only after its number has been copied into the input, since erasing
        // invalidates the iterator.
        if (phase == TouchPhase::Ended)
            m_touchFingers.erase(it);
        window.sendTouches(std::span(&input, 1));
        break;
    }
    case SDL_TEXTINPUT:
        if (Responder* responder = Responder::firstResponder())
            responder->insertText(event.text.text);
        break;
    case SDL_KEYUP:
        m_modifiers = event.key.keysym.mod;
        break;
    case SDL_KEYDOWN:
        m_modifiers = event.key.keysym.mod;
        if (Responder* responder = Responder::firstResponder()) {
            // Return, Backspace and Ctrl+C do not arrive as text input events, so they are picked
            // out here by key; other keys only update the modifiers.
            SDL_Keycode key = event.key.keysym.sym;
            if (key == SDLK_RETURN || key == SDLK_KP_ENTER)
                responder->insertReturn();
            else if (key == SDLK_BACKSPACE)
                responder->deleteBackward();
            else if (key == SDLK_c && (m_modifiers & KMOD_CTRL))
                responder->copy();
        }
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            m_application.setActive(true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            // Leaves the background before becoming active, so the application is not made active
            // while still marked as in the background.
            m_application.setInBackground(false);
            m_application.setActive(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            m_application.setActive(false);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            m_application.setInBackground(true);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The window's contents may be lost or its surface replaced, so the whole screen is
            // marked for repainting, not just what the application changed.
            window.invalidateAll();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

} // namespace os
