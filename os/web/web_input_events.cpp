/*
 * Builds GDK events by hand and gives them straight to a widget, without a trip through the
 * windowing system. The send functions first check that the widget is realized, because newEvent
 * needs its GdkWindow; they then fill in the event and dispatch it synchronously. The event is
 * freed once the widget's handlers have returned.
 */
#include "os/web/web_input_events.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace os {

namespace {

// The engine moves a page by size^(2/3) pixels (the view's height for
// vertical, its width for horizontal scrolling) for one unit of a smooth
// scroll event's delta, as GTK's own scrolling does.
double pixelsPerScrollUnit(int size)
{
    // The lower bound of 1 keeps a zero or negative size from causing a division by zero or a NaN
    // in sendScrollEvent. A size of 512 gives 64 pixels a unit.
    return std::pow(std::max(size, 1), 2.0 / 3.0);
}

GdkDevice* pointerDevice()
{
    return gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
}

GdkDevice* keyboardDevice()
{
    return gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default()));
}

// A new event of `type` for the widget's window, from `device`.
GdkEvent* newEvent(GtkWidget* widget, GdkEventType type, GdkDevice* device)
{
    GdkEvent* event = gdk_event_new(type);
    // gdk_event_free releases the event's window, so the event needs a reference of its own;
    // otherwise each event would use up one that belongs to the widget.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->any.send_event = TRUE;
    if (device)
        gdk_event_set_device(event, device);
    return event;
}

void deliver(GtkWidget* widget, GdkEvent* event)
{
    gtk_widget_event(widget, event);
    gdk_event_free(event);
}

} // namespace

void sendPointerEvent(GtkWidget* widget, PointerEventKind kind, double x, double y, bool buttonHeld)
{
    if (!gtk_widget_get_realized(widget))
        return;
    if (kind == PointerEventKind::Motion) {
        GdkEvent* event = newEvent(widget, GDK_MOTION_NOTIFY, pointerDevice());
        event->motion.time = GDK_CURRENT_TIME;
        // The root coordinates repeat the widget's own, wherever the window is on the screen.
        event->motion.x = event->motion.x_root = x;
        event->motion.y = event->motion.y_root = y;
        event->motion.state = buttonHeld ? GDK_BUTTON1_MASK : 0;
        deliver(widget, event);
        return;
    }
    // One call makes one event, so a double click takes Press, Release, Press, DoublePress,
    // Release, in GDK's order. `buttonHeld` plays no part in these kinds.
    GdkEventType type = kind == PointerEventKind::Press ? GDK_BUTTON_PRESS
        : kind == PointerEventKind::DoublePress         ? GDK_2BUTTON_PRESS
                                                        : GDK_BUTTON_RELEASE;
    GdkEvent* event = newEvent(widget, type, pointerDevice());
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = event->button.x_root = x;
    event->button.y = event->button.y_root = y;
    event->button.button = 1;
    // GDK's state describes the moment just before the event: the button is not yet down at a
    // press and is still down at a release.
    event->button.state = kind == PointerEventKind::Release ? GDK_BUTTON1_MASK : 0;
    deliver(widget, event);
}

void sendScrollEvent(GtkWidget* widget, double x, double y, double dx, double dy, int width, int height)
{
    if (!gtk_widget_get_realized(widget))
        return;
    GdkEvent* event = newEvent(widget, GDK_SCROLL, pointerDevice());
    event->scroll.time = GDK_CURRENT_TIME;
    event->scroll.x = event->scroll.x_root = x;
    event->scroll.y = event->scroll.y_root = y;
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    // The sign turns because a positive delta scrolls towards the page's end, while a positive dy
    // drags the content down. With a height of 512, dy = 128 gives delta_y = -2, which takes the
    // page back by 128 pixels.
    event->scroll.delta_x = -dx / pixelsPerScrollUnit(width);
    event->scroll.delta_y = -dy / pixelsPerScrollUnit(height);
    deliver(widget, event);
}

bool sendKeyStroke(GtkWidget* widget, unsigned keyval)
{
    if (!gtk_widget_get_realized(widget))
        return false;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    if (!gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &count) || count == 0) {
        g_free(keys);
        return false;
    }
    // Several keys may produce the keyval; the first entry is used. It is copied out before the
    // array is freed.
    GdkKeymapKey key = keys[0];
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = newEvent(widget, type, keyboardDevice());
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = static_cast<guint16>(key.keycode);
        event->key.group = static_cast<guint8>(key.group);
        // Level 1 is the shifted one: on a usual Latin layout 'A' carries the Shift mask and 'a'
        // carries none. No separate event is sent for the Shift key itself.
        event->key.state = key.level == 1 ? GDK_SHIFT_MASK : 0;
        deliver(widget, event);
    }
    return true;
}

void sendFocusChange(GtkWidget* widget, bool focusIn)
{
    if (!gtk_widget_get_realized(widget))
        return;
    GdkEvent* event = newEvent(widget, GDK_FOCUS_CHANGE, keyboardDevice());
    event->focus_change.in = focusIn ? TRUE : FALSE;
    // Unlike a plain gtk_widget_event, this also updates the widget's own has-focus state. It does
    // not take over the event, which is therefore freed here.
    gtk_widget_send_focus_change(widget, event);
    gdk_event_free(event);
}

} // namespace os
