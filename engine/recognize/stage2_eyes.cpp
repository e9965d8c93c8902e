#include "engine/recognize/stage2_eyes.h"

#include "engine/detect/engine_paths.h"
#include "engine/recognize/eye_patterns.h"
#include "engine/recognize/stage2.h"
#include "engine/recognize/turned_far_eye.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace engine {
namespace {

void storeMapped(
    const EyePair<CropPoint>& cropEyes, int32_t eye, const float* points, int32_t n, int32_t block, PrmBlocks& prm)
{
    const CropPoint eyePoint = cropEyes.eye(eye);
    const float e[2] = {eyePoint.x, eyePoint.y};
    for (int32_t i = 0; i < n; ++i)
        eyePointToCrop(eye, e, &points[2 * i], prm.blocks[block][i]);
    prm.blockCounts[block] = static_cast<float>(n);
}

// An eye whose fitted lids lie closer together than this share of its
// width has collapsed onto one lid line: on a photo the fit misread (an eye
// in make-up and shadow) its points sat on the lower lid, well inside the
// eye, and the closed lid and the drawn eye covered only that sliver. It is
// taken from the other eye, mirrored, when that one is open at least
// kOpenEyeShare (fitted eyes measured 0.12 to 0.53 on sixty photos of the
// face set, squints and sunglasses included; the collapsed one 0.08).
constexpr float kCollapsedEyeShare = 0.1f;
constexpr float kOpenEyeShare = 0.25f;

float distance(const float a[2], const float b[2])
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// The mean gap between an eye block's upper and lower lid points (1 and 5,
// 2 and 4) over the gap between its corners (0 and 3).
float eyeOpenness(const float (*points)[2])
{
    const float width = distance(points[0], points[3]);
    const float gap = 0.5f * (distance(points[1], points[5]) + distance(points[2], points[4]));
    return width > 0.0f ? gap / width : 0.0f;
}

// Block `to` := block `from` mirrored across the line halfway between the
// two eye points and square to the line through them: the other eye's
// shape, its corners and lids in the same order, at this eye's place and
// tilt.
void storeMirrored(const EyePair<CropPoint>& cropEyes, int32_t from, int32_t to, PrmBlocks& prm)
{
    const std::array<float, 4> e = coordinates(cropEyes);
    const float dx = e[0] - e[2], dy = e[1] - e[3];
    const float length = std::hypot(dx, dy);
    const float ux = dx / length, uy = dy / length;
    const float mx = 0.5f * (e[0] + e[2]), my = 0.5f * (e[1] + e[3]);
    const int32_t count = static_cast<int32_t>(prm.blockCounts[from]);
    for (int32_t i = 0; i < count; ++i) {
        const float* p = prm.blocks[from][i];
        const float along = (p[0] - mx) * ux + (p[1] - my) * uy;
        prm.blocks[to][i][0] = p[0] - 2.0f * along * ux;
        prm.blocks[to][i][1] = p[1] - 2.0f * along * uy;
    }
    prm.blockCounts[to] = prm.blockCounts[from];
}

} // namespace

void replaceCollapsedEye(const EyePair<CropPoint>& cropEyes, PrmBlocks& prm)
{
    const float open[2] = {eyeOpenness(prm.blocks[kEyePointBlocks[0]]), eyeOpenness(prm.blocks[kEyePointBlocks[1]])};
    if (std::hypot(cropEyes.eye0.x - cropEyes.eye1.x, cropEyes.eye0.y - cropEyes.eye1.y) <= 0.0f)
        return;
    for (int32_t eye = 0; eye < 2; ++eye) {
        const int32_t other = 1 - eye;
        if (!(open[eye] < kCollapsedEyeShare) || !(open[other] >= kOpenEyeShare))
            continue;
        std::fprintf(stderr, "eye %d fitted closed to a line (%g of its width open), taken from eye %d\n", eye,
            static_cast<double>(open[eye]), other);
        storeMirrored(cropEyes, kEyePointBlocks[other], kEyePointBlocks[eye], prm);
        storeMirrored(cropEyes, kEyeOutlineBlocks[other], kEyeOutlineBlocks[eye], prm);
        return;
    }
}

int32_t loadEyeOrgNets(EyeFitRecord& fit)
{
    for (int32_t k = 0; k < kEyeOrgNetCount; ++k)
        initNet(&fit.eyeOrgNets[k], eyeOrgNetInputCount(k), kStage2NetHidden, 1);
    for (int32_t k = 0; k < kEyeOrgNetCount; ++k) {
        if (loadNetWeights(&fit.eyeOrgNets[k], eyeOrgNetPaths[k]) != kNetLoadOk) {
            std::fprintf(stderr, "eye fitting: net %d not loaded from %s\n", k, eyeOrgNetPaths[k]);
            return kRecogNetsNotLoaded;
        }
    }
    return kRecogOk;
}

void eyePointToCrop(int32_t eye, const float e[2], const float p[2], float out[2])
{
    const float along = eye == 0 ? 0.5f - p[0] : p[0] - 0.5f;
    out[0] = e[0] + along * kEyePatchToCrop;
    out[1] = e[1] + (p[1] - 0.5f) * kEyePatchToCrop;
}

void storeEyeBlocks(const EyeFitRecord& fit, const EyePair<CropPoint>& cropEyes, int32_t eye, PrmBlocks& prm)
{
    storeMapped(cropEyes, eye, fit.eyeShape, kEyeShapePoints, kEyePointBlocks[eye], prm);
    storeMapped(cropEyes, eye, fit.eyeOutline, kEyeOutlinePoints, kEyeOutlineBlocks[eye], prm);
}

EyeFitSource eyeFitSource(const CropPyramid& crop, const FaceLocation& face)
{
    return {crop.gray512.get(), face.cropEyes, face.brows};
}

int32_t fitEyesStage2(const CropPyramid& crop, const FaceLocation& face, EyeFitRecord& fit, PrmBlocks& prm)
{
    int32_t result = loadEyeOrgNets(fit);
    const EyeFitSource source = eyeFitSource(crop, face);
    for (int32_t eye = 0; eye < 2 && result == kRecogOk; ++eye) {
        result = prepareEyeFitInputs(source, eye, fit);
        if (result == kRecogOk)
            result = fitEyeContour(fit, eye);
        if (result == kRecogOk)
            storeEyeBlocks(fit, face.cropEyes, eye, prm);
    }

    fit.eyePatch.reset();
    for (NeuralNet& net : fit.eyeOrgNets)
        freeNet(&net);
    if (result != kRecogOk)
        return result;
    replaceCollapsedEye(face.cropEyes, prm);
    refitFarEye(crop, face, prm);

    for (int32_t block : {kEyePointBlocks[0], kEyePointBlocks[1], kEyeOutlineBlocks[0], kEyeOutlineBlocks[1]})
        printPointLines(prm.blocks[block], static_cast<int32_t>(prm.blockCounts[block]));
    return kRecogOk;
}

} // namespace engine
