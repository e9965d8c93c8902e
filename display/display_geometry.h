#pragma once

// The display screen's geometry: the screen and the movie's size, the bars,
// and where its parts sit, shown and out of sight.

#include "os/graphics/Geometry.h"

#include <cstdint>

namespace display::geometry {

// The plate's side in pixels, and the screen's size.
inline constexpr int32_t kFaceTexSize = 512;
inline constexpr double kScreenWidth = 320;
inline constexpr double kScreenHeight = 480;
inline constexpr int kVideoWidth = 320;
inline constexpr int kVideoHeight = 480;
// Where the countdown panel sits while recording, and out of sight.
inline os::Rect countdownShownFrame()
{
    return {256, 48, 60, 30};
}
inline os::Rect countdownHiddenFrame()
{
    return {320, 44, 60, 30};
}
// The switch knob in the bottom bar, by mode.
inline constexpr double kKnobPhotoX = 243;
inline constexpr double kKnobMovieX = 277;
// The bars: the main pair and the picker's pair have the same sizes.
inline constexpr double kTopBarHeight = 44;
inline constexpr double kBottomBarHeight = 54;
// The coin view: in the main top bar, and in the picker's while it is
// open.
inline os::Rect coinsBaseMainFrame()
{
    return {162, 2, 114, 40};
}
inline os::Rect coinsBasePickerFrame()
{
    return {196, 2, 114, 40};
}
// The GL view while the picker is open, and the picker's places.
inline os::Rect smallFaceFrame()
{
    return {110, 52, 100, 150};
}
inline os::Rect pickerShownFrame()
{
    return {0, 210, 320, 220};
}
inline os::Rect pickerHiddenFrame()
{
    return {0, 485, 320, 220};
}
inline os::Rect selectionBarShownFrame()
{
    return {0, 281, 320, 78};
}
inline os::Rect selectionBarHiddenFrame()
{
    return {0, 485, 320, 78};
}
inline os::Rect shuffleBaseShownFrame()
{
    return {222, 157, 98, 47};
}
inline os::Rect shuffleBaseHiddenFrame()
{
    return {222, 485, 98, 47};
}
// How long the picker shuffle lets the wheels turn before the face shows
// the drawn items.
inline constexpr double kCustomShuffleDelay = 0.3;

} // namespace display::geometry
