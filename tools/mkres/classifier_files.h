#pragma once

// The boosted-cascade classifier files ("machineParam.data") of the face
// recogniser: the face trunk (face/0_20), the face branches (face/0,
// face/20) and the eye classifier (eye).

#include <cstdint>
#include <vector>

namespace mkres {

// The stand-in the bundle ships until trained classifiers exist: a valid
// 20 x 20 classifier (type 0, stump learners carrying their stage decision)
// whose one stage can never be passed, so that every window is rejected and
// detection reports no face, on every photo alike.
std::vector<uint8_t> rejectingClassifierFile();

} // namespace mkres
