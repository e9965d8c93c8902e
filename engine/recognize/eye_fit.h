#pragma once

#include "engine/recognize/eye_fit_record.h"
#include "engine/recognize/face_points.h"
#include "engine/recognize/recognition_state.h"

#include <cstdint>

// Fitting of one eye: six eye points (eye_points.h) and a twelve-point
// outline around them (eye_outline.h), found in a 128 x 128 gray patch of
// the eye by the 22 EyeOrg perceptrons.
//
// fitEyeContour runs these stages, by the names the comments use: height
// fit, width fit, inner corner, outer corner, lid points and ordering (the
// eye points), then initial outline, outline inner end, outline outer end,
// outline upper side, output frame, lower-side alignment and lid pull (the
// outline).
//
// The stage-2 driver fits both eyes in turn with one EyeFitRecord: for
// each, prepareEyeFitInputs (or its own equivalent) sets the record's
// inputs, fitEyeContour fits the eye, and the driver copies eyeShape and
// eyeOutline out before the next eye. The second eye starts afresh from the
// template.
//
// Patch coordinates: 1.0 = 128 patch pixels; the patch centre (0.5, 0.5) is
// the eye point; x runs along the eye line toward the other eye (eye 0's
// patch is cut mirrored), y across it, larger y higher in the face.
// The results are in the eye's output frame: the patch coordinates turned
// about the centre so that the axes are the crop's, x mirrored for eye 0. An
// output point (x, y) of eye e lies at crop-normalised
//   eye 0: (e.x + (0.5 - x) / 4, e.y + (y - 0.5) / 4),
//   eye 1: (e.x + (x - 0.5) / 4, e.y + (y - 0.5) / 4).
namespace engine {

// The template eye shape every fitting starts from (patch units): inner
// corner, upper lid inner and outer point, outer corner, lower lid outer and
// inner point.
constexpr float kEyeShapeTemplate[2 * kEyeShapePoints] = {
    0.640625f,
    0.484375f,
    0.578125f,
    0.5546875f,
    0.4453125f,
    0.5546875f,
    0.375f,
    0.4921875f,
    0.453125f,
    0.46875f,
    0.5546875f,
    0.4609375f,
};

// What prepareEyeFitInputs reads of stage 1's results: the 512 gray crop
// image, the eye points and the brow points (crop-normalised).
struct EyeFitSource {
    const uint8_t* cropGray512;
    EyePair<CropPoint> cropEyes;
    EyePair<CropPoint> brows; // above eye 0, above eye 1
};

// Sets the inputs of fitEyeContour(fit, eye) from stage 1's results:
// eyeShapeTemplate := kEyeShapeTemplate; eyeLineDir := the unit vector
// (c, s) from eye 1 to eye 0 of cropEyePoints; eyeUpDir := (s, c) for eye 0,
// (-s, c) for eye 1; browOffset := 4 (brow - eye) of this eye's browPoints
// entry, x negated for eye 0; eyePatch (allocated when absent) := pixel
// (column j, row i) of cropGray512 nearest below (X, Y) = 512 e + (64 - j)
// (c, s) + (i - 64) (-s, c) for eye 0 and 512 e + (j - 64) (c, s) + (i - 64)
// (-s, c) for eye 1, read inside the image.
// returns: kRecogOk; kRecogNoImage without cropGray512;
//   kRecogDegeneratePoints when eye is not 0 or 1, or the eye or brow points
//   are not finite or the eye points coincide. Nothing changes on refusal.
int32_t prepareEyeFitInputs(const EyeFitSource& source, int32_t eye, EyeFitRecord& fit);

// Fits eye 0 or 1.
// requires: eyePatch, eyeShapeTemplate, eyeLineDir, eyeUpDir and browOffset
//   set for this eye; eyeOrgNets[k] initialised with eyeOrgNetInputCount(k)
//   inputs (eye_patterns.h), 4 hidden units and one output, their weights
//   loaded (the fitting cannot tell weights that did not load).
// ensures: kRecogOk with eyeShape (six points) and eyeOutline (twelve) in the
//   eye's output frame, eyeRingFrame and the nets' inputs as last used.
//   kRecogNoImage without eyePatch; kRecogDegeneratePoints when eye is not 0
//   or 1 or a frame value is not finite or eyeLineDir or eyeUpDir is not a
//   unit vector; kRecogNetsNotLoaded when a net the fitting runs lacks its
//   inputs or output. Each refusal prints why on standard error and changes
//   nothing.
// Allocates nothing: its working memory is the process's one EyeFitScratch
// (one fitting at a time, like the rest of the recognition state).
int32_t fitEyeContour(EyeFitRecord& fit, int32_t eye);

} // namespace engine
