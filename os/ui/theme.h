#pragma once

// The look of the built-in controls: colours, sizes and the cairo drawing
// they share, so that every control draws in one style (dark glossy bars,
// rounded light buttons, white text on dark panels).

#include "os/graphics/BitmapContext.h"
#include "os/graphics/Geometry.h"

#include <cairo.h>

#include <string_view>

namespace os::theme {

// Colours.
inline constexpr Color kText{0, 0, 0, 1};
inline constexpr Color kLightText{1, 1, 1, 1};
inline constexpr Color kBlueText{0.2, 0.31, 0.52, 1};
inline constexpr Color kAccent{0.16, 0.47, 0.93, 1};
inline constexpr Color kBarTop{0.42, 0.45, 0.5, 1};
inline constexpr Color kBarBottom{0.16, 0.18, 0.22, 1};
inline constexpr Color kPanel{0.07, 0.11, 0.22, 0.92};
inline constexpr Color kPanelEdge{0.85, 0.88, 0.95, 0.9};
inline constexpr Color kButtonTop{0.99, 0.99, 0.99, 1};
inline constexpr Color kButtonBottom{0.86, 0.87, 0.89, 1};
inline constexpr Color kButtonEdge{0.55, 0.57, 0.6, 1};
inline constexpr Color kDestructiveTop{0.93, 0.33, 0.3, 1};
inline constexpr Color kDestructiveBottom{0.72, 0.1, 0.08, 1};
inline constexpr Color kDimming{0, 0, 0, 0.45};

// A rounded rectangle path (radius cut to half the shorter side).
void roundedRectPath(cairo_t* cr, Rect rect, double radius);
// Fills the current path with a top-to-bottom gradient over `rect`.
void fillGradient(cairo_t* cr, Rect rect, Color top, Color bottom);
void setColor(cairo_t* cr, Color color);
// A glossy bar (toolbars, picker frame): gradient with a light top line.
void drawBar(cairo_t* cr, Rect rect, Color top, Color bottom);
// A rounded push button: light gradient, edge, pressed darker.
void drawButtonFace(cairo_t* cr, Rect rect, double radius, bool pressed, bool enabled);
// Twelve spokes of an activity spinner around `center`, the brightest one
// at `phase` (0 to 11).
void drawSpinner(cairo_t* cr, Point center, double radius, Color color, int phase);

// Centred single-line text in the system font.
TextStyle textStyle(double size, bool bold, Color color, TextAlignment alignment = TextAlignment::Center);

} // namespace os::theme
