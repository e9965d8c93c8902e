#pragma once

// Where the point editor first puts the markers when the detection found no
// face: on the most face-like thing the detection saw, else on the largest
// skin-coloured patch of a face's shape, else where a portrait's face
// usually is (the upper middle of the photo).

#include "engine/recognize/eye_mouth_points.h"

#include <cstdint>
#include <span>

namespace engine {

// A face one zoomed view of the detection found and no other confirmed:
// its rectangle (x, y, width, height) and eye centres (eye 0 x, y, eye 1 x,
// y), work-normalised.
struct FaceCandidate {
    float rect[4] = {};
    float eyes[4] = {};
};

// Where the face would be in the upright picture of the detection's first
// view: the zoomed views' unconfirmed faces count when their rectangle is
// mostly skin-coloured (any of them in a grey photo: the largest), the
// skin-coloured patch when none does, the upper middle when the picture
// has neither. `work.pixels` is kWorkSide x kWorkSide packed pixels (red in
// the low byte, row 0 the bottom of the picture); the points are
// work-normalised with eye 0 the one with the larger x.
EyeMouthPoints likelyFacePoints(const uint32_t* workImage, std::span<const FaceCandidate> candidates);

} // namespace engine
