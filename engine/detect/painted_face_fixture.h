#pragma once

// A face painted as the recogniser sees it, and the face and eye classifiers
// that find it, for the recogniser's tests.

#include "engine/detect/cascade_test_fixtures.h"
#include "engine/detect/engine_paths.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fixtures {

// The pictures below are painted as the recogniser sees them: in the
// engine's work image, which holds the photo upside down. Row 0 is the
// bottom of the photo (the chin side of a face) and the eyes lie at larger
// rows than the face centre.
//
// The face classifier (20 x 20 window, reference point (10, 10)) looks for a
// bright face square filling window pixels 1 to 18 on a dark background,
// with two dark eyes at window pixels x 13-15 and 4-6, y 14-16. Its learners
// vote for a feature value (block 0 mean minus block 1 mean) of at most
// -193: a dark block beside a bright one.
inline const std::vector<Feature> kFaceFeatures = {
    {0, 10, 1, 10},   // left edge: dark outside, bright inside
    {19, 10, 18, 10}, // right edge
    {10, 0, 10, 1},   // chin edge (row 0 is the bottom of the photo)
    {10, 19, 10, 18}, // forehead edge
    {14, 15, 14, 10}, // eye 0 darker than the cheek below it
    {5, 15, 5, 10},   // eye 1, the mirror image of eye 0
};
constexpr int32_t kFaceLimit = -193;

// The eye classifier: a dark centre with bright blocks beside it and below it
// (towards the cheek).
inline const std::vector<Feature> kEyeFeatures = {{10, 10, 10, 4}, {10, 10, 4, 10}, {10, 10, 16, 10}};
constexpr int32_t kEyeLimit = -128;

// The painted face on a 200-pixel grid: face square, eye 0 (larger x) and
// eye 1, as x, y, w, h. At window scale 4 the classifier's window sits at
// (61, 41), a position of the scan grid, 80 pixels wide.
constexpr int32_t kFaceSquare[4] = {65, 45, 72, 72};
constexpr int32_t kEye0[4] = {113, 97, 12, 12};
constexpr int32_t kEye1[4] = {77, 97, 12, 12};
constexpr int32_t kGrid = 200;

// Paints the face at `zoom` times the grid (zoom 2: a 400 x 400 picture that
// the recogniser halves exactly to its 200-pixel detection image). With
// upsideDown the whole picture is turned by 180 degrees.
inline GrayPicture paintFace(int32_t zoom, bool upsideDown)
{
    GrayPicture picture(kGrid * zoom, kGrid * zoom, 0);
    auto paint = [&](const int32_t box[4], uint8_t level) {
        const int32_t x = upsideDown ? kGrid - box[0] - box[2] : box[0];
        const int32_t y = upsideDown ? kGrid - box[1] - box[3] : box[1];
        picture.fill(x * zoom, y * zoom, box[2] * zoom, box[3] * zoom, level);
    };
    paint(kFaceSquare, 255);
    paint(kEye0, 0);
    paint(kEye1, 0);
    return picture;
}

// Centre of a painted box in pixels of the zoomed picture.
inline void centreOf(const int32_t box[4], int32_t zoom, bool upsideDown, float& x, float& y)
{
    const int32_t bx = upsideDown ? kGrid - box[0] - box[2] : box[0];
    const int32_t by = upsideDown ? kGrid - box[1] - box[3] : box[1];
    x = bx * zoom + (box[2] * zoom - 1) * 0.5f;
    y = by * zoom + (box[3] * zoom - 1) * 0.5f;
}

// Writes the face classifiers (of type faceType) and, with withEye, the eye
// classifier into dir and points the engine's classifier paths at them.
inline void installFaceClassifiers(const ScratchDirectory& dir, int32_t faceType, bool withEye = true)
{
    const Classifier face = darkerThan(faceType, kFaceFeatures, {2, 2, 2}, kFaceLimit);
    const Classifier eye = darkerThan(engine::kMachineStump, kEyeFeatures, {3}, kEyeLimit);
    const char* names[4] = {"face/0_20", "face/0", "face/20", "eye"};
    for (int32_t i = 0; i < 4; ++i) {
        const std::string path = dir.path() + "/" + names[i] + "/machineParam.data";
        std::snprintf(engine::boostParamPaths[i], engine::kDataPathSize, "%s", path.c_str());
        if (i < 3 || withEye)
            dir.write(std::string(names[i]) + "/machineParam.data", fileBytes(i < 3 ? face : eye));
    }
}

} // namespace fixtures
