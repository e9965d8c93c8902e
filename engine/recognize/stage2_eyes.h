#pragma once

#include "engine/recognize/crop_pyramid.h"
#include "engine/recognize/eye_fit.h"
#include "engine/recognize/face_location.h"
#include "engine/recognize/prm_blocks.h"

#include <cstdint>

// The eye step of stage 2: both eyes fitted by the 22 EyeOrg nets
// (eye_fit.h) and their six points and twelve outline points turned into
// blocks 1, 2, 4 and 5 of FaceData.prm, crop-normalised.
namespace engine {

// Blocks of each eye: points and outline.
constexpr int32_t kEyePointBlocks[2] = {1, 2};
constexpr int32_t kEyeOutlineBlocks[2] = {4, 5};

// The eye patch spans a quarter of the crop: one patch unit is this many
// crop-normalised units.
constexpr float kEyePatchToCrop = 0.25f;

// The 22 EyeOrg nets of fit with their input counts, 4 hidden units and one output,
// then their weights from eyeOrgNetPaths.
// returns: kRecogOk; kRecogNetsNotLoaded (message on standard error) when a
//   weight file does not load.
int32_t loadEyeOrgNets(EyeFitRecord& fit);

// A fitted point p of eye 0 or 1 (the eye's output frame, patch units) to
// crop-normalised coordinates around the eye point e:
// eye 0: (e.x + (0.5 - p.x) / 4, e.y + (p.y - 0.5) / 4),
// eye 1: (e.x + (p.x - 0.5) / 4, e.y + (p.y - 0.5) / 4).
void eyePointToCrop(int32_t eye, const float e[2], const float p[2], float out[2]);

// eyeShape and eyeOutline of the eye just fitted into its two blocks around
// its crop eye point, with their counts 6 and 12.
void storeEyeBlocks(const EyeFitRecord& fit, const EyePair<CropPoint>& cropEyes, int32_t eye, PrmBlocks& prm);

// An eye whose fitted lids lie closer together than 0.1 of its width (the
// fit collapsed onto one lid line) while the other's are open at least 0.25
// of its own: the eye's point and outline blocks become the other eye's,
// mirrored across the line halfway between the eye points (cropEyes).
// Nothing else changes.
void replaceCollapsedEye(const EyePair<CropPoint>& cropEyes, PrmBlocks& prm);

// What the eye fitting reads of stage 1's results.
EyeFitSource eyeFitSource(const CropPyramid& crop, const FaceLocation& face);

// The whole eye step on stage 1's crop images and points, with the fitting's
// record: nets, eye 0, eye 1, blocks (collapsed eye, turned far eye), the
// point lines of blocks 1, 2, 4, 5 printed. The eye patch and the nets are
// released whatever the result.
// returns: kRecogOk, or the failure of loadEyeOrgNets, prepareEyeFitInputs
//   or fitEyeContour (the blocks of an eye that failed are unchanged).
int32_t fitEyesStage2(const CropPyramid& crop, const FaceLocation& face, EyeFitRecord& fit, PrmBlocks& prm);

} // namespace engine
