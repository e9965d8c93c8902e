#pragma once

#include "engine/recognize/crop_pyramid.h"
#include "engine/recognize/face_location.h"
#include "engine/recognize/prm_blocks.h"

#include <cstdint>

// The far eye of a turned head, fitted again to the photo's own eye. The
// eye nets learned frontal eyes: on a head turned well away the far eye is
// foreshortened and tucked against the profile, and its fitted outline came
// out a frontal eye's size around the eye point, lower and nearer the nose
// than the eye (the drawn eyeball then sat on a pale disc of cheek past the
// profile). The photo's eye is the dark blob (lashes, iris, the opening)
// against the skin around the fitted eye; the fitted points are moved onto
// it and shrunk to its width, never widened.
namespace engine {

// How far the mouth lies beside the eyes' midpoint, along the eye line in
// eye distances, for the head to count as turned and its far eye (the one
// the mouth lies toward) to be fitted again.
constexpr float kTurnedMouthOffset = 0.3f;

// The dark blob's share of the search window beyond which it is no eye but
// a lens, a shadow or hair, and is left alone; and the least share it needs.
constexpr float kFarEyeMostDark = 0.35f;
constexpr float kFarEyeLeastDark = 0.02f;

// The far eye's point and outline blocks (kEyePointBlocks, kEyeOutlineBlocks
// of stage2_eyes.h) moved and shrunk onto the photo's eye in crop.gray512.
// Returns the eye refitted (0 or 1), or -1 when the head is not turned that
// far, the image is missing or no dark blob of an eye's size is found.
int32_t refitFarEye(const CropPyramid& crop, const FaceLocation& face, PrmBlocks& prm);

} // namespace engine
