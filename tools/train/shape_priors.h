#pragma once

// The recognition stages' shape priors, built from the labelled faces'
// 68-point jaws and face ovals instead of drawn by hand:
// - the 32 face-side shape bitmaps ("ago_data/yokoNN.bmp"): which (eye level,
//   halfway, mouth level) widths of one side of the face occur;
// - the jaw template ("AgoOrg2/headtemplate.txt"): the mean jaw in the
//   template frame;
// - the chin-depth prior ("ago_map.bmp"): which chin depths go with which
//   mouth depth;
// - the mean head outline ("meancont.txt"): the mean face oval above the
//   mouth widened and raised to the whole head with its hair, in the head
//   frame.
// Each face is measured in the frame its stage uses (see the functions).

#include "tools/train/face_data.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace train {

// A face side as stage 1 measures it: its distance from the mouth along the
// eye axis, in eye distances, at eye level, halfway and at mouth level
// (stage 1's face frame: origin the mouth, axes the eye line and the line
// from the mouth to the eye midpoint, the latter in mouth-to-eye units).
// Both sides of a face, the left one mirrored. False when the jaw does not
// span the three levels.
bool faceSides(const LabelledFace& face, std::array<float, 3>& right, std::array<float, 3>& left);

// The 32 bitmap files: file k, row r, column c marks the shape
// (0.8 + 0.025 k, 0.8 + 0.025 r, 0.6 + 0.025 c) when a labelled side lies
// within one step of it on every level, it narrows downward (mouth level
// below halfway, halfway at most one step wider than eye level).
std::vector<std::vector<uint8_t>> sideShapeBitmaps(const std::vector<LabelledPhoto>& photos, int32_t& marked);

// The jaw template: 12 points (s, t) in the template frame (origin the
// mouth, t along the mouth-to-eye-midpoint axis, s across it toward the
// picture's right, both in mouth-to-eye distances), mirror symmetric
// (point k mirrors point (13 - k) mod 12). Points 2 to 11 are the mean of
// the jaw points 16, 14, 12, 10, 9, 7, 6, 4, 2, 0; the top pair 0 and 1 sits
// at t = 1.35 on the mean face oval.
std::vector<float> jawTemplate(const std::vector<LabelledPhoto>& photos);
std::string jawTemplateText(const std::vector<float>& points);

// The 32 x 32 chin-depth prior as read by the jaw search: row r stands for
// a mouth depth dm / de = 0.7 + (r + 0.5) / 32 (mouth-to-eye-midpoint over
// eye distance), column c for a chin depth |chin - eyes| / dm =
// 1.2 + (c + 0.5) / 32. The value is 255 on the chin depth the labelled
// faces show for that mouth depth (a straight-line fit) and falls off with
// the distance in residual deviations, to 0.3 x 255 at 2.5 of them.
std::vector<uint8_t> chinDepthMap(const std::vector<LabelledPhoto>& photos);

// The mean face oval, n points, in the head frame (origin the eye midpoint,
// x in half eye distances toward eye 0, y in eye-to-mouth distances toward
// the mouth): from the lower end on the side of eye 1 (where the oval
// crosses y = 1.15, below the mouth) up over the top to the lower end on
// the other side, mirror symmetric, evenly spaced along the oval.
std::vector<float> meanFaceOval(const std::vector<LabelledPhoto>& photos, int32_t n);

// The outline of the whole head, hair included, about a face oval of the
// form above: every x widened by 1.4, every point above the eyes raised by
// 2.3 (the ends below the mouth keep their height). The labels mark no hair,
// so the head's proportions to the oval are fixed. Stage 3 seeds the
// background outside a widened copy of this outline and searches the head's
// edge outward from it; an outline as small as the face oval seeds the hair
// as background and cuts the head off at the temples and the hairline.
std::vector<float> headOutline(const std::vector<float>& oval);

// The mean head outline: headOutline of meanFaceOval.
std::vector<float> meanContour(const std::vector<LabelledPhoto>& photos, int32_t n);
std::string meanContourText(const std::vector<float>& points);

} // namespace train
