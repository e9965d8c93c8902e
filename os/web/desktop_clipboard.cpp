/*
 * Each change of clipboard owner requests the text asynchronously, and the reply sets the
 * pasteboard's string.
 */
#include "os/web/desktop_clipboard.h"

#include "os/services/Pasteboard.h"

#include <gtk/gtk.h>

namespace os {

namespace {

void textArrived(GtkClipboard*, const gchar* text, gpointer)
{
    // Null when the clipboard holds no text; the pasteboard then keeps its old string.
    if (text)
        Pasteboard::general()->setString(text);
}

void ownerChanged(GtkClipboard* clipboard, GdkEvent*, gpointer)
{
    gtk_clipboard_request_text(clipboard, textArrived, nullptr);
}

} // namespace

void followDesktopClipboard()
{
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    // Connecting twice would copy each change twice.
    g_signal_connect(clipboard, "owner-change", G_CALLBACK(ownerChanged), nullptr);
}

} // namespace os
