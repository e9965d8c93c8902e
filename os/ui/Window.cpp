/*
 * Turns finger input into touch calls on views and repaints the changed part of the screen into a
 * cairo surface. sendTouches lays out the views, gives each new finger a receiver, keeps it in
 * m_touches until it ends or is cancelled, and hands the batch to deliver phase by phase. Changes
 * gather in m_dirty or m_fullyDirty; scheduleUpdate queues a single updateNow, which lays out and,
 * when a presenter is set, composites and passes on the redrawn pixel rectangle. Views registered
 * through addOverlay are put back in front by raiseOverlays.
 */
#include "os/ui/Window.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/ui/StatusBar.h"
#include "os/ui/ViewController.h"
#include "os/ui/ViewRenderer.h"
#include "os/ui/geometry_util.h"

#include <algorithm>
#include <cmath>

namespace os {

namespace {

// Does not own the window; the destructor resets it so that it never outlives the window it points
// to.
Window* s_keyWindow = nullptr;

} // namespace

Window::Window(Rect frame)
    : View(frame)
{
    m_window = this;
    setBackgroundColor(Paint::black());
    m_statusBar = std::make_shared<StatusBar>();
    addOverlay(m_statusBar, Layer::StatusBar);
}

Window::~Window()
{
    // The views leave while this is still a whole window: a first responder
    // among them resigns and asks this window to redraw as it goes.
    const std::vector<std::shared_ptr<View>> views = subviews();
    // The copied list holds a reference to each view, so a view that changes the subview list
    // while resigning cannot upset this loop.
    for (const auto& subview : views)
        subview->propagateWindow(nullptr);
    if (s_keyWindow == this)
        s_keyWindow = nullptr;
    // surface() lends this pointer out, so it is dead for callers after the window goes or
    // setScale replaces it.
    if (m_surface)
        cairo_surface_destroy(m_surface);
}

void Window::makeKeyAndVisible()
{
    s_keyWindow = this;
    setHidden(false);
    scheduleUpdate();
}

bool Window::isKeyWindow() const
{
    return s_keyWindow == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    if (m_rootViewController)
        m_rootViewController->view()->removeFromSuperview();
    m_rootViewController = std::move(controller);
    // Index 0 puts the content beneath the overlays and any other subview; a null controller just
    // leaves the window without content.
    if (m_rootViewController)
        insertSubview(m_rootViewController->view(), 0);
}

// ---- layers ---------------------------------------------------------------

void Window::addOverlay(std::shared_ptr<View> view, Layer layer)
{
    // Entries are weak, so overlays that are gone are swept out here and the list does not grow
    // with each one shown.
    std::erase_if(m_overlays, [](auto& entry) { return entry.first.expired(); });
    // Registered before addSubview, so that a raiseOverlays run during the insertion already knows
    // the view's layer.
    m_overlays.emplace_back(view, layer);
    addSubview(std::move(view));
}

void Window::didAddSubview(View* subview)
{
    (void)subview;
    raiseOverlays();
}

void Window::raiseOverlays()
{
    // Each view brought forward lands on top of the earlier ones, so going from the lowest layer
    // to the highest leaves the right order. With keyboard K, status bar S, alert A and a new view
    // V, the order K S A V becomes V K S A. Inside one layer the overlay registered later ends up
    // higher.
    for (Layer layer : {Layer::Keyboard, Layer::StatusBar, Layer::Alert}) {
        for (auto& [weak, level] : m_overlays) {
            auto overlay = weak.lock();
            if (level == layer && overlay && overlay->superview() == this && m_subviews.back() != overlay)
                bringSubviewToFront(overlay.get());
        }
    }
}

// ---- touches --------------------------------------------------------------

Event Window::makeEvent(double timestamp) const
{
    TouchSet all;
    for (auto& active : m_touches)
        all.add(active.touch);
    return Event(std::move(all), timestamp);
}

void Window::beginTouch(const TouchInput& input, double timestamp)
{
    auto touch = std::make_shared<Touch>(this, input.location, timestamp);
    View* hit = hitTest(input.location, nullptr);
    View* receiver = hit;
    // Walks from the hit view towards the root; the first view that intercepts takes the finger,
    // otherwise the hit view keeps it.
    for (View* view = hit; view; view = view->superview()) {
        if (view->interceptsTouch(*touch, hit)) {
            receiver = view;
            break;
        }
    }
    // Settled once, when the finger lands. A second finger refused by a single-touch view stays
    // undelivered even after the first one lifts.
    bool delivered = receiver != nullptr;
    if (receiver && !receiver->isMultipleTouchEnabled()) {
        // A single-touch view sees only the first finger on it.
        for (auto& active : m_touches)
            if (active.receiver.lock().get() == receiver && active.delivered)
                delivered = false;
    }
    if (receiver)
        touch->m_view = receiver->weak_from_this();
    // A finger that hit nothing is stored too, undelivered, so its later moves are matched and it
    // still counts in the event. The weak receiver lets a view go while a finger is down on it.
    m_touches.push_back(
        {input.finger, touch, receiver ? receiver->weak_from_this() : std::weak_ptr<View>(), delivered});
}

void Window::sendTouches(std::span<const TouchInput> inputs)
{
    double timestamp = now().timeIntervalSince(Date(0));
    // A handler may drop the last outside reference to this window. shared_from_this needs the
    // window to be owned by a shared_ptr already.
    auto keepAlive = shared_from_this();
    // Fingers land on the views as they are laid out now.
    layoutIfNeeded();
    std::vector<int> beganFingers, movedFingers, endedFingers, cancelledFingers;
    for (auto& input : inputs) {
        auto it = std::find_if(m_touches.begin(), m_touches.end(), [&](auto& a) { return a.finger == input.finger; });
        if (input.phase == TouchPhase::Began) {
            if (it != m_touches.end())
                continue; // a finger already down cannot come down again
            beginTouch(input, timestamp);
            beganFingers.push_back(input.finger);
            continue;
        }
        if (it == m_touches.end())
            continue;
        Touch& touch = *it->touch;
        // Saved before the new location overwrites it, since handlers work out movement from the
        // pair.
        touch.m_previousLocation = touch.m_location;
        touch.m_location = input.location;
        touch.m_timestamp = timestamp;
        touch.m_phase = input.phase;
        switch (input.phase) {
        case TouchPhase::Moved:
            movedFingers.push_back(input.finger);
            break;
        case TouchPhase::Ended:
            endedFingers.push_back(input.finger);
            break;
        case TouchPhase::Cancelled:
            cancelledFingers.push_back(input.finger);
            break;
        default:
            break;
        }
    }
    // Fingers already down that this batch did not change become Stationary but remain in the
    // event: with finger 0 held and finger 1 moving, the event carries two touches.
    for (auto& active : m_touches) {
        bool changed = std::find(beganFingers.begin(), beganFingers.end(), active.finger) != beganFingers.end() ||
            std::find(movedFingers.begin(), movedFingers.end(), active.finger) != movedFingers.end() ||
            std::find(endedFingers.begin(), endedFingers.end(), active.finger) != endedFingers.end() ||
            std::find(cancelledFingers.begin(), cancelledFingers.end(), active.finger) != cancelledFingers.end();
        if (!changed)
            active.touch->m_phase = TouchPhase::Stationary;
    }
    // Made before the ended fingers are erased, so a finger being lifted is still among the
    // event's touches.
    Event event = makeEvent(timestamp);
    // Copies: the ended fingers leave the list before the handlers run.
    auto collect = [&](const std::vector<int>& fingers) {
        std::vector<ActiveTouch> list;
        for (int finger : fingers)
            for (auto& active : m_touches)
                if (active.finger == finger)
                    list.push_back(active);
        return list;
    };
    auto began = collect(beganFingers);
    auto moved = collect(movedFingers);
    auto ended = collect(endedFingers);
    auto cancelled = collect(cancelledFingers);
    // Erasing before delivery means a handler that calls cancelAllTouches cannot end the same
    // finger twice.
    std::erase_if(m_touches, [&](auto& active) {
        return active.touch->m_phase == TouchPhase::Ended || active.touch->m_phase == TouchPhase::Cancelled;
    });
    deliver(TouchPhase::Began, began, event);
    deliver(TouchPhase::Moved, moved, event);
    deliver(TouchPhase::Ended, ended, event);
    deliver(TouchPhase::Cancelled, cancelled, event);
}

void Window::deliver(TouchPhase phase, const std::vector<ActiveTouch>& touches, const Event& event)
{
    // One call per receiving view, with that view's touches of this phase.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> calls;
    for (const ActiveTouch& active : touches) {
        if (!active.delivered)
            continue;
        auto receiver = active.receiver.lock();
        if (!receiver)
            continue;
        auto it = std::find_if(calls.begin(), calls.end(), [&](auto& c) { return c.first == receiver; });
        if (it == calls.end())
            calls.emplace_back(receiver, TouchSet{});
        // Searched again because emplace_back may move the vector's storage, and the old iterator
        // was the end in any case.
        it = std::find_if(calls.begin(), calls.end(), [&](auto& c) { return c.first == receiver; });
        it->second.add(active.touch);
    }
    // Grouping is finished before the first handler runs, and each entry owns its view, so a
    // handler that removes another receiver does not leave a dangling one here. Two fingers moving
    // on one view make one touchesMoved with two touches.
    for (auto& [receiver, set] : calls) {
        switch (phase) {
        case TouchPhase::Began:
            receiver->touchesBegan(set, event);
            break;
        case TouchPhase::Moved:
            receiver->touchesMoved(set, event);
            break;
        case TouchPhase::Ended:
            receiver->touchesEnded(set, event);
            break;
        case TouchPhase::Cancelled:
            receiver->touchesCancelled(set, event);
            break;
        case TouchPhase::Stationary:
            break;
        }
    }
}

void Window::cancelAllTouches()
{
    // Gathered first because sendTouches changes m_touches. Each finger is cancelled where it last
    // was.
    std::vector<TouchInput> inputs;
    for (auto& active : m_touches)
        inputs.push_back({active.finger, TouchPhase::Cancelled, active.touch->m_location});
    sendTouches(inputs);
}

// ---- the screen -----------------------------------------------------------

void Window::setScale(double scale)
{
    if (scale <= 0 || scale == m_scale)
        return;
    m_scale = scale;
    if (m_surface)
        cairo_surface_destroy(m_surface);
    // With no surface, the next composite makes one of the new pixel size; until then surface()
    // returns null.
    m_surface = nullptr;
    m_fullyDirty = true;
}

void Window::invalidate(Rect rect)
{
    if (m_fullyDirty || rect.isEmpty())
        return;
    // Only one bounding rectangle is kept: {0, 0, 10, 10} and {100, 100, 10, 10} become {0, 0,
    // 110, 110}. A change wholly outside the bounds comes out empty and adds nothing.
    m_dirty = unionRect(m_dirty, intersectRect(rect, bounds()));
    if (m_presenter)
        scheduleUpdate();
}

void Window::invalidateAll()
{
    m_fullyDirty = true;
    if (m_presenter)
        scheduleUpdate();
}

Rect Window::composite()
{
    // Layout comes first because it can invalidate more of the window, and that belongs in this
    // frame.
    layoutIfNeeded();
    int width = static_cast<int>(std::lround(bounds().width() * m_scale));
    int height = static_cast<int>(std::lround(bounds().height() * m_scale));
    if (!m_surface) {
        m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        m_fullyDirty = true;
    }
    if (!needsComposite())
        return {};
    Rect device{0, 0, double(width), double(height)};
    if (!m_fullyDirty) {
        // Rounded outwards so partly covered pixels are redrawn too: at scale 2, a dirty span from
        // 10.3 to 20.2 points is 20.6 to 40.4 pixels and becomes 20 to 41.
        double minX = std::floor(m_dirty.minX() * m_scale), minY = std::floor(m_dirty.minY() * m_scale);
        double maxX = std::ceil(m_dirty.maxX() * m_scale), maxY = std::ceil(m_dirty.maxY() * m_scale);
        device = intersectRect({minX, minY, maxX - minX, maxY - minY}, device);
    }
    // Reset before rendering, so that anything invalidated while views draw is kept for the next
    // frame.
    m_dirty = {};
    m_fullyDirty = false;
    if (device.isEmpty())
        return {};

    cairo_t* cr = cairo_create(m_surface);
    cairo_rectangle(cr, device.x(), device.y(), device.width(), device.height());
    cairo_clip(cr);
    // Wipes the clipped area to opaque black, so translucent views blend with black and not with
    // the previous frame.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // Scaled only after clipping, because the clip rectangle is in pixels while the views draw in
    // points.
    cairo_scale(cr, m_scale, m_scale);
    ViewRenderer::render(cr, *this, m_scale, true);
    cairo_destroy(cr);
    cairo_surface_flush(m_surface);
    return device;
}

std::shared_ptr<Image> Window::screenshot()
{
    // At scale 1 the surface already has one pixel per point, so it is brought up to date and
    // copied; the copy keeps later frames from changing the image.
    if (m_scale == 1) {
        composite();
        Surface copy = makeSurface(cairo_image_surface_get_width(m_surface), cairo_image_surface_get_height(m_surface));
        if (!copy)
            return nullptr;
        cairo_t* cr = cairo_create(copy.get());
        cairo_set_source_surface(cr, m_surface, 0, 0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(copy.get());
        return Image::fromSurface(std::move(copy));
    }
    // At other scales the views are drawn afresh at 1.0 into a separate surface, leaving m_surface
    // and the dirty state alone.
    layoutIfNeeded();
    Surface picture = makeSurface(static_cast<int>(bounds().width()), static_cast<int>(bounds().height()));
    if (!picture)
        return nullptr;
    cairo_t* cr = cairo_create(picture.get());
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    ViewRenderer::render(cr, *this, 1.0, true);
    cairo_destroy(cr);
    cairo_surface_flush(picture.get());
    return Image::fromSurface(std::move(picture));
}

void Window::setPresenter(std::function<void(Rect)> presenter)
{
    m_presenter = std::move(presenter);
    // A new host has none of the pixels yet, so its first frame must cover the whole screen.
    m_fullyDirty = true;
    scheduleUpdate();
}

void Window::scheduleUpdate()
{
    std::weak_ptr<View> weak = weak_from_this();
    // Not yet shared (still being made): makeKeyAndVisible asks again.
    if (m_updateScheduled || weak.expired())
        return;
    m_updateScheduled = true;
    // The weak pointer keeps a pending frame from prolonging the window's life.
    auto task = [weak] {
        if (auto self = weak.lock())
            static_cast<Window*>(self.get())->updateNow();
    };
    double wait = 0;
    if (m_presenter) {
        // If the last frame was 5 ms ago, the next waits about 11.7 ms of the 16.7 ms interval. A
        // negative value, from a clock that went back, means no wait.
        double sinceLast = now().timeIntervalSince(m_lastFrame);
        if (sinceLast >= 0 && sinceLast < RefreshInterval)
            wait = RefreshInterval - sinceLast;
    }
    if (wait > 0)
        RunLoop::current()->performAfterDelay(wait, task, {std::string(RunLoop::CommonModes)});
    else
        RunLoop::current()->perform(task);
}

void Window::updateNow()
{
    // Cleared first, so a request made during layout or by the presenter queues another update
    // instead of being dropped.
    m_updateScheduled = false;
    layoutIfNeeded();
    if (!m_presenter)
        return;
    Rect drawn = composite();
    // Nothing drawn does not count as a frame, so m_lastFrame stays and the next real change is
    // not held back.
    if (drawn.isEmpty())
        return;
    m_lastFrame = now();
    m_presenter(drawn);
}

} // namespace os
