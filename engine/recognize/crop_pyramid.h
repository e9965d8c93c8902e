#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// Sides of the face-crop pyramid levels.
constexpr int32_t kCropSide512 = 512;
constexpr int32_t kCropSide256 = 256;
constexpr int32_t kCropSide128 = 128;

// The face-crop window and the images stage 1 resamples from it.
//
// The window is the square [x0, x1] x [y0, y1] in work-normalised
// coordinates, of side (eye0.x - eye1.x) / 0.18 centred on the eye
// midpoint. Crop-normalised: u = (x - x0) / (x1 - x0), v = (y - y0) /
// (y1 - y0). Pixels of the 512, 256 and 128 images are crop-normalised
// coordinates times 512, 256 and 128. Each image is null when absent.
struct CropPyramid {
    float x0 = 0.0f;
    float x1 = 0.0f;
    float y0 = 0.0f;
    float y1 = 0.0f;

    // The window resampled to 512 and halved twice, their gray images, and
    // 255 minus the 512 gray image.
    std::unique_ptr<uint32_t[]> packed512;
    std::unique_ptr<uint32_t[]> packed256;
    std::unique_ptr<uint32_t[]> packed128;
    std::unique_ptr<uint8_t[]> gray512;
    std::unique_ptr<uint8_t[]> gray256;
    std::unique_ptr<uint8_t[]> gray128;
    std::unique_ptr<uint8_t[]> grayInverted512;
};

} // namespace engine
