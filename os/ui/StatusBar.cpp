/*
 * Draws the bar's background, clock, battery and spinner, and moves the bar in and out of view.
 * m_barHidden holds what was asked for, while the view's own hidden flag lags behind it during a
 * hiding animation. A one-shot timer, rearmed after each minute, runs just while the bar is in a
 * window and not hidden.
 */
#include "os/ui/StatusBar.h"

#include "os/core/Clock.h"
#include "os/ui/Window.h"
#include "os/ui/theme.h"
#include "os/ui/view_timer.h"

#include <cmath>
#include <ctime>

namespace os {

namespace {

// Seconds since the Unix epoch of a date (dates count from 2001).
constexpr double kUnixOffset = 978307200.0;

std::string clockText()
{
    // The date counts from 2001 and localtime_r wants seconds from 1970, so the offset is added
    // first.
    std::time_t seconds = static_cast<std::time_t>(std::floor(now().timeIntervalSince(Date(0)) + kUnixOffset));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

} // namespace

StatusBar::StatusBar()
    : View({0, 0, kScreenSize.width, Height})
{
    // Matches the initial m_barHidden, so the first setBarHidden(false) is seen as a change.
    setHidden(true);
}

StatusBar::~StatusBar()
{
    if (m_clockTimer)
        m_clockTimer->invalidate();
}

void StatusBar::setBarHidden(bool hidden, StatusBarAnimation animation)
{
    if (hidden == m_barHidden)
        return;
    m_barHidden = hidden;
    // Must follow the assignment above, since it reads m_barHidden to decide whether a timer is
    // needed.
    scheduleClockUpdate();
    Rect shown{0, 0, kScreenSize.width, Height};
    Rect away{0, -Height, kScreenSize.width, Height};
    if (animation == StatusBarAnimation::None) {
        setHidden(hidden);
        setFrame(shown);
        setAlpha(1);
        return;
    }
    // The view has to be visible while it animates in either direction; when hiding, the flag is
    // set in the completion.
    setHidden(false);
    if (!hidden) {
        if (animation == StatusBarAnimation::Slide)
            setFrame(away);
        else
            setAlpha(0);
    }
    // The completion may run after the bar is gone, so it holds a weak reference.
    std::weak_ptr<View> weak = weak_from_this();
    animate(
        0.3,
        [&] {
            if (animation == StatusBarAnimation::Slide)
                setFrame(hidden ? away : shown);
            else
                setAlpha(hidden ? 0 : 1);
        },
        [weak] {
            auto self = std::static_pointer_cast<StatusBar>(weak.lock());
            // Ends here after a showing animation, and also when the bar was shown again while it
            // was still sliding or fading out.
            if (!self || !self->m_barHidden)
                return;
            self->setHidden(true);
            // Once hidden, the frame and alpha go back to their resting values, so a later show
            // with another animation doesn't start displaced or transparent.
            self->setFrame({0, 0, kScreenSize.width, Height});
            self->setAlpha(1);
        });
}

void StatusBar::setStyle(StatusBarStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    setNeedsDisplay();
}

void StatusBar::setNetworkActivityIndicatorVisible(bool visible)
{
    if (visible == m_networkActivity)
        return;
    m_networkActivity = visible;
    setNeedsDisplay();
}

void StatusBar::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    bool dark = m_style != StatusBarStyle::Default;
    Color text = dark ? theme::kLightText : theme::kText;
    context.drawCustom([&](cairo_t* cr) {
        switch (m_style) {
        case StatusBarStyle::Default:
            theme::drawBar(cr, b, {0.82, 0.84, 0.87, 1}, {0.62, 0.65, 0.7, 1});
            break;
        case StatusBarStyle::BlackOpaque:
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_paint(cr);
            break;
        case StatusBarStyle::BlackTranslucent:
            cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
            cairo_paint(cr);
            break;
        }
        // Battery, right.
        theme::setColor(cr, text);
        cairo_set_line_width(cr, 1);
        // On a bar 320 wide the outline runs from 289.5 to 311.5, the terminal from 312 to 314 and
        // the charge from 291 to 310.
        cairo_rectangle(cr, b.maxX() - 30.5, 5.5, 22, 9);
        cairo_stroke(cr);
        cairo_rectangle(cr, b.maxX() - 8, 8, 2, 4);
        cairo_rectangle(cr, b.maxX() - 29, 7, 19, 6);
        cairo_fill(cr);
        if (m_networkActivity)
            theme::drawSpinner(cr, {14, b.height() / 2}, 7, text, 0);
    });
    context.drawText(clockText(), b, theme::textStyle(13, true, text));
}

// Searches depth first, a view before its subviews, and stops at the first that accepts. Hidden
// subviews are skipped with everything below them.
bool StatusBar::scrollToTop(View& view)
{
    if (view.scrollToTopForStatusBarTap())
        return true;
    for (auto& subview : view.subviews())
        if (!subview->isHidden() && scrollToTop(*subview))
            return true;
    return false;
}

void StatusBar::touchesEnded(const TouchSet&, const Event&)
{
    if (Window* w = window())
        scrollToTop(*w);
}

void StatusBar::didMoveToWindow()
{
    scheduleClockUpdate();
}

void StatusBar::scheduleClockUpdate()
{
    // Cancelling first keeps at most one timer pending, however often this is called.
    if (m_clockTimer)
        m_clockTimer->invalidate();
    m_clockTimer.reset();
    if (!window() || m_barHidden)
        return;
    // Redraw when the minute turns.
    double seconds = now().timeIntervalSince(Date(0)) + kUnixOffset;
    // At 42.5 seconds past the minute the wait is 17.5; exactly on the minute it is 60, never 0.
    double wait = 60.0 - std::fmod(seconds, 60.0);
    m_clockTimer = scheduleViewTimer(*this, wait, false, &StatusBar::minuteTurned);
}

void StatusBar::minuteTurned()
{
    setNeedsDisplay();
    // The wait is computed afresh from the clock, so delays in firing don't add up.
    scheduleClockUpdate();
}

} // namespace os
