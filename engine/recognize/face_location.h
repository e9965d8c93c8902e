#pragma once

namespace engine {

// Where stage 1 found the face and its parts. Eye 0 is the eye with the
// larger x (the right one in the picture); the stages order and check the
// pair before they use it (stage1_parts.h).
struct FaceLocation {
    float rect[4] = {};          // x, y, width, height of the detected face, work-normalised
    float eyePoints[4] = {};     // eye 0 x, y, eye 1 x, y, work-normalised
    float cropEyePoints[4] = {}; // the same, crop-normalised
    // Crop-normalised after stage 1; work-normalised when set by setMouthPoint
    // before locatePartsStage1FromEdit (which converts it).
    float mouthPoint[2] = {};
    // Mouth position (o, m) in the eye frame: o along the eye axis toward
    // eye 0, m toward the brows, in eye distances.
    float mouthOffset[2] = {};
    // cos, sin, -sin, cos of the eye axis, eye midpoint x, y, eye distance
    // (crop-normalised).
    float eyeFrame[7] = {};
    float browPoints[4] = {}; // above eye 0 x, y, above eye 1 x, y, crop-normalised
    // Mouth x, y; unit eye axis x, y; eye distance; unit axis from the mouth
    // to the eye midpoint x, y; mouth-to-eye-midpoint distance (crop-normalised).
    float frame[8] = {};
    // Centre of the face-crop window, work-normalised ((0.5, 0.5) after a
    // detection without a face), and the same in work pixels.
    float cropCenter[2] = {};
    float cropCenterPx[2] = {};
};

} // namespace engine
