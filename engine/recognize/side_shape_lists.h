#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// Length of the two ranked face-side shape lists; a shape is three floats.
constexpr int32_t kSideShapeListSize = 256;
constexpr int32_t kSideShapeValues = 3;

// The face-side shapes stage 1 ranks and stage 2 fits the jaw line with.
struct SideShapeLists {
    // Every allowed face-side shape (a, b, c): the side's x at eye level,
    // halfway and mouth level, normalised across 3.6 eye distances. Null
    // when not read.
    std::unique_ptr<float[][kSideShapeValues]> table;
    int32_t count = 0;
    // Entries of the four lists below that hold a ranked shape, best first:
    // min(count, 256). Entries from here on hold id -1 and zeros.
    int32_t listCount = 0;
    int32_t rightIds[kSideShapeListSize] = {};
    int32_t leftIds[kSideShapeListSize] = {};
    // The ranked shapes as eye-distance offsets from the mouth along the eye
    // axis (the left side mirrored).
    float rightShapes[kSideShapeListSize][kSideShapeValues] = {};
    float leftShapes[kSideShapeListSize][kSideShapeValues] = {};
    bool ready = false; // the side search ran and the lists hold listCount shapes
};

} // namespace engine
