/*
 * Runs the engine's own eye-search setup on a synthetic upright face to learn where, as fractions
 * of the face rectangle, the two eye areas are centred. The inverse step then turns a labelled eye
 * pair into the square window whose areas would be centred on those eyes. The engine takes its
 * geometry from a loaded classifier, so one without learners is encoded and decoded first.
 */
#include "tools/train/face_geometry.h"

#include "engine/detect/face_recognizer.h"
#include "engine/detect/face_textures.h"
#include "tools/train/lut_boost.h"

#include <cmath>
#include <memory>

namespace train {

FaceGeometry measureFaceGeometry()
{
    // A large face in a larger image, so that no search area is clipped.
    constexpr int32_t kSide = 20000, kImage = 80000, kCorner = 20000;
    auto r = std::make_unique<engine::FaceRecognizer>();
    const std::vector<uint8_t> face = geometryOnlyClassifier(kFaceWindow, kFaceReference);
    engine::decodeMachine(r->classifiers[engine::kFaceUprightSlot], face.data(), face.size(), "face geometry");
    // The image has dimensions but no pixels, so only geometry code may run on it.
    engine::RgbaImage image{kImage, kImage, nullptr};
    r->currentImage = &image;
    engine::setEyeSearchConstants(*r);
    auto faces = std::make_unique<engine::CandidateList>();
    faces->candidateCount = 1;
    faces->rects[0][0] = faces->rects[0][1] = kCorner;
    faces->rects[0][2] = faces->rects[0][3] = kSide;
    auto list = std::make_unique<engine::CandidateList>();
    FaceGeometry g;
    for (int32_t eye = 0; eye < 2; ++eye) {
        engine::setEyeSearchArea(*r, *list, *faces, 0, eye);
        const int32_t* a = list->listArea;
        // Removes the rectangle's corner and scale: an area starting at 24000 and 4000 wide has
        // its centre at (24000 + 2000 - 20000) / 20000 = 0.3.
        const Point centre{(a[0] + a[2] / 2.0f - kCorner) / kSide, (a[1] + a[3] / 2.0f - kCorner) / kSide};
        (eye == 0 ? g.eye0 : g.eye1) = centre;
    }
    engine::releaseMachine(r->classifiers[engine::kFaceUprightSlot]);
    return g;
}

SquareWindow idealFaceWindow(const FaceGeometry& g, Point eye0, Point eye1)
{
    const float dx = eye0.x - eye1.x, dy = eye0.y - eye1.y;
    const float distance = std::hypot(dx, dy);
    SquareWindow w;
    w.side = distance / g.eyeSpan();
    // Cosine and sine of the tilt of the line from eye1 to eye0; the eyes must not coincide, since
    // their distance is the divisor.
    const float c = dx / distance, s = dy / distance;
    // Eye midpoint relative to the rectangle's centre in the upright face.
    const Point m = g.eyeMidpoint();
    const float ox = (m.x - 0.5f) * w.side, oy = (m.y - 0.5f) * w.side;
    // The offset is turned by the tilt and taken off the eye midpoint. With level eyes, side 100
    // and m = (0.5, 0.35), oy is -15, so the centre lies 15 below the eyes.
    const float cx = (eye0.x + eye1.x) / 2 - (c * ox - s * oy);
    const float cy = (eye0.y + eye1.y) / 2 - (s * ox + c * oy);
    w.x = cx - w.side / 2;
    w.y = cy - w.side / 2;
    return w;
}

std::vector<uint8_t> geometryOnlyClassifier(int32_t window, int32_t reference)
{
    LutCascade c;
    c.width = c.height = window;
    c.referenceX = c.referenceY = reference;
    c.stages.resize(1);
    return c.encode();
}

} // namespace train
