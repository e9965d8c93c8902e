#pragma once

#include "engine/recognize/eye_patterns.h"

#include <cstdint>
#include <numbers>

// Eye outline fitting: from the six fitted eye points (eye_points.h) a
// twelve-point outline that encloses the eye with a margin, its two ends and
// its upper side moved by the EyeOrg nets, then both point sets turned into
// the eye's output frame and tidied (after the ordering of fitEyeContour,
// eye_fit.h). Its steps, by the names the comments use: shape scaling,
// initial outline, the three net fits (outline inner end, outline outer end, outline upper
// side), output frame,
// lower-side alignment, lid pull.
//
// The twelve outline points, in array order: 0 inner end (beside the inner
// corner), 1 to 4 along the upper side from the inner end toward the outer
// end, 5 outer end, 6 below the outer end, 7 to 10 along the lower side from
// the outer end toward the inner end, 11 below the inner end.
//
// The initial outline and the net fits work in patch units (eye_patterns.h)
// on the record's eyeShape and eyeOutline; the output frame, the lower-side
// alignment and the lid pull in the output frame, whose axes are the crop's
// (x mirrored for eye 0). Searches keep the first best candidate; a search
// whose candidates are all refused leaves its points as they were (outline upper side
// takes its arch with p = q = r = 0).
namespace engine {

// Scale of the outline's distance from the mid line, and the corner-line
// scales of its upper and lower side.
constexpr float kOutlineWidthScale = 1.5f;
constexpr float kOutlineUpperScale = 1.5f;
constexpr float kOutlineLowerScale = 2.0f;
// Points 11 and 6 lie this far below the ends; point 7 at least
// kOutlineLowerMargin below the chord 6-8.
constexpr float kOutlineBelowEnd = 7.0f / 128.0f;
constexpr float kOutlineLowerMargin = 1.0f / 256.0f;

// Outline inner end and outline outer end: an end moves by (b v + a v') / kOutlineEndStepDivisor with
// v the unit direction from the lid centre to the end; the end must stay
// kOutlineEndClearance beyond its corner along x.
constexpr float kOutlineEndStepDivisor = 256.0f;
constexpr float kOutlineEndClearance = 3.0f / 128.0f;
constexpr float kOutlineSearchStart = -10000.0f;

// Outline upper side: arch cos(kArchAngle T) over the axis from the outer to the inner
// end; candidates (p, q, r) raise the side by p / 256, stretch it by
// 1 + 5 q / 128 and tilt it by 0.05 r.
constexpr float kArchAngle = 0.9f * std::numbers::pi_v<float>;
constexpr int32_t kArchRaiseLast = 14;
constexpr int32_t kArchStretchLast = 20;
constexpr int32_t kArchTiltRange = 10;
constexpr int32_t kArchParameterStep = 2;
constexpr int32_t kArchMinRaiseStretch = 2;
constexpr int32_t kArchMaxRaiseStretch = 20;
// r = kArchTiltRange is left out while p + q is below this.
constexpr int32_t kArchFullTiltFrom = 3;
constexpr float kArchRaiseUnit = 1.0f / 256.0f;
constexpr float kArchStretchUnit = 5.0f / 128.0f;
constexpr float kArchTiltUnit = 0.05f;
// Points 2 and 3 must stay this far below the brow along the up axis.
constexpr float kBrowClearance = 1.0f / 128.0f;

// Lower-side alignment: point 0 moves this far along the outline's axis.
constexpr float kOutlineInnerNudge = 1.0f / 256.0f;

// Lid pull: curve steps per patch unit of the upper lid, probe step, and the
// distance from the patch centre beyond which a probe can no longer meet
// the 128 x 128 mask (its corners lie 64 sqrt 2, about 90.5 pixels, away).
constexpr float kLidStepsPerUnit = 192.0f;
constexpr float kLidProbeStep = 0.5f;
constexpr float kLidProbeReach = 96.0f;
constexpr float kLidRatioStart = -100.0f;

// Shape scaling: dst := the six points of src with their distance from the corner
// line (src 3 to src 0) multiplied by t, then their distance from the mid
// line of src multiplied by kOutlineWidthScale. The corners do not depend on
// t. requires: src and dst are distinct arrays.
void scaleEyeShape(const float src[12], float dst[12], float t);

// Initial outline, from six eye points: the upper side from the
// shape scaled by kOutlineUpperScale, the lower side from the shape scaled by
// kOutlineLowerScale, the ends on the scaled corners, points 11 and 6
// kOutlineBelowEnd below them; then point 7 kept kOutlineLowerMargin below
// the chord 6-8 and point 10 below the chord 9-11 (a vertical chord leaves
// its point as it is).
void buildEyeOutline(const float shape[12], float outline[24]);

// Outline inner end, inner end (net 19): candidates a = 0..5, b = 0..10 move points 0
// and 11 together, evaluated only while both stay kOutlineEndClearance
// beyond eye point 0 (larger x); net 19 on the fan from the lid centre
// toward the midpoint of points 0 and 11.
void fitOutlineInnerEnd(EyeFitRecord& fit, EyeFitScratch& scratch);

// Outline outer end, outer end (net 20): as outline inner end for points 5 and 6 with a =
// -10..10, b = -2..20, kept kOutlineEndClearance short of eye point 3
// (smaller x).
void fitOutlineOuterEnd(EyeFitRecord& fit, EyeFitScratch& scratch);

// Outline upper side, upper side (net 21): points 1 to 4 are put on the arch over the
// axis from point 5 to point 0, and the best candidate (p, q, r) by net 21
// on the upper-side rings gives points 0 to 5. A candidate whose point 2 or 3
// comes within kBrowClearance of the brow (along eyeUpDir, brow at
// browOffset from the patch centre) is refused. An outline whose ends
// coincide is left as it is.
void fitOutlineUpperSide(EyeFitRecord& fit, EyeFitScratch& scratch);

// Output frame: count points (x, y) turned about (0.5, 0.5) into the output frame
// of eye 0 or 1 by the eye line (cs, sn): eye 0 (0.5 + dx cs + dy sn,
// 0.5 - dx sn + dy cs), eye 1 (0.5 + dx cs - dy sn, 0.5 + dx sn + dy cs),
// with (dx, dy) = (x - 0.5, y - 0.5).
void turnToOutputFrame(int32_t eye, const float lineDir[2], float* points, int32_t count);

// Lower-side alignment: along the outline's axis e' (from the midpoint of points 5, 6 to
// that of points 0, 11) each lower point takes the position of its upper
// partner (6 of 5, 7 of 4, ..., 11 of 0) and keeps its own across it; point
// 0 first moves kOutlineInnerNudge along e'. Points 1 to 5 stay. An outline
// without an axis is left as it is.
void alignOutlineLowerSide(float outline[24]);

// Lid pull: the mask of the outline (drawn, filled from the patch centre,
// eroded twice) into scratch.mask, then every pixel of the upper-lid curve
// of shape (segments 0-1, 1-2, 2-3) outside the mask is probed back along
// -up until the probe meets the mask; the largest ratio rmax of its height
// to the probe's height along up, when at least 1, pulls points 1 and 2
// toward the patch centre by 1 / rmax along up. A curve pixel outside the
// patch counts as outside the mask; a probe that passes kLidProbeReach below
// the centre without meeting the mask, or whose line passes farther than
// that from the centre, gives no ratio.
// requires: up is a unit vector.
void containUpperLid(EyeFitScratch& scratch, const float up[2], const float outline[24], float shape[12]);

} // namespace engine
