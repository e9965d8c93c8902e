#pragma once

// Colours and fonts the application's screens share, from the palette of
// the interface art (resources/ui/_defs.svg): bone-white text on the dark
// grounds, gold for coins, ash for quiet notes.

#include "os/graphics/Geometry.h"
#include "os/ui/Font.h"

namespace app::style {

inline constexpr os::Color kBone{0.902, 0.863, 0.796, 1};
inline constexpr os::Color kOldBone{0.725, 0.671, 0.580, 1};
inline constexpr os::Color kGold{0.949, 0.784, 0.396, 1};
inline constexpr os::Color kGhost{0.624, 0.847, 0.749, 1};

inline const os::Font kTitleFont = os::Font::boldSystemFont(20);
inline const os::Font kBarButtonFont = os::Font::boldSystemFont(13);

}
