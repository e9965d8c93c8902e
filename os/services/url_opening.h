#pragma once

#include <string_view>

// Opening URLs in other applications.
//
// Web addresses (http, https) go to the desktop's opener ("xdg-open", or the
// setting "urlOpener" / VESPERINE_URL_OPENER) when a display exists: DISPLAY
// or WAYLAND_DISPLAY is set and SDL_VIDEODRIVER does not ask for the
// off-screen or dummy driver. Other schemes belong to applications that are
// installed when the setting "installedURLSchemes"
// (VESPERINE_INSTALLED_URL_SCHEMES, e.g. "tolvaric,ruskwelllite") lists the
// scheme; no such application exists on this platform, so opening one is
// recorded and answered as done. Every request is written to the log.

namespace os {

// Whether some application opens `url`: a web address, or a scheme listed
// as installed (compared without regard to case). False for text that is no
// URL with a scheme.
bool canOpenURL(std::string_view url);

// Opens `url` as described above. Returns whether it was handed to an
// application: false when nothing opens it, when there is no display for a
// web address, or when the opener cannot be started. The opener runs on its
// own; its outcome is not waited for.
bool openURL(std::string_view url);

// Whether windows can be shown (see above).
bool displayAvailable();

}
