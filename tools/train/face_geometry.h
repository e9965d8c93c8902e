#pragma once

// Where the recogniser expects the parts of a face inside the face
// classifier's window, measured with the engine's own eye-search code, and
// the window a labelled face should be found in.

#include "engine/detect/machine_param.h"
#include "tools/train/face_data.h"

#include <cstdint>
#include <vector>

namespace train {

// Window of the face classifiers: 20 x 20 points, reference point (10, 10).
// The recogniser scans windows 20 points wide and derives the eye search
// from the reference point; both are fixed by the file format's users.
constexpr int32_t kFaceWindow = 20;
constexpr int32_t kFaceReference = 10;
// Window of the eye classifier, its reference point on the eye's centre.
constexpr int32_t kEyeWindow = 20;
constexpr int32_t kEyeReference = 10;

// Detection pixel j holds work pixels around 510 j / 199 + 0.5: the work
// image is halved to 256 and resampled to 200 (255 / 199 per pixel).
constexpr float kSmallPerWork = 199.0f / 510.0f;

// The centres of the two eye search areas of a face rectangle, in units of
// the rectangle's side from its top-left corner (rows grow with y).
struct FaceGeometry {
    Point eye0; // searched on the larger-x side
    Point eye1;
    float eyeSpan() const { return eye0.x - eye1.x; }
    Point eyeMidpoint() const { return {(eye0.x + eye1.x) / 2, (eye0.y + eye1.y) / 2}; }
};
FaceGeometry measureFaceGeometry();

// A square window: top-left corner and side.
struct SquareWindow {
    float x = 0, y = 0, side = 0;
    Point centre() const { return {x + side / 2, y + side / 2}; }
};

// The face rectangle whose eye search centres fall on eye0 and eye1 once the
// face is turned upright about the rectangle's centre (as the recogniser
// turns a face by its tilt): side = eye distance / eye span, centre moved off
// the eye midpoint along the turned face.
SquareWindow idealFaceWindow(const FaceGeometry& g, Point eye0, Point eye1);

// A loaded-size classifier file of the given window with no learners: the
// geometry the recogniser reads from its face and eye slots (window width,
// reference point) without any decision.
std::vector<uint8_t> geometryOnlyClassifier(int32_t window, int32_t reference);

} // namespace train
