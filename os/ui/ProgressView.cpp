/*
 * Draws a track with round ends and, over it, a fill as wide as the current progress, asking for a
 * redraw when the progress changes or a style is set.
 */
#include "os/ui/ProgressView.h"

#include "os/ui/theme.h"

#include <algorithm>

namespace os {

ProgressView::ProgressView(Rect frame)
    : View(frame)
{
}

void ProgressView::setProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    // Setting the same value again, or another one beyond the same limit, costs no redraw.
    if (progress == m_progress)
        return;
    m_progress = progress;
    setNeedsDisplay();
}

void ProgressView::setStyle(ProgressViewStyle style)
{
    m_style = style;
    setNeedsDisplay();
}

void ProgressView::drawRect(BitmapContext& context, Rect)
{
    Rect b = bounds();
    double radius = b.height() / 2;
    context.drawCustom([&](cairo_t* cr) {
        // The half-point inset keeps the one-point outline, which is centred on its path, inside
        // the bounds.
        Rect track{b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1};
        theme::roundedRectPath(cr, track, radius);
        if (m_style == ProgressViewStyle::Bar)
            theme::fillGradient(cr, track, {0.3, 0.32, 0.36, 1}, {0.5, 0.52, 0.56, 1});
        else
            theme::fillGradient(cr, track, {0.75, 0.76, 0.79, 1}, {0.98, 0.98, 0.99, 1});
        theme::roundedRectPath(cr, track, radius);
        cairo_set_source_rgba(cr, 0.35, 0.37, 0.42, 1);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        if (m_progress <= 0)
            return;
        // The fill is never narrower than it is high, so its round ends keep their shape: in a 100
        // by 9 view, progress 0.01 would be 0.99 points wide but is drawn 8 wide.
        Rect fill{track.x(), track.y(), std::max(track.height(), track.width() * m_progress), track.height()};
        theme::roundedRectPath(cr, fill, radius);
        theme::fillGradient(cr, fill, {0.45, 0.68, 1, 1}, theme::kAccent);
    });
}

} // namespace os
