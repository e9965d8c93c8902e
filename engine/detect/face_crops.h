#pragma once

#include "engine/detect/rgba_image.h"

#include <cstdint>
#include <vector>

namespace engine {

// The faces a detection kept, each cut out of the image as its own texture:
// arrays indexed by the face's slot in the current face list and replaced by
// every detection.
struct FaceCrops {
    std::vector<float> faceScales;                   // per face: 288 / short side of its crop
    std::vector<float> faceUnscales;                 // per face: short side of its crop / 288
    std::vector<std::vector<int32_t>> faceIntegrals; // per face: of its texture
    std::vector<std::vector<int32_t>> faceGrays;
    std::vector<RgbaImage> faceTextures; // per face: pixels owned, see freeFaceTextures
    std::vector<float> faceCentres;      // per face: rectangle centre in the image (x, y)
    std::vector<float> textureCentres;   // per face: the same point in the unscaled crop (x, y)
    std::vector<int32_t> faceAngles;     // per face: tilt in degrees
    std::vector<float> faceCos;
    std::vector<float> faceSin;
    std::vector<int32_t> bothEyes;   // per face: 1 when both eye lists are non-empty
    std::vector<float> eyeDistances; // per face: eye distance in texture pixels
};

} // namespace engine
