// What a photo face's texture shows around each eye, looked at once when the
// face is loaded (the package loader holds the texture's pixels then), so
// that the lids and eyes are drawn as the photo allows:
// - whether the eye can be seen at all: behind dark lenses it cannot, and a
//   drawn eye there would show as shards on the glass;
// - the closed lid's own picture: the colour and light of the skin right
//   above the lid, smoothed along it (under a shadow there, the colour and
//   light of the skin below the eye), with the fine grain of the skin below
//   the eye, shaded as a rounded lid down to the lash line, which a lid shows
//   as it closes instead of the photo's skin stretched down into streaks (of
//   the brow, a glasses rim, the lid's own creases).
#pragma once

#include <cstdint>

#include "runtime/lib/face_model.h"

namespace runtime {

// The closed lids' picture: one kClosedLidWidth x kClosedLidHeight half per
// eye (right eye on the left), u along the lid from its first contour point
// to its last, v from above the open eye's upper rim (0) to the
// lash line (kClosedLidLashLine), below which it fades out within a row or
// two (the skin under the lashes stays the photo's own); the picture fades
// in over its top kClosedLidFeather share of the way to the lash line, drawn
// above the rim, and is opaque from the rim's top down; the rim takes the
// next kClosedLidRimShare of the way, down to the open eye's upper line.
// Rows in texture order (the first row is v = 0).
constexpr int32_t kClosedLidWidth = 64;
constexpr int32_t kClosedLidHeight = 32;
constexpr float kClosedLidLashLine = 0.75f;
constexpr float kClosedLidFeather = 0.1f;
constexpr float kClosedLidRimShare = 0.2f;
constexpr int32_t kClosedLidTextureWidth = 2 * kClosedLidWidth;

// Looks at the RGBA face texture (width x height, bottom row first, as the
// package stores it) around both eyes of a photo-eye face: sets
// face.eyeHidden and face.lidUnderLens and paints the closed lids into
// `closedLids`
// (kClosedLidTextureWidth x kClosedLidHeight x 4 bytes; the top of each
// lid meets the skin above it in its colour, and the lid carries the fine
// grain of the skin below its eye). For a
// drawn-eye face it only clears face.eyeHidden and face.lidUnderLens.
// Requires: both fine contours hold 4 to 32 points; width, height >= 2.
// Ensures: true when `closedLids` was painted.
bool examineEyeRegions(FaceModel& face, const uint8_t* rgba, int32_t width, int32_t height, uint8_t* closedLids);

// Behind clear lenses with dark rims a downcast eye shows as a slit along
// the top of its opening: repaints that band of the RGBA face texture (as
// examineEyeRegions reads it) with the skin between the eye and the rim,
// darkening into a lash line, so that only the drawn eye shows in the
// opening, and sets face.openingTop to where the texture's see-through
// opening begins below that eye's upper line (0 for the other eyes). Called
// before examineEyeRegions, whose closed lids then take that skin. Nothing
// but face.openingTop cleared for a drawn-eye face or an eye without such a
// rim.
// Requires: both fine contours hold 4 to 32 points; width, height >= 2.
void coverSlitsUnderRims(FaceModel& face, uint8_t* rgba, int32_t width, int32_t height);

} // namespace runtime
