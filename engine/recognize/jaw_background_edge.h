#pragma once

#include "engine/recognize/head_contour_inputs.h"
#include "engine/recognize/head_outline.h"
#include "engine/recognize/pattern_evaluator.h"
#include "engine/recognize/stage2_inputs.h"

#include <cstdint>

// A side of the fitted jaw line that reaches out over a plain background.
// The side search only knows face shapes from its table and widths from its
// grid, so on a head turned against a flat wall the side toward the wall
// mirrors the other side about the eye-mouth axis and lies in the wall,
// where everything laid out between the jaw's sides (skin layers, the head
// contour pushed out of the jaw) then lands. The cue is plain: the colour
// beyond the jaw point is flat, unlike the face's own skin, and the flat run
// reaches inward from the point to a strong step, the visible face edge.
// The point then moves in to that edge along the eye line. Jaw points on
// the face, on hair or on a busy background stay where the search put them.
namespace engine {

// Lengths in eye distances. The background is read from the jaw point out
// to kEdgeBackgroundReach; every sample there and on the way in must stay
// within kEdgeFlatStep (largest channel difference) of their mean, which
// must differ from the skin by at least kEdgeSkinContrast. Walking in, the
// first sample past kEdgeFlatStep starts the edge; a sample past
// kEdgeStrongStep within kEdgeSoftWidth further in confirms it. The walk
// goes at most kEdgeWalkReach in, and never nearer the eye-mouth axis than
// kEdgeAxisGap. A point moves only when the edge lies at least kEdgeMinPull
// inside it.
constexpr float kEdgeBackgroundReach = 0.3f;
constexpr int32_t kEdgeFlatStep = 18;
constexpr int32_t kEdgeSkinContrast = 40;
constexpr int32_t kEdgeStrongStep = 48;
constexpr float kEdgeSoftWidth = 0.06f;
constexpr float kEdgeWalkReach = 0.8f;
constexpr float kEdgeAxisGap = 0.35f;
constexpr float kEdgeMinPull = 0.04f;

// The skin: the mean colour of a patch of kEdgeSkinRadius eye distances
// around the point halfway from the eyes' midpoint to the mouth.
constexpr float kEdgeSkinRadius = 0.08f;

// The far side of a turned head: the mouth lies at least kProfileTurn (eye
// distances, along the eye line) off the eyes' midpoint, toward that side.
// There the side search mirrors the near side and lies out beyond the
// profile, on hair or a busy background that no flat-colour cue can see.
// Walking in along the eye line from such a point, off the face (its colour
// unlike the face's), the profile is where the face's colour begins and
// carries on inward: the skin's hue (the shares of red and green within
// kProfileHueTolerance, or any warm hue, red's share kProfileWarmth over
// blue's: a far cheek in other light) and from kProfileShade
// (a cheek in shadow, not hair) to kProfileGlare of its light (not a sunlit
// wall of much the skin's hue), for kProfileFaceShare of the kProfileFaceRun
// behind it; the way out to the point is at most kProfileStrayShare such
// colour. The walk stops kProfileAxisGap from the eye-mouth axis, and, in
// the rows of the eyes and of the mouth (kProfileFeatureRows above and
// below them), kProfileFeatureGap beyond the farther eye or mouth point on
// that side: the far eye and the lips' corner stay inside the outline. The
// side moves only when at least kProfileAgreeing points find the profile
// and their moves differ by at most kProfileAgreement: a lone find, or finds
// that disagree, is a walk passing the nose or hair of the skin's colour.
constexpr float kProfileTurn = 0.15f;
constexpr float kProfileHueTolerance = 0.08f;
constexpr float kProfileWarmth = 0.06f;
constexpr float kProfileShade = 0.5f;
constexpr float kProfileGlare = 1.6f;
constexpr float kProfileFaceRun = 0.1f;
constexpr float kProfileFaceShare = 0.7f;
constexpr float kProfileStrayShare = 0.3f;
constexpr float kProfileAxisGap = 0.15f;
constexpr float kProfileFeatureRows = 0.2f;
constexpr float kProfileFeatureGap = 0.05f;
constexpr int32_t kProfileAgreeing = 3;
constexpr float kProfileAgreement = 0.25f;

// Moves the side points of the jaw (crop-normalised, y up; points 0 to 4 and
// 9 to 11, the sides from the top pair down past the mouth) in to the face
// edge where they lie on a plain background, and on a turned head's far side
// in to its profile, reading crop.packed512, face.cropEyes and the
// mouth point for the face's frame, and the eye and mouth blocks of prm.
// returns: how many points moved.
int32_t pullJawSidesOffBackground(const JawInputs& in, float jaw[kJawPointCount][2]);

// The head contour's sides checked the same way: the points from
// kHeadSideTop to kHeadSideBottom down the face (0 on the eye line, 1 at the
// mouth's level). Its own search works on a coarse grid and, where the
// background is not judged uniform, is not refined on colour, so beside a
// plain wall it can lie out in the wall, and the face's mask with it.
// Only where the contour runs within 45 degrees of across the eye line
// (kHeadSideSlope: the cosine of its angle to the eye line at most that).
// Moved points at most kHeadShiftBridge apart along the contour make a run
// that the points between follow; a run must reach kHeadRunLength, and
// beyond it the move fades out over kHeadShiftFade (eye distances). The
// moves are then averaged over kHeadShiftSmoothing points either side.
constexpr float kHeadSideTop = -1.5f;
constexpr float kHeadSideBottom = 1.5f;
constexpr float kHeadSideSlope = 0.7071f;
constexpr float kHeadShiftBridge = 0.4f;
constexpr float kHeadRunLength = 0.25f;
constexpr float kHeadShiftFade = 0.3f;
constexpr int32_t kHeadShiftSmoothing = 2;
// In the rows of the eyes the contour stays kEyeClearance beyond the
// farther eye corner on its side (eye distances), narrowing to nothing
// kEyeClearanceHeight above and below the eye line: the face's edge fades
// in over some way inside the contour, and the drawn eyes behind the face
// must not show through it.
constexpr float kEyeClearance = 0.65f;
constexpr float kEyeClearanceHeight = 0.4f;

// A side point whose contour cuts through the head (the colour kHeadPushLocal
// either side of it alike) moves out instead, to where a plain background
// (as above: flat, brighter than the skin and apart from it, behind a strong
// step) begins within kHeadPushReach along the eye line, when the way there
// is skin: a strongly turned head's near side, where the fit lies in front
// of the ear and cuts through it and the cheek. Skin there: the share of red
// and of green in the colour within kHeadPushHueTolerance of the skin's and
// its light at least kHeadPushShade of the skin's, for kHeadPushSkinShare of
// the way, with no other stretch longer than kHeadPushGap (the ear's fold).
constexpr float kHeadPushReach = 1.0f;
constexpr float kHeadPushLocal = 0.1f;
constexpr float kHeadPushHueTolerance = 0.06f;
constexpr float kHeadPushShade = 0.75f;
constexpr float kHeadPushSkinShare = 0.6f;
constexpr float kHeadPushGap = 0.2f;

// Moves the n points of a head contour (stage-2 coordinates, y up) that lie
// on a plain background in to the head's edge along the eye line, and those
// that cut through the head on its near side out to it, reading
// in.work.pixels through the stage-2 sampling of in.prm.contourBottom and
// in.prm.contourTop, with the face's frame from head.anchorPoints and the
// eyes from in.stage2.blocks.
// returns: how many points the kept runs hold (0: the contour is unchanged).
int32_t pullHeadSidesOffBackground(const HeadContourInputs& in, const HeadOutline& head, int32_t n, float* points);

} // namespace engine
