#pragma once

// The general pasteboard follows the desktop's clipboard: whenever another
// program, or a page of a web view, puts text on the clipboard, the text
// becomes the general pasteboard's string (os::Pasteboard::general()), which
// posts PasteboardChangedNotification with the text type added. The engine
// starts it with GTK (webEngineAvailable()), so it runs wherever there is a
// display.

namespace os {

// Starts following the clipboard. Main thread, GTK started; once.
void followDesktopClipboard();

} // namespace os
