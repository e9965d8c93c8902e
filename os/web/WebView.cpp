/*
 * Joins a page of the web engine to the view tree: loads, scripts, typing and fingers go to the
 * Engine object, and its damage reports come back as copies into m_frame, which is what gets
 * painted. The engine is made by the constructor or, when there is none, by the next load; calls
 * such as stopLoading() or goBack() do nothing without it. Errors raised here reach the delegate
 * through the main run loop, after the failing call has returned. The touch methods and the hold
 * timer share one gesture state, which decides whether a finger clicks, scrolls or selects.
 */
#include "os/web/WebView.h"

#include "os/core/RunLoop.h"
#include "os/core/log.h"
#include "os/ui/Keyboard.h"
#include "os/ui/Touch.h"
#include "os/ui/Window.h"
#include "os/web/GLibContextDriver.h"
#include "os/web/WebPageNotice.h"
#include "os/web/WebViewEngine.h"
#include "os/web/web_engine.h"
#include "os/web/web_input_events.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace os {

namespace {

// A finger that moves this far (points) before it is held long enough
// scrolls; one held this long (seconds) without moving selects.
constexpr double kScrollSlop = 10;
constexpr double kHoldToSelect = 0.5;
// Two taps this close in time (seconds) and place (points) are a double tap.
constexpr double kDoubleTapInterval = 0.35;
constexpr double kDoubleTapDistance = 20;

double distance(Point a, Point b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

int pixelSize(double points)
{
    // Rounds to the nearest pixel but never below 1, so an empty view still gives the engine and
    // the frame a usable size: 320.6 becomes 321, 0.2 becomes 1.
    return std::max(1, static_cast<int>(std::lround(points)));
}

// The length of the UTF-8 sequence that starts with `lead`.
size_t sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // The mask keeps the bits that tell the length: 0xC3, the first byte of "é", gives 0xC0 and so
    // two bytes.
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    return 4;
}

} // namespace

WebView::WebView(Rect frame)
    : View(frame)
{
    startEngine();
    setMultipleTouchEnabled(false);
}

WebView::~WebView()
{
    if (m_holdTimer)
        m_holdTimer->invalidate();
    // The engine goes before the frame: its destructor disconnects the damage signal, so nothing
    // draws into m_frame once that is destroyed.
    m_engine.reset();
    if (m_frame)
        cairo_surface_destroy(m_frame);
}

void WebView::startEngine()
{
    // Does nothing when an engine exists, so every load can call it first. That is how a view
    // recovers after pageProcessFailed() gave its engine away.
    if (!m_engine && webEngineAvailable())
        m_engine = std::make_unique<Engine>(*this, pixelSize(bounds().width()), pixelSize(bounds().height()));
}

void WebView::failWithoutEngine(std::string_view url)
{
    std::string reason;
    // Asked again just for the reason text it fills in.
    webEngineAvailable(&reason);
    tellDelegateSoon(webViewError(WebViewError::EngineUnavailable, "Web pages cannot be shown: " + reason, url));
}

void WebView::tellDelegateSoon(const Error& error)
{
    // The view may be gone when the task runs, hence the weak pointer. The delegate is looked up
    // then too, so one set meanwhile gets the error and a cleared one gets none.
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main()->perform([weak, error] {
        auto view = std::static_pointer_cast<WebView>(weak.lock());
        if (view && view->m_delegate)
            view->m_delegate->webViewDidFailLoadWithError(*view, error);
    });
}

void WebView::pageProcessFailed()
{
    if (!m_engine)
        return;
    // Read before the engine is moved out below, since the error has to name the address.
    std::optional<Url> url = m_engine->currentUrl();
    // The page waits for its process for good: it goes (after the engine's
    // current call), and the next load starts another.
    m_engine->detach();
    // The empty task owns the engine and destroys it when the run loop drops the task. A shared
    // pointer lets the task be copied, which a captured unique_ptr would not. From here on
    // m_engine is null.
    RunLoop::main()->perform([engine = std::shared_ptr<Engine>(std::move(m_engine))] {});
    putKeyboardAway();
    if (m_frame) {
        cairo_surface_destroy(m_frame);
        m_frame = nullptr;
        invalidateOnScreen();
    }
    tellDelegateSoon(
        webViewError(WebViewError::WebProcessFailed, PageProcessFailedMessage, url ? url->string() : std::string()));
}

void WebView::pageProcessTerminated(bool outOfMemory)
{
    std::optional<Url> url = m_engine ? m_engine->currentUrl() : std::nullopt;
    // The engine object stays, unlike in pageProcessFailed(). The focused field went with the
    // process, so the keyboard is let go as if the page had reported the loss itself.
    editingFocusChanged(false);
    tellDelegateSoon(webViewError(WebViewError::WebProcessTerminated,
        outOfMemory ? "The page stopped: it needed more memory than the web engine allows."
                    : "The page stopped: the web engine's page process ended unexpectedly.",
        url ? url->string() : std::string()));
}

void WebView::loadRequest(const UrlRequest& request)
{
    std::string url = request.url().string();
    startEngine();
    if (!m_engine) {
        failWithoutEngine(url);
        return;
    }
    m_engine->load(request);
}

void WebView::loadHTMLString(std::string_view html, const std::optional<Url>& baseUrl)
{
    startEngine();
    if (!m_engine) {
        failWithoutEngine(baseUrl ? baseUrl->string() : std::string("about:blank"));
        return;
    }
    m_engine->loadHtml(html, baseUrl);
}

void WebView::stopLoading()
{
    if (m_engine)
        m_engine->stop();
}

void WebView::reload()
{
    if (m_engine)
        m_engine->reload();
}

bool WebView::canGoBack() const
{
    return m_engine && m_engine->canGoBack();
}

bool WebView::canGoForward() const
{
    return m_engine && m_engine->canGoForward();
}

void WebView::goBack()
{
    if (m_engine)
        m_engine->goBack();
}

void WebView::goForward()
{
    if (m_engine)
        m_engine->goForward();
}

bool WebView::isLoading() const
{
    return m_engine && m_engine->isLoading();
}

std::optional<UrlRequest> WebView::request() const
{
    if (!m_engine)
        return std::nullopt;
    auto url = m_engine->currentUrl();
    if (!url)
        return std::nullopt;
    // Built from the current address alone: the method and header fields given to loadRequest()
    // are not in it.
    return UrlRequest(*url);
}

std::string WebView::stringByEvaluatingJavaScriptFromString(std::string_view script)
{
    if (!m_engine)
        return {};
    return m_engine->evaluateScript(script, m_scriptTimeout);
}

void WebView::showNotice(std::string title, std::string detail)
{
    hideNotice();
    putKeyboardAway();
    m_notice = std::make_shared<WebPageNotice>(std::move(title), std::move(detail));
    m_notice->setFrame(bounds());
    addSubview(m_notice);
}

void WebView::hideNotice()
{
    if (!m_notice)
        return;
    m_notice->removeFromSuperview();
    m_notice.reset();
}

void WebView::boundsSizeDidChange()
{
    if (m_notice)
        m_notice->setFrame(bounds());
    // The frame has the old size. Dropping it makes the next frameDamaged() create one of the new
    // size; until then paintContent() draws nothing.
    if (m_frame) {
        cairo_surface_destroy(m_frame);
        m_frame = nullptr;
    }
    if (m_engine)
        m_engine->resize(pixelSize(bounds().width()), pixelSize(bounds().height()), m_showsKeyboard);
}

void WebView::frameDamaged(int x, int y, int width, int height)
{
    cairo_surface_t* page = m_engine ? m_engine->surface() : nullptr;
    if (!page)
        return;
    int frameWidth = pixelSize(bounds().width());
    int frameHeight = pixelSize(bounds().height());
    // A new frame holds no earlier picture, so the whole page is copied: damage of 10 by 10 in a
    // 320 by 480 view grows to the full 320 by 480.
    if (!m_frame) {
        m_frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frameWidth, frameHeight);
        x = y = 0;
        width = frameWidth;
        height = frameHeight;
    }
    cairo_t* cr = cairo_create(m_frame);
    // Replaces the pixels, alpha included. Cairo's default operator would blend see-through parts
    // of the page over the previous picture.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, page, 0, 0);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    invalidateOnScreen();
}

void WebView::paintContent(cairo_t* cr, double, bool forScreen)
{
    if (m_frame)
        paintSurfaceInRect(cr, m_frame, drawingBounds(forScreen));
}

// Typing and the keyboard.

bool WebView::canBecomeFirstResponder() const
{
    return m_engine && window();
}

void WebView::copy()
{
    if (m_engine)
        m_engine->copySelection();
}

void WebView::didBecomeFirstResponder()
{
    if (m_engine)
        m_engine->setFocused(true);
}

void WebView::didResignFirstResponder()
{
    // Off the window, hidden or replaced: the keyboard this view asked for
    // goes (unless a text input that took over keeps it).
    putKeyboardAway();
    if (m_engine)
        m_engine->setFocused(false);
}

void WebView::putKeyboardAway()
{
    if (!m_showsKeyboard)
        return;
    // Cleared also when the view has no window any more, so a later call does not hide a keyboard
    // that another text input brought up.
    m_showsKeyboard = false;
    if (Window* w = window())
        Keyboard::of(*w).hideSoon();
}

void WebView::editingFocusChanged(bool focused)
{
    Window* w = window();
    if (!w)
        return;
    if (!focused) {
        // When another view is first responder, the keyboard is not this view's to hide.
        if (isFirstResponder())
            putKeyboardAway();
        return;
    }
    if (!isFirstResponder())
        becomeFirstResponder();
    // Checked again because becoming first responder can be refused; the keyboard must not come up
    // for a view that gets no typed text.
    if (isFirstResponder()) {
        Keyboard::of(*w).showFor(ReturnKeyType::Go, KeyboardType::Default);
        m_showsKeyboard = true;
    }
}

void WebView::typeCharacter(std::string_view character)
{
    gunichar codepoint = g_utf8_get_char_validated(character.data(), static_cast<gssize>(character.size()));
    // GLib answers -1 for invalid and -2 for incomplete UTF-8; neither is typed.
    if (codepoint == static_cast<gunichar>(-1) || codepoint == static_cast<gunichar>(-2))
        return;
    // Tried as a key stroke first; a character for which that fails is committed as finished text.
    // The caller has checked that there is an engine.
    if (!m_engine->sendKey(gdk_unicode_to_keyval(codepoint)))
        m_engine->commitText(character);
}

void WebView::insertText(const char* utf8)
{
    if (!m_engine || !utf8)
        return;
    std::string_view text(utf8);
    while (!text.empty()) {
        // The bytes 61 C3 A9 ("aé") are typed as pieces of 1 and 2 bytes. The minimum keeps a
        // sequence cut off at the end from reaching past the text.
        size_t length = std::min(sequenceLength(static_cast<unsigned char>(text.front())), text.size());
        typeCharacter(text.substr(0, length));
        text.remove_prefix(length);
    }
    GLibContextDriver::shared().wakeUp();
}

void WebView::deleteBackward()
{
    if (!m_engine)
        return;
    m_engine->sendKey(GDK_KEY_BackSpace);
    GLibContextDriver::shared().wakeUp();
}

void WebView::insertReturn()
{
    if (!m_engine)
        return;
    m_engine->sendKey(GDK_KEY_Return);
    GLibContextDriver::shared().wakeUp();
}

// Fingers.

void WebView::touchesBegan(const TouchSet& touches, const Event&)
{
    if (!m_engine)
        return;
    Point p = touches.any().locationInView(this);
    // Gives the page the focus, through didBecomeFirstResponder(), before any press reaches it.
    becomeFirstResponder();
    m_gesture = Gesture::Pending;
    m_touchStart = m_lastTouch = p;
    // Moves the pointer without a press; whether this becomes a click, a scroll or a selection is
    // not known yet.
    m_engine->pointer(PointerEventKind::Motion, p, false);
    std::weak_ptr<View> weak = weak_from_this();
    m_holdTimer = Timer::create(kHoldToSelect, false, [weak](Timer&) {
        if (auto view = std::static_pointer_cast<WebView>(weak.lock()))
            view->startSelecting();
    });
    RunLoop::main()->addTimer(m_holdTimer, {std::string(RunLoop::CommonModes)});
}

void WebView::startSelecting()
{
    if (m_gesture != Gesture::Pending || !m_engine)
        return;
    m_gesture = Gesture::Selecting;
    // Pressed where the finger came down, so the selection starts there; touchesMoved() then
    // extends it with the button held.
    m_engine->pointer(PointerEventKind::Press, m_touchStart, false);
}

void WebView::touchesMoved(const TouchSet& touches, const Event&)
{
    if (!m_engine || m_gesture == Gesture::None)
        return;
    Point p = touches.any().locationInView(this);
    // Measured from the start, so small steps add up: from (100, 100) to (106, 108) is 10 points
    // and scrolls.
    if (m_gesture == Gesture::Pending && distance(p, m_touchStart) >= kScrollSlop) {
        m_gesture = Gesture::Scrolling;
        m_holdTimer->invalidate();
    }
    // Scrolls by the last step only. Moves of 6 and then 5 points along a line scroll by 5, as the
    // first stayed within the slop.
    if (m_gesture == Gesture::Scrolling)
        m_engine->scroll(m_touchStart, p.x - m_lastTouch.x, p.y - m_lastTouch.y);
    else if (m_gesture == Gesture::Selecting)
        m_engine->pointer(PointerEventKind::Motion, p, true);
    m_lastTouch = p;
}

void WebView::touchesEnded(const TouchSet& touches, const Event&)
{
    if (!m_engine || m_gesture == Gesture::None)
        return;
    Point p = touches.any().locationInView(this);
    if (m_holdTimer)
        m_holdTimer->invalidate();
    // Still pending means a tap; its press was held back until now.
    if (m_gesture == Gesture::Pending) {
        Date now = Date::now();
        bool second = m_lastTap && now.timeIntervalSince(m_lastTap->first) <= kDoubleTapInterval &&
            distance(p, m_lastTap->second) <= kDoubleTapDistance;
        m_engine->pointer(PointerEventKind::Press, p, false);
        if (second)
            m_engine->pointer(PointerEventKind::DoublePress, p, false);
        m_engine->pointer(PointerEventKind::Release, p, false);
        // Forgotten after a double tap, so of three quick taps in one place the second is double
        // and the third counts as a new first one.
        m_lastTap.reset();
        if (!second)
            m_lastTap = std::make_pair(now, p);
    } else if (m_gesture == Gesture::Selecting) {
        m_engine->pointer(PointerEventKind::Release, p, false);
    }
    m_gesture = Gesture::None;
}

void WebView::touchesCancelled(const TouchSet& touches, const Event& event)
{
    // A press was sent when selecting began, so its release has to follow. The other gestures sent
    // none and are dropped without a click.
    if (m_gesture == Gesture::Selecting) {
        touchesEnded(touches, event);
        return;
    }
    if (m_holdTimer)
        m_holdTimer->invalidate();
    m_gesture = Gesture::None;
}

} // namespace os
