/*
 * Shows the state by sliding one wide strip behind a fixed frame and clipping it to the bounds.
 * Positions run from 0 (off) to 1 (on), and placeStrip alone turns them into a frame. Tracking
 * records the start, moves the strip with the finger and finally decides the state, which setOn
 * stores and animates.
 */
#include "os/ui/Switch.h"

#include "os/ui/Touch.h"
#include "os/ui/theme.h"

#include <algorithm>
#include <cmath>

namespace os {

namespace {

// Drags shorter than this are taps.
constexpr double kDragThreshold = 4;

// The sliding strip: ON half, knob, OFF half, twice the switch minus a knob wide.
class SwitchStrip : public View {
public:
    explicit SwitchStrip(Rect frame)
        : View(frame)
    {
        // Touches must reach the Switch itself, which does the tracking.
        setUserInteractionEnabled(false);
    }
    bool enabled = true;

    void drawRect(BitmapContext& context, Rect) override
    {
        Rect b = bounds();
        double knob = b.height();
        // For a switch of 94 x 27 the strip is 161 wide: each half is 67 and the knob takes 67 to
        // 94.
        double half = (b.width() - knob) / 2;
        context.drawCustom([&](cairo_t* cr) {
            // Both coloured halves reach to the middle of the knob, which is painted over the
            // seam.
            Rect on{b.x(), b.y(), half + knob / 2, b.height()};
            cairo_rectangle(cr, on.x(), on.y(), on.width(), on.height());
            theme::fillGradient(cr, on, {0.13, 0.42, 0.9, 1}, {0.35, 0.62, 1, 1});
            Rect off{b.x() + half + knob / 2, b.y(), half + knob / 2, b.height()};
            cairo_rectangle(cr, off.x(), off.y(), off.width(), off.height());
            theme::fillGradient(cr, off, {0.85, 0.85, 0.87, 1}, {1, 1, 1, 1});
            Rect knobRect{b.x() + half + 1, b.y() + 1, knob - 2, knob - 2};
            theme::roundedRectPath(cr, knobRect, knob / 2);
            theme::fillGradient(cr, knobRect, {1, 1, 1, 1}, {0.82, 0.83, 0.86, 1});
            theme::roundedRectPath(cr, knobRect, knob / 2);
            cairo_set_source_rgba(cr, 0.45, 0.47, 0.52, 1);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        });
        context.drawText("ON", {b.x(), b.y(), half, b.height()}, theme::textStyle(15, true, theme::kLightText));
        context.drawText(
            "OFF", {b.x() + half + knob, b.y(), half, b.height()}, theme::textStyle(15, true, {0.45, 0.45, 0.48, 1}));
        if (!enabled)
            context.fillRect(b, {1, 1, 1, 0.45});
    }
};

class SwitchFrame : public View {
public:
    explicit SwitchFrame(Rect frame)
        : View(frame)
    {
        setUserInteractionEnabled(false);
    }
    void drawRect(BitmapContext& context, Rect) override
    {
        Rect b = bounds();
        context.drawCustom([&](cairo_t* cr) {
            theme::roundedRectPath(cr, {b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1}, 5);
            cairo_set_source_rgba(cr, 0.4, 0.42, 0.47, 1);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        });
    }
};

} // namespace

// An empty frame keeps its origin and takes the default size.
Switch::Switch(Rect frame)
    : Control(frame.isEmpty() ? Rect{frame.x(), frame.y(), DefaultSize.width, DefaultSize.height} : frame)
{
    setClipsToBounds(true);
    Rect b = bounds();
    m_strip = std::make_shared<SwitchStrip>(Rect{0, 0, 2 * b.width() - b.height(), b.height()});
    // The order counts: the frame is drawn over the strip, and layoutSubviews finds it as subview
    // 1.
    addSubview(m_strip);
    addSubview(std::make_shared<SwitchFrame>(b));
    placeStrip(0, false);
}

double Switch::knobTravel() const
{
    return bounds().width() - bounds().height();
}

void Switch::placeStrip(double position, bool animated)
{
    Rect b = bounds();
    // At 94 x 27 the travel is 67. Position 1 puts the strip at 0, showing ON and the knob;
    // position 0 puts it at -67, showing the knob and OFF.
    Rect target{-knobTravel() * (1 - position), 0, 2 * b.width() - b.height(), b.height()};
    if (animated)
        View::animate(0.2, [&] { m_strip->setFrame(target); });
    else
        m_strip->setFrame(target);
}

void Switch::layoutSubviews()
{
    if (subviews().size() > 1)
        subviews()[1]->setFrame(bounds());
    placeStrip(m_on ? 1 : 0, false);
}

void Switch::stateDidChange()
{
    // The cast holds because the constructor is the one place that sets m_strip, with a
    // SwitchStrip.
    static_cast<SwitchStrip&>(*m_strip).enabled = isEnabled();
    m_strip->setNeedsDisplay();
}

void Switch::setOn(bool on, bool animated)
{
    m_on = on;
    placeStrip(on ? 1 : 0, animated);
}

void Switch::beginTracking(const Touch& touch)
{
    m_trackStartX = touch.locationInView(this).x;
    m_trackStartPosition = m_on ? 1 : 0;
    m_dragged = false;
}

void Switch::continueTracking(const Touch& touch)
{
    double dx = touch.locationInView(this).x - m_trackStartX;
    // Once set, the flag stays for the whole touch, so moving back to the start doesn't turn a
    // drag into a tap.
    if (std::abs(dx) > kDragThreshold)
        m_dragged = true;
    if (m_dragged)
        placeStrip(std::clamp(m_trackStartPosition + dx / knobTravel(), 0.0, 1.0), false);
}

void Switch::endTracking(const Touch& touch)
{
    bool on = !m_on;
    if (m_dragged) {
        double dx = touch.locationInView(this).x - m_trackStartX;
        // The half-way point decides. Starting from off with a travel of 67, a drag of 40 gives
        // 0.6 and turns it on; 30 gives 0.45 and leaves it off.
        on = m_trackStartPosition + dx / knobTravel() >= 0.5;
    }
    // Compared before setOn overwrites m_on.
    bool changed = on != m_on;
    // Called even without a change, so a strip let go part way slides back to its side.
    setOn(on, true);
    if (changed)
        sendActionsForControlEvent(ControlEvent::ValueChanged);
}

} // namespace os
