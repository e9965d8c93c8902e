/*
 * Draws the shared control shapes straight onto the caller's cairo context. Filling or stroking
 * uses up the current path, so drawButtonFace lays its outline again for each pass. drawSpinner
 * restores the context's state when done, while the bar, button and gradient functions leave their
 * last source set.
 */
#include "os/ui/theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace os::theme {

void roundedRectPath(cairo_t* cr, Rect rect, double radius)
{
    // Beyond half the shorter side the corner arcs would overlap: a 100 by 20 rectangle asked for
    // radius 15 gets 10, and its ends become half circles.
    radius = std::min({radius, rect.width() / 2, rect.height() / 2});
    double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    constexpr double quarter = std::numbers::pi / 2;
    // Without a new sub-path, cairo would join the first arc to the current point with a line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -quarter, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, quarter);
    cairo_arc(cr, x + radius, y + h - radius, radius, quarter, 2 * quarter);
    cairo_arc(cr, x + radius, y + radius, radius, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

void setColor(cairo_t* cr, Color color)
{
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
}

void fillGradient(cairo_t* cr, Rect rect, Color top, Color bottom)
{
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, rect.minY(), 0, rect.maxY());
    cairo_pattern_add_color_stop_rgba(gradient, 0, top.red, top.green, top.blue, top.alpha);
    cairo_pattern_add_color_stop_rgba(gradient, 1, bottom.red, bottom.green, bottom.blue, bottom.alpha);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
}

void drawBar(cairo_t* cr, Rect rect, Color top, Color bottom)
{
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    fillGradient(cr, rect, top, bottom);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), 1);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_rectangle(cr, rect.x(), rect.maxY() - 1, rect.width(), 1);
    cairo_fill(cr);
}

void drawButtonFace(cairo_t* cr, Rect rect, double radius, bool pressed, bool enabled)
{
    // Inset by half a unit, so that at whole coordinates and scale 1 the edge stroke covers whole
    // pixels: x 10 puts the edge at 10.5, inked from 10 to 11.
    Rect face{rect.x() + 0.5, rect.y() + 0.5, rect.width() - 1, rect.height() - 1};
    roundedRectPath(cr, face, radius);
    if (pressed)
        fillGradient(cr, face, {0.35, 0.55, 0.92, 1}, {0.12, 0.33, 0.78, 1});
    else
        fillGradient(cr, face, kButtonTop, kButtonBottom);
    roundedRectPath(cr, face, radius);
    setColor(cr, kButtonEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (!enabled) {
        roundedRectPath(cr, face, radius);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.45);
        cairo_fill(cr);
    }
}

void drawSpinner(cairo_t* cr, Point center, double radius, Color color, int phase)
{
    cairo_save(cr);
    cairo_translate(cr, center.x, center.y);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, std::max(1.5, radius * 0.22));
    for (int i = 0; i < 12; ++i) {
        // Spokes fade behind the leading one, clockwise.
        int age = ((phase - i) % 12 + 12) % 12;
        // At phase 2, spoke 5 has age 9 and gets 5/14 of the colour's alpha. The oldest spoke, age
        // 11, keeps 3/14, so none vanishes.
        double alpha = color.alpha * (1.0 - age / 14.0);
        // Spoke 0 points up; spoke 3 comes to angle 0 and points right.
        double angle = i * std::numbers::pi / 6 - std::numbers::pi / 2;
        double c = std::cos(angle), s = std::sin(angle);
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, alpha);
        cairo_move_to(cr, c * radius * 0.5, s * radius * 0.5);
        cairo_line_to(cr, c * radius * 0.95, s * radius * 0.95);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

TextStyle textStyle(double size, bool bold, Color color, TextAlignment alignment)
{
    TextStyle style;
    style.fontSize = size;
    style.bold = bold;
    style.color = color;
    style.alignment = alignment;
    style.centerVertically = true;
    return style;
}

} // namespace os::theme
