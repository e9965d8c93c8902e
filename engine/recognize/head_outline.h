#pragma once

#include <cstdint>
#include <memory>

namespace engine {

// The head contour stage 3 fits, and the frame it is fitted in.
struct HeadOutline {
    int32_t count = 0;
    std::unique_ptr<float[]> points; // count (x, y) pairs; null when absent
    int32_t auxCount = 0;
    std::unique_ptr<float[]> aux; // auxCount (x, y) pairs; null when absent
    // Eye 0 x, eye 1 x, eye 0 y, eye 1 y, mouth x, mouth y of the head
    // contour, and the frame computeHeadFrame (jaw_area.h) makes of them.
    float anchorPoints[6] = {};
    float frame[8] = {};
};

} // namespace engine
