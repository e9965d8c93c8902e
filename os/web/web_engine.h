#pragma once

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

// The web engine of the process: GTK on the display, the GLib main context
// driven from the main run loop, and one engine context whose network
// process and cookie jar every web view shares. Started once, on the first
// web view (or the first question below), and kept for the process.
// Main thread only.

namespace os {

// Whether web pages can be shown: the engine needs a display (X11 or
// Wayland) that GTK can open. The first call tries to start the engine;
// later calls give the same answer. Without a display `reason` (when
// given) says why.
bool webEngineAvailable(std::string* reason = nullptr);

// The shared engine context, or null when the engine is not available.
WebKitWebContext* sharedWebContext();

} // namespace os
