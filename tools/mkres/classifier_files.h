#pragma once

// The boosted-cascade classifier files ("machineParam.data") of the face
// recogniser: the face trunk (face/0_20), the face branches (face/0,
// face/20) and the eye classifier (eye).

#include <cstdint>
#include <vector>

namespace mkres {

// A classifier of stump learners whose stages carry their decision on
// (the file type 0). Field by field what the file holds, in file order.
struct CarryStumpClassifier {
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    int32_t referenceX = 0; // the point a detection reports as its centre
    int32_t referenceY = 0;
    int32_t referenceSize = 0;
    std::vector<int32_t> stageLearnerCounts;
    std::vector<float> stageThresholds;
    std::vector<float> carryThresholds;
    float parentThreshold = 0;
    std::vector<float> carryWeights;
    float parentWeight = 0;
    std::vector<float> learnerWeights;
    std::vector<float> stumpThresholds;
    std::vector<int32_t> polarities;
    int32_t geometryStride = 0;
    std::vector<int32_t> geometry; // geometryStride integers a learner
};

// The file: 32-bit little-endian fields, type 0 first.
// requires: one count, threshold and carry value a stage, one weight,
//   threshold and polarity a learner, as many learners as the stages count,
//   geometryStride integers a learner; throws std::invalid_argument otherwise.
std::vector<uint8_t> encodeClassifier(const CarryStumpClassifier& classifier);

// The stand-in the bundle ships until trained classifiers exist: a valid
// 20 x 20 classifier whose one stage can never be passed, so that every
// window is rejected and detection reports no face, on every photo alike.
CarryStumpClassifier rejectingClassifier();

} // namespace mkres
