/*
 * Returns a face's pose to zero, with the automatic head movement at full weight.
 */
#include "runtime/lib/face_motion.h"

#include <algorithm>
#include <iterator>

namespace runtime {

void FaceMotion::reset()
{
    *this = FaceMotion{};
    idleHeadBlend = 1.0f;
    std::fill(std::begin(headMovementGain), std::end(headMovementGain), 1.0f);
}

} // namespace runtime
