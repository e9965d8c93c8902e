#pragma once

typedef struct _GtkWidget GtkWidget;

// Input for a web engine's widget, made as the display's own events would
// be: pointer buttons and motion, smooth scrolling, keys and focus. The
// widget must be realized (in a shown window). Coordinates are the widget's
// pixels.

namespace os {

enum class PointerEventKind {
    Press,
    // The second press of a double click (GTK reports it after the press).
    DoublePress,
    Release,
    Motion,
};

// The left button: pressed, released, or the pointer moved (with the button
// held when `buttonHeld`).
void sendPointerEvent(GtkWidget* widget, PointerEventKind kind, double x, double y, bool buttonHeld);

// Moves the content under (x, y) by (dx, dy) pixels, as a finger dragging
// it would: content follows the finger, so the page scrolls the other way.
// `width` and `height` are the widget's size, which sets the engine's step.
void sendScrollEvent(GtkWidget* widget, double x, double y, double dx, double dy, int width, int height);

// A key pressed and released. Answers false, sending nothing, when the
// display's keyboard map has no key for `keyval`.
bool sendKeyStroke(GtkWidget* widget, unsigned keyval);

// The widget gains or loses the keyboard focus.
void sendFocusChange(GtkWidget* widget, bool focusIn);

} // namespace os
