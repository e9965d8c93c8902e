/*
 * Cuts a patch around one eye out of the 512 gray crop, turned so that its rows follow the line
 * through both eyes, and fits the eye shape and its outline on it. The EyeFitRecord carries
 * everything from preparation to fitting: patch, template, directions and brow offset go in, shape
 * and outline come out. The record does not say which eye it was prepared for, so both calls must
 * be given the same eye; a mismatch would pass the checks. Both test their inputs before writing
 * to the record.
 */
#include "engine/recognize/eye_fit.h"

#include "engine/recognize/eye_geometry.h"
#include "engine/recognize/eye_outline.h"
#include "engine/recognize/eye_patterns.h"
#include "engine/recognize/eye_points.h"
#include "engine/recognize/finite_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace engine {
namespace {

// Half the patch side: the patch centre in pixels.
constexpr int32_t kPatchHalf = kEyePatchSide / 2;
// Brow offsets are in patch units: four per crop-normalised unit.
constexpr float kBrowOffsetScale = 4.0f;
// Largest deviation from length 1 accepted for the unit frame vectors.
constexpr float kUnitTolerance = 1.0e-3f;

bool isUnit(const float v[2])
{
    return std::fabs(std::sqrt(v[0] * v[0] + v[1] * v[1]) - 1.0f) <= kUnitTolerance;
}

// The range test matters because the code below tests only for eye 0 and would treat any other
// number as eye 1.
bool validEye(int32_t eye)
{
    if (eye == 0 || eye == 1)
        return true;
    std::fprintf(stderr, "eye fitting refused: no eye %d\n", eye);
    return false;
}

// Fills the patch of one eye from the 512 crop image: pixel (j, i) lies
// at 512 e + along (j) (c, s) + (i - 64) (-s, c), along (j) = 64 - j for the
// mirrored eye 0 and j - 64 for eye 1.
void cutEyePatch(int32_t eye, const float e[2], const float line[2], const uint8_t* gray, uint8_t* patch)
{
    constexpr float kLast = static_cast<float>(kCropSide512 - 1);
    const float c = line[0], s = line[1];
    const float ex = static_cast<float>(kCropSide512) * e[0];
    const float ey = static_cast<float>(kCropSide512) * e[1];
    for (int32_t i = 0; i < kEyePatchSide; ++i) {
        const float up = static_cast<float>(i - kPatchHalf);
        for (int32_t j = 0; j < kEyePatchSide; ++j) {
            // The line direction points from eye 1 to eye 0, so reversing it for eye 0 makes the
            // other eye lie toward higher columns in both patches.
            const float along = static_cast<float>(eye == 0 ? kPatchHalf - j : j - kPatchHalf);
            // Clamping repeats the border pixels where the patch leaves the crop, and keeps the
            // casts below in range. For eye 0 at (0.6, 0.4) with line (1, 0), patch pixel (0, 0)
            // has x = 307.2 + 64 = 371.2 and y = 204.8 - 64 = 140.8, so it reads column 371 of row
            // 140.
            const float x = std::clamp(ex + along * c - up * s, 0.0f, kLast);
            const float y = std::clamp(ey + along * s + up * c, 0.0f, kLast);
            patch[i * kEyePatchSide + j] = gray[static_cast<int32_t>(y) * kCropSide512 + static_cast<int32_t>(x)];
        }
    }
}

int32_t checkEyeFitInputs(const EyeFitRecord& fit, int32_t eye)
{
    if (!validEye(eye))
        return kRecogDegeneratePoints;
    if (!fit.eyePatch) {
        std::fprintf(stderr, "eye fitting refused: no eye patch\n");
        return kRecogNoImage;
    }
    if (!allFinite(fit.eyeShapeTemplate, 2 * kEyeShapePoints) || !allFinite(fit.eyeLineDir, 2) ||
        !allFinite(fit.eyeUpDir, 2) || !allFinite(fit.browOffset, 2) || !isUnit(fit.eyeLineDir) ||
        !isUnit(fit.eyeUpDir)) {
        std::fprintf(stderr, "eye fitting refused: frame values of eye %d unusable (line %g,%g  up %g,%g)\n", eye,
            fit.eyeLineDir[0], fit.eyeLineDir[1], fit.eyeUpDir[0], fit.eyeUpDir[1]);
        return kRecogDegeneratePoints;
    }
    for (int32_t k = 0; k < kEyeOrgNetCount; ++k) {
        const NeuralNet& net = fit.eyeOrgNets[k];
        // A net that the fitting does not run may have any layer sizes without causing a refusal.
        if (!eyeOrgNetRuns(k))
            continue;
        if (net.InputLayer.NumberOfNodes != eyeOrgNetInputCount(k) || net.OutputLayer.NumberOfNodes < 1) {
            std::fprintf(stderr, "eye fitting refused: eye net %d has %d inputs and %d outputs, %d inputs expected\n",
                k, net.InputLayer.NumberOfNodes, net.OutputLayer.NumberOfNodes, eyeOrgNetInputCount(k));
            return kRecogNetsNotLoaded;
        }
    }
    return kRecogOk;
}

} // namespace

int32_t prepareEyeFitInputs(const EyeFitSource& source, int32_t eye, EyeFitRecord& fit)
{
    if (!validEye(eye))
        return kRecogDegeneratePoints;
    if (!source.cropGray512) {
        std::fprintf(stderr, "eye fitting inputs refused: no crop image\n");
        return kRecogNoImage;
    }
    const EyeVec e0 = {source.cropEyes.eye0.x, source.cropEyes.eye0.y};
    const EyeVec e1 = {source.cropEyes.eye1.x, source.cropEyes.eye1.y};
    // The zero fallback can't be mistaken for a direction, so the test below uses it to detect eye
    // points that give none.
    const EyeVec line = unitOr(e0 - e1, {0.0f, 0.0f});
    if (!allFinite(coordinates(source.cropEyes).data(), 4) || !allFinite(coordinates(source.brows).data(), 4) ||
        (line.x == 0.0f && line.y == 0.0f)) {
        std::fprintf(stderr, "eye fitting inputs refused: eye points %g,%g  %g,%g\n", e0.x, e0.y, e1.x, e1.y);
        return kRecogDegeneratePoints;
    }
    // The buffer may start uninitialised because cutEyePatch writes every pixel; a later eye
    // reuses it.
    if (!fit.eyePatch)
        fit.eyePatch = std::make_unique_for_overwrite<uint8_t[]>(kEyePatchPixels);

    const EyeVec eyePoint = eye == 0 ? e0 : e1;
    const EyeVec brow = {source.brows.eye(eye).x, source.brows.eye(eye).y};
    std::memcpy(fit.eyeShapeTemplate, kEyeShapeTemplate, sizeof fit.eyeShapeTemplate);
    fit.eyeLineDir[0] = line.x;
    fit.eyeLineDir[1] = line.y;
    // For eye 0 the perpendicular (-s, c) has its x negated to match the mirrored patch: line
    // (0.8, 0.6) gives (0.6, 0.8) for eye 0 and (-0.6, 0.8) for eye 1.
    fit.eyeUpDir[0] = eye == 0 ? line.y : -line.y;
    fit.eyeUpDir[1] = line.x;
    // The sign follows the same mirroring: for eye 0 at x 0.60 with its brow at 0.65, the offset
    // is -0.2.
    fit.browOffset[0] = (brow.x - eyePoint.x) * (eye == 0 ? -kBrowOffsetScale : kBrowOffsetScale);
    fit.browOffset[1] = (brow.y - eyePoint.y) * kBrowOffsetScale;
    const float e[2] = {eyePoint.x, eyePoint.y};
    cutEyePatch(eye, e, fit.eyeLineDir, source.cropGray512, fit.eyePatch.get());
    return kRecogOk;
}

// Defined here because delete needs the complete EyeFitScratch type.
void EyeFitScratchDelete::operator()(EyeFitScratch* scratch) const
{
    delete scratch;
}

int32_t fitEyeContour(EyeFitRecord& fit, int32_t eye)
{
    const int32_t accepted = checkEyeFitInputs(fit, eye);
    if (accepted != kRecogOk)
        return accepted;
    // Created on the record's first accepted fitting and kept for later ones.
    if (!fit.scratch)
        fit.scratch.reset(new EyeFitScratch());
    EyeFitScratch& scratch = *fit.scratch;

    prepareEyeWorkImage(fit.eyePatch.get(), scratch.work);
    fitEyeHeight(fit, scratch);
    fitEyeWidth(fit, scratch);
    fitInnerCorner(fit, scratch);
    fitOuterCorner(fit, scratch);
    fitLidPoints(fit, scratch);
    // The initial outline is built from these points, so they must be in order first.
    orderEyeShape(fit.eyeShape);

    buildEyeOutline(fit.eyeShape, fit.eyeOutline);
    fitOutlineInnerEnd(fit, scratch);
    fitOutlineOuterEnd(fit, scratch);
    fitOutlineUpperSide(fit, scratch);
    // Shape and outline are turned by the same direction, after the last fit on the patch, so the
    // two steps that follow get both in one frame.
    turnToOutputFrame(eye, fit.eyeLineDir, fit.eyeShape, kEyeShapePoints);
    turnToOutputFrame(eye, fit.eyeLineDir, fit.eyeOutline, kEyeOutlinePoints);
    alignOutlineLowerSide(fit.eyeOutline);
    containUpperLid(scratch, fit.eyeUpDir, fit.eyeOutline, fit.eyeShape);
    return kRecogOk;
}

} // namespace engine
