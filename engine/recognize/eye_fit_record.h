#pragma once

#include "engine/detect/engine_paths.h"
#include "engine/recognize/neural_net.h"

#include <cstdint>
#include <memory>

// What the fitting of one eye reads and writes (eye_fit.h): its inputs, its
// results and the 22 EyeOrg nets that score its candidates. The stage-2 eye
// step keeps one in the recognition record and hands it to every stage of
// the fitting; nothing else reads it.
namespace engine {

// The fitting's working memory (eye_patterns.h).
struct EyeFitScratch;
struct EyeFitScratchDelete {
    void operator()(EyeFitScratch* scratch) const;
};

// Side of an eye's gray patch, points of the eye shape and of the eye
// outline.
constexpr int32_t kEyePatchSide = 128;
constexpr int32_t kEyeShapePoints = 6;
constexpr int32_t kEyeOutlinePoints = 12;

// One eye at a time, in patch units (1.0 = 128 patch pixels). Inputs: the
// eye's gray patch (kEyePatchSide squared; null when absent), the template
// eye shape, the unit eye line from eye 1 to eye 0 (crop-normalised), the
// patch's up axis and the brow offset in the eye's output frame. Results:
// the six eye points and the twelve outline points, and the frame of the
// last eye-shape rings. The nets' layers are constructed with the record
// that holds them (constructRecognitionNets). The working memory is made by
// the first fitting and kept with the record.
struct EyeFitRecord {
    std::unique_ptr<uint8_t[]> eyePatch;
    float eyeShapeTemplate[2 * kEyeShapePoints];
    float eyeLineDir[2];
    float eyeUpDir[2];
    float browOffset[2];
    float eyeShape[2 * kEyeShapePoints];
    float eyeOutline[2 * kEyeOutlinePoints];
    float eyeRingFrame[6];
    NeuralNet eyeOrgNets[kEyeOrgNetCount];
    std::unique_ptr<EyeFitScratch, EyeFitScratchDelete> scratch;
};

} // namespace engine
