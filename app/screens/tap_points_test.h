#pragma once

// Where a person taps on the application's screens, in window points: one
// table per screen, shared by every test that drives it, so that a button
// that moves is mended in one place. The display screens' tables are in
// display/tap_points_test.h.

#include "os/graphics/Geometry.h"

namespace tap {

namespace start {
inline constexpr os::Point kInfoButton{296, 22};
inline constexpr os::Point kAddSpiritsButton{96, 22};
inline constexpr os::Point kStartButton{160, 301};
inline constexpr os::Point kPresentButton{37, 305};
inline constexpr os::Point kThumbnail{52, 364};
inline constexpr os::Point kRuskwell{66.5, 432.5};
inline constexpr os::Point kQuorvane{160, 432.5};
inline constexpr os::Point kTolvaric{253.5, 432.5};
inline constexpr os::Point kBonusBox{160, 240};
} // namespace start

// The chooser of the photo's source.
namespace inputSelect {
inline constexpr os::Point kBackButton{37, 22};
inline constexpr os::Point kCamera{56, 378};
inline constexpr os::Point kLibrary{160, 378};
inline constexpr os::Point kAlbum{264, 378};
} // namespace inputSelect

// The photo library's picker.
namespace photoPicker {
inline constexpr os::Point kFirstPhoto{41, 85};
} // namespace photoPicker

// The camera screen.
namespace imageGet {
inline constexpr os::Point kCancel{46, 22};
inline constexpr os::Point kLibrary{32, 458};
} // namespace imageGet

// The point editor.
namespace editor {
inline constexpr os::Point kBackButton{37, 22};
inline constexpr os::Point kDoneButton{283, 453};
} // namespace editor

namespace info {
inline constexpr os::Point kBackButton{37, 22};
inline constexpr os::Point kSocialNetButton{160, 249};
inline constexpr os::Point kMicroblogButton{160, 295};
inline constexpr os::Point kRuskwell{66.5, 390.5};
inline constexpr os::Point kQuorvane{160, 390.5};
inline constexpr os::Point kTolvaric{253.5, 390.5};
} // namespace info

// The coin store.
namespace getCoin {
inline constexpr os::Point kBackButton{37, 22};
inline constexpr os::Point kBuy2400{261, 138};
inline constexpr os::Point kBuy12000{261, 306};
} // namespace getCoin

// The spirits (blood) store.
namespace getBlood {
inline constexpr os::Point kBackButton{37, 22};
inline constexpr os::Point kBuy10{261, 162};
inline constexpr os::Point kBuyInfinite{261, 330};
inline constexpr os::Point kRestoreButton{160, 412};
} // namespace getBlood

} // namespace tap
