#pragma once

#include "os/core/Date.h"
#include "os/ui/Touch.h"
#include "os/ui/View.h"

#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace os {

class StatusBar;
class ViewController;

// The screen size every layout is made for, in points.
constexpr Size kScreenSize{320, 480};
inline Rect screenBounds()
{
    return {0, 0, kScreenSize.width, kScreenSize.height};
}

// The root of the view tree and the screen it is shown on. The window turns
// fingers into touch events for its views, keeps the pixels of the screen
// (320 x 480 points at `scale` pixels per point) and redraws only the parts
// that changed since the last frame. A display host shows those pixels in a
// real window; without one (tests, scripts, servers) they are drawn on
// demand for screenshots.
//
// Above the application's views the window keeps its own layers: the
// on-screen keyboard, the status bar, and alerts and action sheets.
class Window : public View {
public:
    explicit Window(Rect frame = screenBounds());
    ~Window() override;

    void makeKeyAndVisible();
    bool isKeyWindow() const;
    ViewController* rootViewController() const { return m_rootViewController.get(); }
    // Shows the controller's view as the window's content.
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // Input: one event with every finger that changed, in window points.
    // Finger ids are the caller's own (a mouse is finger 0).
    struct TouchInput {
        int finger;
        TouchPhase phase;
        Point location;
    };
    void sendTouches(std::span<const TouchInput> inputs);
    // Ends every finger on the screen with a cancel.
    void cancelAllTouches();
    size_t activeTouchCount() const { return m_touches.size(); }

    // The screen.
    double scale() const { return m_scale; }
    void setScale(double scale);
    // Marks a part of the screen (window points) for redrawing.
    void invalidate(Rect rect);
    // Marks the whole screen for redrawing (the display lost its pixels).
    void invalidateAll();
    bool needsComposite() const { return m_fullyDirty || !m_dirty.isEmpty(); }
    // Lays out and redraws the changed part of the screen. Returns the
    // rectangle redrawn in pixels (empty when nothing changed).
    Rect composite();
    // The screen's pixels (cairo ARGB32, 320 x 480 points at the scale);
    // null before the first composite.
    cairo_surface_t* surface() const { return m_surface; }
    // A picture of the screen at one pixel per point, as it is now.
    std::shared_ptr<Image> screenshot();

    // Runs layout and, with a display host, shows the screen, soon after the
    // current run-loop task; several requests make one frame. Frames are
    // spaced at least a display refresh apart.
    void scheduleUpdate();
    void updateNow();
    // The display host's hook, called with the pixels redrawn by a frame.
    void setPresenter(std::function<void(Rect)> presenter);

    StatusBar& statusBar() const { return *m_statusBar; }
    // The window's own layers, above the application's views, bottom first.
    enum class Layer { Keyboard, StatusBar, Alert };
    void addOverlay(std::shared_ptr<View> view, Layer layer);

    static constexpr double RefreshInterval = 1.0 / 60.0;

protected:
    void didAddSubview(View* subview) override;

private:
    struct ActiveTouch {
        int finger;
        std::shared_ptr<Touch> touch;
        std::weak_ptr<View> receiver;
        bool delivered;
    };

    void beginTouch(const TouchInput& input, double timestamp);
    void deliver(TouchPhase phase, const std::vector<ActiveTouch>& touches, const Event& event);
    Event makeEvent(double timestamp) const;
    void raiseOverlays();

    std::shared_ptr<ViewController> m_rootViewController;
    std::shared_ptr<StatusBar> m_statusBar;
    std::vector<std::pair<std::weak_ptr<View>, Layer>> m_overlays;
    std::vector<ActiveTouch> m_touches;

    double m_scale = 1;
    cairo_surface_t* m_surface = nullptr;
    Rect m_dirty;
    bool m_fullyDirty = true;
    bool m_updateScheduled = false;
    std::function<void(Rect)> m_presenter;
    Date m_lastFrame;
};

} // namespace os
