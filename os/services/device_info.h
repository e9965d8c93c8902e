#pragma once

#include "os/graphics/Geometry.h"

#include <string>

// Facts about the device the application runs on.

namespace os {

// The hardware name of the machine, as uname reports it ("x86_64").
std::string deviceMachineName();

// The system version text ("6.1.0"): the setting "systemVersion"
// (VESPERINE_SYSTEM_VERSION) when given, else the kernel release up to its
// first "-".
std::string deviceSystemVersion();

// The user's most preferred language code ("en", "ja"): the first entry of
// the standard user defaults' "AppleLanguages", "en" when there is none.
std::string devicePreferredLanguage();

// The main screen in points: 320 x 480 at scale 1 on every machine.
Size mainScreenSize();

}
