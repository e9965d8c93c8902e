#pragma once

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

// The web engine of the process: GTK on the display, the GLib main context
// driven from the main run loop, one engine context whose network process
// and cookie jar every web view shares (the jar kept in step with
// HttpCookieStorage::shared(), web_cookie_bridge.h), and the general
// pasteboard following the desktop's clipboard (desktop_clipboard.h).
// Started once, on the first web view (or the first question below), and
// kept for the process. Main thread only.

namespace os {

// Whether web pages can be shown: the engine needs a display (X11 or
// Wayland) that GTK can open. The first call tries to start the engine;
// later calls give the same answer. Without a display `reason` (when
// given) says why.
bool webEngineAvailable(std::string* reason = nullptr);

// Whether the engine was asked for yet in this process (its answer is then
// fixed), for tests that need the first question.
bool webEngineAsked();

// The shared engine context, or null when the engine is not available.
WebKitWebContext* sharedWebContext();

} // namespace os
