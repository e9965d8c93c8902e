#pragma once

#include <cstdint>

namespace engine {

// Results of the recognition stages (0 is success). A stage that refuses its
// input changes nothing; one that stops later keeps what it finished.
constexpr int32_t kRecogOk = 0;
constexpr int32_t kRecogDegeneratePoints = 1; // eye pair or mouth point unusable
constexpr int32_t kRecogNoImage = 2;          // work image (or crop pyramid) missing or of the wrong size
constexpr int32_t kRecogNetsNotLoaded = 3;    // a perceptron's weights did not load
constexpr int32_t kRecogNoSideShapes = 4;     // no face-side shape could be read
// 5 is not used.
constexpr int32_t kRecogDataUnreadable = 6; // a template or prior file is missing or damaged
constexpr int32_t kRecogBadSetting = 7;     // the run's contourImageFact is out of range
constexpr int32_t kRecogNoHeadContour = 8;  // FaceData.prm: no head contour, or values it cannot carry
constexpr int32_t kRecogWriteFailed = 9;    // FaceData.prm could not be written

} // namespace engine
