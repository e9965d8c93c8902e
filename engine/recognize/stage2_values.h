#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// Stage 2's jaw-fitting object, made and destroyed by the stage-2 driver.
struct PartPatternEvaluator;

// Side of the stage-2 image and of the jaw-line area map.
constexpr int32_t kStage2Side = 128;

constexpr int32_t kEyeOrgInputSizeCount = 23;

// Point blocks of FaceData.prm.
constexpr int32_t kPrmBlockCount = 6;
constexpr int32_t kPrmBlockPoints = 32;

// What stage 2 makes and stage 3 reads: its image, the jaw-line area map and
// the point blocks of the mouth line, the eyes and the jaw line.
struct Stage2Values {
    std::unique_ptr<uint32_t[]> image;  // kStage2Side x kStage2Side; null when absent
    float pictureBounds[4] = {};        // the work image's extent, crop-normalised
    std::unique_ptr<uint8_t[]> areaMap; // kStage2Side x kStage2Side; null when absent
    // Borrowed while the stage-2 driver fits the jaw line; null otherwise.
    PartPatternEvaluator* evaluator = nullptr;
    int32_t pointCount = 0; // points mapped by mapPointsToFrame
    int32_t eyeOrgInputSizes[kEyeOrgInputSizeCount] = {};
    float blocks[kPrmBlockCount][kPrmBlockPoints][2] = {};
};

} // namespace engine
