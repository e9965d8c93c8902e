#pragma once

// Labelled faces set up for the recognition stages' trainers: the frontal
// photograph faces with a 68-point shape, each placed in a number of
// augmented work images with stage 1's crop pyramid built from its eye
// points, as the stages find them after detection.

#include "tools/train/face_data.h"
#include "tools/train/photo.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace train {

// The nets' training targets: kTargetFloor + kTargetSpan exp(-d^2 / 2) for a
// candidate d target widths from the true point.
constexpr float kTargetFloor = 0.05f;
constexpr float kTargetSpan = 0.9f;
// Normal noise on the eye points placeFace starts from, in eye distances:
// the recogniser's error.
constexpr float kEyeNoise = 0.02f;

// A photograph face with a 68-point shape, frontal.
bool frontalShape(const LabelledPhoto& p, const LabelledFace& f);

// Work image of the photo through the view (toned by a random distortion
// when eyeNoise > 0), loaded into the recognition state, with stage 1's crop
// pyramid and eye frame from the face's eye points moved by normal noise of
// eyeNoise eye distances; false when stage 1 refuses the points.
bool placeFace(const Photo& photo, const LabelledFace& face, const WorkView& view, float eyeNoise, std::mt19937& rng);

// A work-image point in the crop's normalised coordinates.
Point toCrop(Point work);

// Calls `use` for every augmented copy of every frontal shape face: each
// person gives about copiesPerGroup copies, each face at most copiesPerFace;
// a copy is a view with eye distance 60 to 180 work pixels, tilt up to 15
// degrees, mirrored or not, placed by placeFace (eyeNoise). The random
// generator of a photo is seeded by `seed` and its index. One face at a
// time: the stages work on the process-wide recognition state.
void forEachPlacedFace(const std::vector<LabelledPhoto>& photos, int32_t copiesPerGroup, int32_t copiesPerFace,
    uint32_t seed, float eyeNoise, const std::function<void(const std::string&)>& log,
    const std::function<void(const LabelledFace&, const WorkView&, std::mt19937&)>& use);

// Calls `use` for every frontal shape face of the photos, shown upright as
// photographed in the view faceView(face, 100) (eye distance 100 work
// pixels), the photo loaded; with `tilts`, instead once for each tilt of the
// eye line (degrees, in the work image) at the same eye distance.
void forEachUprightFace(const std::vector<LabelledPhoto>& photos,
    const std::function<void(const Photo&, const LabelledFace&, const WorkView&)>& use,
    const std::vector<float>& tilts = {});

} // namespace train
