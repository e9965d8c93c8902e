#pragma once

#include "os/graphics/Geometry.h"

#include <string>

// Facts about the device the application runs on.

namespace os {

// The hardware name of the machine, as uname reports it ("x86_64").
std::string deviceMachineName();

// The version of the system this platform layer stands for, which callers
// use to pick the system's behaviour: the setting "systemVersion"
// (VESPERINE_SYSTEM_VERSION) when given, else kPlatformSystemVersion. The
// kernel's release is no such version (a 4.x kernel would pick the older
// system's behaviour), so it is not reported here.
inline constexpr const char* kPlatformSystemVersion = "6.0";
std::string deviceSystemVersion();

// The user's most preferred language code ("en", "ja"): the first entry of
// the standard user defaults' "AppleLanguages", "en" when there is none.
std::string devicePreferredLanguage();

// The device's model name as people know it ("ThinkPad X1 Carbon"): the
// setting "deviceModel" (VESPERINE_DEVICE_MODEL) when given, else the
// firmware's product name, else "Linux PC".
std::string deviceModelName();

// A stable identifier of this device for services that ask for one: 40
// lower-case hexadecimal digits derived from the machine id (never the id
// itself), else made once at random and kept in the standard user defaults.
std::string deviceUniqueIdentifier();

// The main screen in points: 320 x 480 at scale 1 on every machine.
Size mainScreenSize();

// Whether the device runs applications in the background and switches to
// another application and back (the multitasking question). No here: an
// application handed a URL is not expected to come back with an answer, so
// flows that offer both (a sign-in in another application or in the
// application's own dialog) take the application's own.
bool deviceIsMultitaskingSupported();

// The kind of device the interface is laid out for: always a phone here
// (the 320 x 480 screen).
enum class UserInterfaceIdiom : int { Phone = 0, Pad = 1 };
UserInterfaceIdiom deviceUserInterfaceIdiom();

// How the device is held, as the phone's orientation sensor says it.
enum class DeviceOrientation : int {
    Unknown = 0,
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeLeft = 3,
    LandscapeRight = 4,
    FaceUp = 5,
    FaceDown = 6,
};

// A desktop machine has no orientation sensor: it is held upright
// (portrait) unless tests or the driver say otherwise. Any thread.
DeviceOrientation deviceOrientation();
void setDeviceOrientation(DeviceOrientation orientation);

}
