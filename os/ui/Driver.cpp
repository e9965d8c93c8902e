#include "os/ui/Driver.h"

#include "os/core/Clock.h"
#include "os/core/RunLoop.h"
#include "os/core/pending_work.h"
#include "os/data/atomic_file.h"
#include "os/graphics/image_codec.h"
#include "os/graphics/surface.h"
#include "os/ui/Application.h"
#include "os/ui/Control.h"
#include "os/ui/GLView.h"
#include "os/ui/ModalPanel.h"

#include <cmath>

namespace os {

namespace {

// A run-loop pass that keeps finding work this many times is a loop that
// never settles (a timer rescheduling itself for now); stop there.
constexpr int kMaxSettlePasses = 1000;

Point lerp(Point a, Point b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

ModalPanel* topPanel(View& root)
{
    auto& subviews = root.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if ((*it)->isHidden())
            continue;
        if (auto* panel = dynamic_cast<ModalPanel*>(it->get()); panel && panel->isVisible())
            return panel;
        if (ModalPanel* inner = topPanel(**it))
            return inner;
    }
    return nullptr;
}

} // namespace

Driver::Driver(Application& application)
    : m_application(application)
{
}

Window& Driver::window() const
{
    return m_application.window();
}

void Driver::sendTouches(std::initializer_list<Window::TouchInput> inputs)
{
    beforeInput();
    window().sendTouches(std::span(inputs.begin(), inputs.size()));
    settle();
}

void Driver::tap(Point point)
{
    sendTouches({{0, TouchPhase::Began, point}});
    sendTouches({{0, TouchPhase::Ended, point}});
}

void Driver::drag(Point from, Point to, double duration, int steps)
{
    steps = std::max(steps, 1);
    sendTouches({{0, TouchPhase::Began, from}});
    for (int i = 1; i <= steps; ++i) {
        wait(duration / steps);
        sendTouches({{0, TouchPhase::Moved, lerp(from, to, double(i) / steps)}});
    }
    sendTouches({{0, TouchPhase::Ended, to}});
}

void Driver::twoFingerDrag(Point from1, Point from2, Point to1, Point to2, double duration, int steps)
{
    steps = std::max(steps, 1);
    sendTouches({{0, TouchPhase::Began, from1}, {1, TouchPhase::Began, from2}});
    for (int i = 1; i <= steps; ++i) {
        wait(duration / steps);
        double t = double(i) / steps;
        sendTouches({{0, TouchPhase::Moved, lerp(from1, to1, t)}, {1, TouchPhase::Moved, lerp(from2, to2, t)}});
    }
    sendTouches({{0, TouchPhase::Ended, to1}, {1, TouchPhase::Ended, to2}});
}

bool Driver::type(std::string_view text)
{
    beforeInput();
    Responder* responder = Responder::firstResponder();
    if (!responder)
        return false;
    std::string copy(text);
    responder->insertText(copy.c_str());
    settle();
    return true;
}

bool Driver::pressReturn()
{
    beforeInput();
    Responder* responder = Responder::firstResponder();
    if (!responder)
        return false;
    responder->insertReturn();
    settle();
    return true;
}

bool Driver::pressBackspace()
{
    beforeInput();
    Responder* responder = Responder::firstResponder();
    if (!responder)
        return false;
    responder->deleteBackward();
    settle();
    return true;
}

bool Driver::pressAlertButton(int index)
{
    beforeInput();
    ModalPanel* panel = topPanel(window());
    if (!panel || index < 0 || index >= panel->numberOfButtons())
        return false;
    auto keepAlive = std::static_pointer_cast<ModalPanel>(panel->shared_from_this());
    panel->pressButton(index);
    settle();
    // As a user sees it: the panel goes away before the next action.
    for (int frame = 0; frame < 60 && keepAlive->isVisible(); ++frame)
        wait(Window::RefreshInterval);
    return true;
}

bool Driver::waitForEnabledControl(Point point, double seconds)
{
    for (double waited = 0;; waited += Window::RefreshInterval) {
        // The control is the hit view or the nearest view above it that is
        // one (a button's image and title are views of their own).
        const Control* control = nullptr;
        for (const View* view = window().hitTest(point, nullptr); view && !control; view = view->superview())
            control = dynamic_cast<const Control*>(view);
        if (control && control->isEnabled())
            return true;
        if (waited >= seconds)
            return false;
        wait(Window::RefreshInterval);
    }
}

bool Driver::waitForColour(Point point, uint8_t red, uint8_t green, uint8_t blue, double seconds)
{
    const auto shows = [&] {
        auto image = screenshot();
        if (!image)
            return false;
        const int x = static_cast<int>(std::floor(point.x * image->scale()));
        const int y = static_cast<int>(std::floor(point.y * image->scale()));
        if (x < 0 || y < 0 || x >= image->pixelWidth() || y >= image->pixelHeight())
            return false;
        cairo_surface_flush(image->surface());
        // B, G, R, A in memory; an opaque pixel's colour is not premultiplied.
        const uint8_t* pixel = surfaceRow(image->surface(), y) + 4 * x;
        return pixel[3] == 255 && pixel[2] == red && pixel[1] == green && pixel[0] == blue;
    };
    return RunLoop::main()->runUntilCondition(shows, seconds);
}

void Driver::wait(double seconds)
{
    if (seconds <= 0) {
        settle();
        return;
    }
    auto clock = std::dynamic_pointer_cast<VirtualClock>(currentClock());
    if (clock)
        RunLoop::main()->advanceVirtualTime(*clock, seconds);
    else
        RunLoop::main()->runFor(seconds);
    settle();
}

void Driver::beforeInput()
{
    // A frame left undrawn is the one on the screen when the input comes:
    // drawn from the state it was stepped in, before the input changes it.
    GLView::drawPendingFrames();
}

void Driver::advance(double seconds)
{
    wait(seconds);
}

void Driver::settle()
{
    auto loop = RunLoop::main();
    for (int pass = 0; pass < kMaxSettlePasses; ++pass) {
        if (loop->runMode(RunLoop::DefaultMode, now(), true) != RunLoop::RunResult::HandledSource)
            break;
    }
    window().layoutIfNeeded();
}

bool Driver::waitForPendingWork(double seconds)
{
    // A worker queues its result for the main thread before its work ends;
    // so once no work was pending before a settle, that settle ran every
    // result, and no work pending after it means none was started.
    const auto quiet = [this] {
        const int before = PendingWork::count();
        settle();
        return before == 0 && PendingWork::count() == 0;
    };
    return RunLoop::main()->runUntilCondition(quiet, seconds);
}

std::shared_ptr<Image> Driver::screenshot()
{
    settle();
    return window().screenshot();
}

bool Driver::saveScreenshot(const std::filesystem::path& path, Error* error)
{
    auto image = screenshot();
    if (!image) {
        setError(error, Error::withMessage(std::string(FileErrorDomain), 0, "the screen could not be drawn"));
        return false;
    }
    // Scripts and tests write screenshots by the dozen and read them back at
    // once: quick compression, the same pixels.
    EncodeResult png = encodePng(image->surface(), PngCompression::Fast);
    if (png.bytes.empty()) {
        setError(error, std::move(png.error));
        return false;
    }
    return writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(png.bytes.data()), png.bytes.size()), error);
}

void Driver::setActive(bool active)
{
    beforeInput();
    m_application.setActive(active);
    settle();
}

void Driver::setInBackground(bool inBackground)
{
    beforeInput();
    m_application.setInBackground(inBackground);
    settle();
}

bool Driver::openURL(const std::string& url)
{
    beforeInput();
    auto parsed = Url::parse(url);
    bool taken = m_application.handleOpenURL(parsed ? &*parsed : nullptr);
    settle();
    return taken;
}

} // namespace os
