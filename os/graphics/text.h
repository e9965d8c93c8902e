#pragma once

// Text layout and drawing with pango over fontconfig. Latin text is set in
// DejaVu Sans, Japanese in Noto Sans CJK JP; sizes are in user-space units
// (points, one pixel each at scale 1). Hinting is off so that measuring and
// drawing agree at every size and transform.

#include "os/graphics/Geometry.h"

#include <cairo.h>

#include <string_view>

namespace os {

enum class TextAlignment { Left, Center, Right };

struct TextStyle {
    double fontSize = 17;
    bool bold = false;
    Color color;                                   // opaque black
    TextAlignment alignment = TextAlignment::Left; // within the rectangle's width
    // Lines per paragraph: 1 keeps each paragraph on one line; 0 wraps into as
    // many lines as the rectangle's height holds. Text that still does not fit
    // ends in an ellipsis.
    int maxLines = 1;
    // Above 0 and below fontSize: the size shrinks, down to this minimum,
    // until the text fits the rectangle without an ellipsis.
    double minimumFontSize = 0;
    // Lines centred in the rectangle's height (as a label sets them) instead
    // of starting at its top.
    bool centerVertically = false;
};

struct TextMetrics {
    Size size;       // width of the widest line, height of all lines
    double fontSize; // the size used after any shrinking
};

// How `text` comes out when drawn into a rectangle of `bounds` size. A bounds
// width of 0 or less means unlimited width; a height of 0 or less unlimited
// height.
TextMetrics measureText(std::string_view text, const TextStyle& style, Size bounds);

// Draws `text` (UTF-8) into `rect` of the context's user space. Lines run
// towards larger y from the rectangle's minimum y, glyphs upright when y
// points down (a top-left context; in a bottom-left one the text comes out
// upside down). Returns the font size used.
double drawText(cairo_t* cr, std::string_view text, Rect rect, const TextStyle& style);

// Characters of `text` that no installed font has a glyph for (drawn as
// boxes); 0 when the fonts cover the text.
int missingGlyphCount(std::string_view text, const TextStyle& style);

} // namespace os
