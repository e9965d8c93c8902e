#pragma once

#include <cstdint>
#include <vector>

namespace engine {

// The masks and maps the package writer makes from a synthesis run.
struct PackageMaps {
    // Each M x M (one byte or word a pixel, row
    // 0 the bottom) and released as soon as the writer is done with it.
    std::vector<uint8_t> backgroundMask; // 255 outside the head contour, 0 inside
    std::vector<uint8_t> depthMap;
    std::vector<uint8_t> eyeMask;     // the two eyes, 255 inside, softened
    std::vector<uint8_t> mouthMask;   // below the mouth line, 255 inside, softened
    std::vector<uint8_t> faceAlpha;   // alpha of the face texture
    std::vector<uint8_t> eyelidAlpha; // alpha of the eyelid texture
    std::vector<uint8_t> torsoMap;
    std::vector<uint8_t> lipMask;     // the mouth-and-chin area: alpha of the lip texture
    std::vector<uint32_t> faceColour; // copies of the model image that take these alphas
    std::vector<uint32_t> eyelidColour;
    std::vector<uint32_t> lipColour;
    // The mouth-and-chin area's nonzero pixels: left, right, bottom, top,
    // normalised.
    float mouthAreaBounds[4] = {};
};

} // namespace engine
