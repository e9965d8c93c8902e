/*
 * Lays out UTF-8 text with pango and measures it, draws it through cairo, or counts the characters
 * that have no glyph. Every call builds its own context and layout, so nothing is kept from one
 * call to the next. Measuring and drawing first settle the font size with trial layouts that are
 * never cut, then build the final layout at that size with the ellipsis allowed. Both use the same
 * helpers, and that keeps a measured size in step with what is drawn.
 */
#include "os/graphics/text.h"

#include <pango/pangocairo.h>

#include <memory>

namespace os {

namespace {

constexpr const char* kFontFamilies = "DejaVu Sans,Noto Sans CJK JP";
// Halvings of the size range when searching the largest size that fits.
constexpr int kShrinkSteps = 12;

// Pango contexts and layouts are reference-counted GObjects, so they are released by dropping a
// reference, not by delete.
struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};
using ContextPtr = std::unique_ptr<PangoContext, GObjectDeleter>;
using LayoutPtr = std::unique_ptr<PangoLayout, GObjectDeleter>;

// A pango context with our font options; when `cr` is given it also follows
// that cairo context's transform and target.
ContextPtr makeContext(cairo_t* cr)
{
    // The default font map stays pango's own and is not released here; only the new context is
    // ours.
    ContextPtr context(pango_font_map_create_context(pango_cairo_font_map_get_default()));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    // Hinted outlines and rounded metrics would make widths jump between sizes, and the size
    // search relies on a smaller size giving a proportionally smaller text.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    pango_cairo_context_set_font_options(context.get(), options);
    // Unrounded glyph positions keep widths proportional to the size.
    pango_context_set_round_glyph_positions(context.get(), FALSE);
    cairo_font_options_destroy(options);
    if (cr)
        pango_cairo_update_context(cr, context.get());
    return context;
}

int toPango(double units)
{
    // Adding a half rounds to nearest for positive values only; callers check for a bound above 0
    // first. A width of 120 becomes 122880.
    return static_cast<int>(units * PANGO_SCALE + 0.5);
}

// `ellipsize` false lays out the whole text so that fitting can be judged.
LayoutPtr makeLayout(
    PangoContext* context, std::string_view text, const TextStyle& style, double fontSize, Size bounds, bool ellipsize)
{
    LayoutPtr layout(pango_layout_new(context));
    // The length is passed because a string_view need not end in a null byte.
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));

    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, kFontFamilies);
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is in device units rather than points, so no screen resolution enters: 17
    // becomes 17408 pango units.
    pango_font_description_set_absolute_size(font, fontSize * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);

    switch (style.alignment) {
    case TextAlignment::Left:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_LEFT);
        break;
    case TextAlignment::Center:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_CENTER);
        break;
    case TextAlignment::Right:
        pango_layout_set_alignment(layout.get(), PANGO_ALIGN_RIGHT);
        break;
    }

    // A one-line text under trial gets no width, because with one it would wrap instead of showing
    // its natural width to fits(). The final layout does get it, as both the ellipsis and the
    // alignment need a width to work against.
    bool wraps = style.maxLines != 1;
    if (bounds.width > 0 && (wraps || ellipsize))
        pango_layout_set_width(layout.get(), toPango(bounds.width));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    if (!ellipsize)
        return layout;

    // Without a line or height limit there is nothing to cut (pango would
    // otherwise ellipsize to one line).
    if (style.maxLines == 0 && !(bounds.height > 0))
        return layout;
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    // Pango reads a negative height as a number of lines per paragraph and a positive one as a
    // distance, so -2 allows two lines each. A line limit takes precedence over the rectangle's
    // height.
    if (style.maxLines > 0)
        pango_layout_set_height(layout.get(), -style.maxLines);
    else if (bounds.height > 0)
        pango_layout_set_height(layout.get(), toPango(bounds.height));
    return layout;
}

// The logical extents span whole line heights and advances, not just the inked pixels, so the
// height doesn't depend on which letters occur.
Size layoutSize(PangoLayout* layout)
{
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return {static_cast<double>(logical.width) / PANGO_SCALE, static_cast<double>(logical.height) / PANGO_SCALE};
}

// Judges a trial layout without an ellipsis, since a cut text would seem to fit at any size.
bool fits(PangoContext* context, std::string_view text, const TextStyle& style, double fontSize, Size bounds)
{
    LayoutPtr layout = makeLayout(context, text, style, fontSize, bounds, false);
    Size size = layoutSize(layout.get());
    if (bounds.width > 0 && size.width > bounds.width)
        return false;
    if (style.maxLines == 0)
        return bounds.height <= 0 || size.height <= bounds.height;
    // Each paragraph may take up to maxLines lines.
    int paragraphs = 1;
    // With maxLines 2, "first\nsecond" counts as two paragraphs and may take four lines in total.
    for (char c : text)
        paragraphs += c == '\n';
    return pango_layout_get_line_count(layout.get()) <= paragraphs * style.maxLines;
}

// The largest size between the minimum and the style's size at which the text
// fits, or the minimum when it fits at none.
double fittingFontSize(PangoContext* context, std::string_view text, const TextStyle& style, Size bounds)
{
    double size = style.fontSize;
    // Shrinking is off unless the minimum lies above 0 and below the style's size.
    if (!(style.minimumFontSize > 0 && style.minimumFontSize < size))
        return size;
    // Trying the full size first returns it exactly; the search below would only come close to it.
    if (fits(context, text, style, size, bounds))
        return size;
    double low = style.minimumFontSize;
    if (!fits(context, text, style, low, bounds))
        return low;
    // From here on `low` fits and `high` does not, and each step keeps it so. Between 4 and 11 the
    // first trial is 7.5, and after 12 halvings the gap is 7 / 4096, under 0.002. Returning `low`
    // gives the side that was seen to fit.
    double high = size;
    for (int i = 0; i < kShrinkSteps; ++i) {
        double middle = (low + high) / 2;
        if (fits(context, text, style, middle, bounds))
            low = middle;
        else
            high = middle;
    }
    return low;
}

} // namespace

TextMetrics measureText(std::string_view text, const TextStyle& style, Size bounds)
{
    ContextPtr context = makeContext(nullptr);
    double fontSize = fittingFontSize(context.get(), text, style, bounds);
    LayoutPtr layout = makeLayout(context.get(), text, style, fontSize, bounds, true);
    return {layoutSize(layout.get()), fontSize};
}

double drawText(cairo_t* cr, std::string_view text, Rect rect, const TextStyle& style)
{
    ContextPtr context = makeContext(cr);
    double fontSize = fittingFontSize(context.get(), text, style, rect.size);
    LayoutPtr layout = makeLayout(context.get(), text, style, fontSize, rect.size, true);

    double y = rect.minY();
    // Text taller than the rectangle gives a negative offset and sticks out equally above and
    // below.
    if (style.centerVertically)
        y += (rect.height() - layoutSize(layout.get()).height) / 2;
    // Saving and restoring gives the caller its own source colour back.
    cairo_save(cr);
    cairo_set_source_rgba(cr, style.color.red, style.color.green, style.color.blue, style.color.alpha);
    // The current point becomes the layout's top left corner; the horizontal alignment happens
    // inside the layout's width.
    cairo_move_to(cr, rect.minX(), y);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
    return fontSize;
}

int missingGlyphCount(std::string_view text, const TextStyle& style)
{
    ContextPtr context = makeContext(nullptr);
    // Laid out without bounds or ellipsis, so characters that drawing would cut off are counted
    // too.
    LayoutPtr layout = makeLayout(context.get(), text, style, style.fontSize, {}, false);
    return pango_layout_get_unknown_glyphs_count(layout.get());
}

} // namespace os
