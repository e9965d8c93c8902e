#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// Side of the stage-2 image and of the jaw step's area map.
constexpr int32_t kStage2Side = 128;

// Point blocks of FaceData.prm.
constexpr int32_t kPrmBlockCount = 6;
constexpr int32_t kPrmBlockPoints = 32;

// What stage 2 makes and stage 3 reads: its image and the point blocks of
// the mouth line, the eyes and the jaw line in the image's coordinates.
struct Stage2Values {
    std::unique_ptr<uint32_t[]> image; // kStage2Side x kStage2Side; null when absent
    float pictureBounds[4] = {};       // the work image's extent, crop-normalised
    float blocks[kPrmBlockCount][kPrmBlockPoints][2] = {};
};

} // namespace engine
