#pragma once

// Where a person taps on the display screens, in window points: one table
// per screen, shared by every test that drives it (the application's other
// screens are in app/screens/tap_points_test.h).

#include "os/graphics/Geometry.h"

namespace tap {

// The display screen with its bars shown.
namespace display {
inline constexpr os::Point kBackButton{21, 22};
inline constexpr os::Point kEditButton{74, 22};
inline constexpr os::Point kAddCoinButton{219, 22};
inline constexpr os::Point kHideBarsButton{299, 22};
inline constexpr os::Point kAddMenuButton{32, 453};
inline constexpr os::Point kShuffleButton{88, 453};
inline constexpr os::Point kCameraButton{160, 453};
// While the camera records: the switch between the cameras.
inline constexpr os::Point kSwitch{275, 463};
} // namespace display

// The part picker over the display screen.
namespace picker {
inline constexpr os::Point kPickerBackButton{36, 22};
inline constexpr os::Point kConfirmButton{269, 453};
inline constexpr os::Point kCustomShuffleButton{271, 180};
} // namespace picker

namespace gallery {
inline constexpr os::Point kBackButton{37, 22};
inline constexpr os::Point kEditButton{283, 22};
} // namespace gallery

} // namespace tap
