#include "engine/recognize/stage2_eyes.h"

#include "engine/detect/engine_paths.h"
#include "engine/recognize/eye_patterns.h"
#include "engine/recognize/stage2.h"

#include <cstdio>
#include <initializer_list>

namespace engine {
namespace {

// Entry of eyeOrgInputSizes that holds net 21's count (entry 21 repeats it).
constexpr int32_t kLastNetSizeEntry = kEyeOrgInputSizeCount - 1;

void storeMapped(RecognitionState& s, int32_t eye, const float* points, int32_t n, int32_t block)
{
    const float e[2] = {s.cropEyePoints[2 * eye], s.cropEyePoints[2 * eye + 1]};
    for (int32_t i = 0; i < n; ++i)
        eyePointToCrop(eye, e, &points[2 * i], s.prmBlocks[block][i]);
    s.prmBlockCounts[block] = static_cast<float>(n);
}

} // namespace

void fillEyeOrgInputSizes(RecognitionState& s)
{
    for (int32_t k = 0; k < kEyeOrgNetCount - 1; ++k)
        s.eyeOrgInputSizes[k] = eyeOrgNetInputCount(k);
    s.eyeOrgInputSizes[kLastNetSizeEntry - 1] = eyeOrgNetInputCount(kEyeOrgNetCount - 1);
    s.eyeOrgInputSizes[kLastNetSizeEntry] = eyeOrgNetInputCount(kEyeOrgNetCount - 1);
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

void storeEyeBlocks(RecognitionState& s, int32_t eye)
{
    storeMapped(s, eye, s.eyeFit.eyeShape, kEyeShapePoints, kEyePointBlocks[eye]);
    storeMapped(s, eye, s.eyeFit.eyeOutline, kEyeOutlinePoints, kEyeOutlineBlocks[eye]);
}

EyeFitSource eyeFitSource(const RecognitionState& state)
{
    return {state.cropGray512, state.cropEyePoints, state.browPoints};
}

int32_t fitEyesStage2(RecognitionState& s)
{
    fillEyeOrgInputSizes(s);
    EyeFitRecord& fit = s.eyeFit;
    int32_t result = loadEyeOrgNets(fit);
    const EyeFitSource source = eyeFitSource(s);
    for (int32_t eye = 0; eye < 2 && result == kRecogOk; ++eye) {
        result = prepareEyeFitInputs(source, eye, fit);
        if (result == kRecogOk)
            result = fitEyeContour(fit, eye);
        if (result == kRecogOk)
            storeEyeBlocks(s, eye);
    }

    delete[] fit.eyePatch;
    fit.eyePatch = nullptr;
    for (NeuralNet& net : fit.eyeOrgNets)
        freeNet(&net);
    if (result != kRecogOk)
        return result;

    for (int32_t block : {kEyePointBlocks[0], kEyePointBlocks[1], kEyeOutlineBlocks[0], kEyeOutlineBlocks[1]})
        printPointLines(s.prmBlocks[block], static_cast<int32_t>(s.prmBlockCounts[block]));
    return kRecogOk;
}

} // namespace engine
