/*
 * Draws a spinner and steps it with a repeating timer. Starting, stopping and moving between
 * windows all end in updateTimer, which alone creates the timer and keeps it only while the view
 * is both animating and in a window. Each tick advances m_phase and asks for a redraw, and
 * drawRect draws from that phase.
 */
#include "os/ui/ActivityIndicatorView.h"

#include "os/ui/theme.h"
#include "os/ui/view_timer.h"

#include <algorithm>

namespace os {

ActivityIndicatorView::ActivityIndicatorView(Rect frame)
    : View(frame)
{
    setUserInteractionEnabled(false);
    setHidden(true);
}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style)
    : ActivityIndicatorView(style == ActivityIndicatorStyle::WhiteLarge ? Rect{0, 0, 37, 37} : Rect{0, 0, 20, 20})
{
    m_style = style;
}

ActivityIndicatorView::~ActivityIndicatorView()
{
    if (m_timer)
        m_timer->invalidate();
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle style)
{
    m_style = style;
    setNeedsDisplay();
}

void ActivityIndicatorView::startAnimating()
{
    m_animating = true;
    setHidden(false);
    updateTimer();
}

void ActivityIndicatorView::stopAnimating()
{
    m_animating = false;
    if (m_hidesWhenStopped)
        setHidden(true);
    updateTimer();
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides)
{
    m_hidesWhenStopped = hides;
    // Takes effect at once: a stopped spinner vanishes or appears here, while a running one stays
    // visible.
    setHidden(hides && !m_animating);
}

void ActivityIndicatorView::didMoveToWindow()
{
    updateTimer();
}

void ActivityIndicatorView::updateTimer()
{
    bool run = m_animating && window();
    if (!run) {
        if (m_timer)
            m_timer->invalidate();
        m_timer.reset();
        return;
    }
    // A running timer is kept, so repeated calls to startAnimating don't add a second one or
    // disturb the rhythm.
    if (m_timer)
        return;
    m_timer = scheduleViewTimer(*this, StepInterval, true, &ActivityIndicatorView::turn);
}

void ActivityIndicatorView::turn()
{
    // The phase wraps from 11 to 0; at twelve steps a second a full turn takes one second.
    m_phase = (m_phase + 1) % 12;
    setNeedsDisplay();
}

void ActivityIndicatorView::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    Color color = m_style == ActivityIndicatorStyle::Gray ? Color{0.45, 0.45, 0.45, 1} : Color{1, 1, 1, 1};
    double radius = std::min(b.width(), b.height()) / 2;
    context.drawCustom([&](cairo_t* cr) {
        theme::drawSpinner(cr, {b.x() + b.width() / 2, b.y() + b.height() / 2}, radius, color, m_phase);
    });
}

} // namespace os
