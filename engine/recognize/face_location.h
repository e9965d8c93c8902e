#pragma once

#include "engine/recognize/face_points.h"

namespace engine {

// Where stage 1 found the face and its parts, each point in the space its
// type names (face_points.h). Eye 0 is the eye with the larger x (the right
// one in the picture); the stages order and check the pair before they use
// it (stage1_parts.h).
struct FaceLocation {
    WorkRect rect;               // the detected face
    EyePair<WorkPoint> eyes;     // the eyes in the work image
    EyePair<CropPoint> cropEyes; // the same in the face-crop window
    CropPoint mouth;
    // Mouth position (o, m) in the eye frame: o along the eye axis toward
    // eye 0, m toward the brows, in eye distances.
    float mouthOffset[2] = {};
    // cos, sin, -sin, cos of the eye axis, eye midpoint x, y, eye distance
    // (crop-normalised).
    float eyeFrame[7] = {};
    EyePair<CropPoint> brows; // above eye 0, above eye 1
    // Mouth x, y; unit eye axis x, y; eye distance; unit axis from the mouth
    // to the eye midpoint x, y; mouth-to-eye-midpoint distance (crop-normalised).
    float frame[8] = {};
    // Centre of the face-crop window ((0.5, 0.5) after a detection without a
    // face), and the same in work pixels.
    WorkPoint cropCenter;
    WorkPixel cropCenterPx;
};

} // namespace engine
