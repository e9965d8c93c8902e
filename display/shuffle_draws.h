#pragma once

// The random draws of the display's two shuffles, over the process-wide
// sequence (engine/detect/random.h); the caller seeds it. Every draw repeats
// until its result differs from the group's current value, and keeps the
// current value at once when the group offers no other candidate, so a draw
// always ends and never indexes an empty list.

#include <cstdint>
#include <span>

namespace display {

// An index in 0 .. n - 1 from the next value r of the sequence:
// (r & 0xFFFF) * n / 65535 - 0.001, truncated toward zero.
// Requires: n >= 1.
int32_t drawIndex(int32_t n);

// ---- The main shuffle: owned and free items only ----

// A special item: none (-1) for the first 24 of n = sp + ssp + 24 draws,
// else a free "sp" item, else spCount + a free "ssp" item. None may repeat
// a current none; any other current value is not drawn again.
int32_t drawFreeSpecial(std::span<const int> freeSp, std::span<const int> freeSsp, int32_t spCount, int32_t current);

// One of the free items (expression, eyes, teeth), other than `current`.
int32_t drawFreeItem(std::span<const int> freeItems, int32_t current);

// None (-1) or one of the free skins, other than `current` (none included).
int32_t drawFreeSkin(std::span<const int> freeSkins, int32_t current);

// ---- The picker shuffle: every item of a wheel, priced ones included ----

// Item 0 .. count - 1 of a wheel, or none (-1) too when `hasNone`, other
// than `current`.
int32_t drawWheelItem(int32_t count, bool hasNone, int32_t current);

}
