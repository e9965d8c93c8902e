/*
 * Paints a panel button's face with cairo in layers: a gradient chosen by kind, a blue tint while
 * pressed, a light outline, and the title last so that it lies on top.
 */
#include "os/ui/PanelButton.h"

#include "os/ui/theme.h"

namespace os {

namespace {

constexpr double kTitleInset = 6;
constexpr double kMinimumTitleSize = 11;

} // namespace

PanelButton::PanelButton(Rect frame, std::string title, Kind kind)
    : Button(frame)
    , m_kind(kind)
{
    setTitle(std::move(title));
    setTitleFont(Font::boldSystemFont(17));
}

void PanelButton::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    bool pressed = isHighlighted();
    context.drawCustom([&](cairo_t* cr) {
        // The half-point inset centres the 1-wide outline inside the bounds: for a width of 100
        // the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
        Rect face{b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1};
        theme::roundedRectPath(cr, face, 8);
        switch (m_kind) {
        case Kind::Plain:
            // Only this kind also changes its gradient when pressed, its top alpha rising from 0.6
            // to 0.95.
            theme::fillGradient(cr, face, {0.55, 0.6, 0.72, pressed ? 0.95 : 0.6}, {0.2, 0.25, 0.4, 0.7});
            break;
        case Kind::Cancel:
            theme::fillGradient(cr, face, {0.3, 0.33, 0.42, 0.95}, {0.1, 0.12, 0.2, 0.95});
            break;
        case Kind::Destructive:
            theme::fillGradient(cr, face, theme::kDestructiveTop, theme::kDestructiveBottom);
            break;
        }
        if (pressed) {
            theme::roundedRectPath(cr, face, 8);
            cairo_set_source_rgba(cr, 0.3, 0.55, 1.0, 0.55);
            cairo_fill(cr);
        }
        // cairo_fill clears the current path, so the outline needs its own.
        theme::roundedRectPath(cr, face, 8);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.55);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    });
    // A title wider than the face shrinks to fit, as far as it stays legible.
    TextStyle style = theme::textStyle(titleFont().size, true, theme::kLightText);
    style.minimumFontSize = kMinimumTitleSize;
    context.drawText(currentTitle(), {b.x() + kTitleInset, b.y(), b.width() - 2 * kTitleInset, b.height()}, style);
}

} // namespace os
