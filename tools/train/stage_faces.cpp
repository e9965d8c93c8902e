/*
 * Feeds labelled faces to a callback in two ways. forEachPlacedFace draws random views and runs
 * placeFace on them, which leaves the work image, crop and eye frame in the process-wide
 * trainingRecord; the callback must read them before it returns, as the next copy overwrites them.
 * forEachUprightFace draws nothing at random and hands over the photo with a fixed view, without
 * calling placeFace. Both take faces that pass frontalShape.
 */
#include "tools/train/stage_faces.h"

#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage1_parts.h"
#include "tools/train/evaluation.h"
#include "tools/train/parallel.h"
#include "tools/train/recognition_record.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace train {

bool frontalShape(const LabelledPhoto& p, const LabelledFace& f)
{
    return isPhotographKind(p.kind) && f.shape.size() == static_cast<size_t>(kShapePoints) && isFrontal(f);
}

bool placeFace(const Photo& photo, const LabelledFace& face, const WorkView& view, float eyeNoise, std::mt19937& rng)
{
    std::vector<uint32_t> work;
    renderWorkImage(photo, view, work);
    // With eyeNoise 0 neither the distortion nor the eye points draw from rng, so the result
    // depends on the photo and view alone.
    if (eyeNoise > 0)
        distortWorkImage(work, randomDistortion(rng));
    engine::loadWorkImage(trainingRecord(), work.data(), kWorkSide, kWorkSide);
    const WorkFace placed = toWorkFace(face, view);
    std::normal_distribution<float> noise(0.0f, eyeNoise * placed.eyeDistance());
    float eyes[4] = {placed.eye0.x, placed.eye0.y, placed.eye1.x, placed.eye1.y};
    for (float& v : eyes)
        v = (v + (eyeNoise > 0 ? noise(rng) : 0.0f)) / kWorkSide;
    trainingRecord().face.eyes = engine::eyePairFrom<engine::WorkPoint>(eyes);
    // On refusal the new image is already loaded but the crop is not rebuilt, so after false the
    // record must not be used for this face.
    if (engine::orderEyePoints(trainingRecord().face.eyes) != engine::kRecogOk)
        return false;
    engine::RecognitionState& r = trainingRecord();
    engine::cropAroundEyes(r.work, r.face.eyes, r.crop, r.face);
    engine::computeEyeFrame(r.face.cropEyes, r.face.eyeFrame);
    return true;
}

Point toCrop(Point work)
{
    // The result belongs to the face placed last. Its crop was cut around the noisy eyes, so the
    // same labelled point moves a little from copy to copy.
    const engine::RecognitionState& s = trainingRecord();
    return {(work.x / kWorkSide - s.crop.x0) / (s.crop.x1 - s.crop.x0),
        (work.y / kWorkSide - s.crop.y0) / (s.crop.y1 - s.crop.y0)};
}

void forEachPlacedFace(const std::vector<LabelledPhoto>& photos, int32_t copiesPerGroup, int32_t copiesPerFace,
    uint32_t seed, float eyeNoise, const std::function<void(const std::string&)>& log,
    const std::function<void(const LabelledFace&, const WorkView&, std::mt19937&)>& use)
{
    std::map<std::string, int32_t> groupFaces;
    for (const LabelledPhoto& p : photos)
        for (const LabelledFace& f : p.faces)
            groupFaces[p.group] += frontalShape(p, f) ? 1 : 0;
    const auto uniform = [](std::mt19937& rng, float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    for (size_t i = 0; i < photos.size(); ++i) {
        const LabelledPhoto& labelled = photos[i];
        // Tested before loading to save the work, and it keeps the divisor below from being zero.
        if (groupFaces[labelled.group] == 0 || !isPhotographKind(labelled.kind))
            continue;
        Photo photo;
        std::string error;
        if (!loadPhoto(labelled.path, photo, error)) {
            log("skipped: " + error);
            continue;
        }
        std::mt19937 rng(itemSeed(seed, i));
        // The group's quota shared out and rounded up: 20 copies over 8 faces is 27 / 8 = 3 each,
        // held between 1 and copiesPerFace.
        const int32_t copies = std::clamp(
            (copiesPerGroup + groupFaces[labelled.group] - 1) / groupFaces[labelled.group], 1, copiesPerFace);
        for (const LabelledFace& face : labelled.faces) {
            if (!frontalShape(labelled, face))
                continue;
            for (int32_t c = 0; c < copies; ++c) {
                // Even in the logarithm: half of the copies lie below about 104 pixels, the
                // geometric mean of 60 and 180.
                const float distance = std::exp(uniform(rng, std::log(60.0f), std::log(180.0f)));
                const bool mirror = uniform(rng, 0, 1) < 0.5f;
                const WorkView view = WorkView::aroundFace(face, {256, 290}, distance, uniform(rng, -15, 15), mirror);
                // A refused copy is dropped, not replaced. The callback shares rng, so what it
                // draws changes the later copies of this photo.
                if (placeFace(photo, face, view, eyeNoise, rng))
                    use(face, view, rng);
            }
        }
    }
}

void forEachUprightFace(const std::vector<LabelledPhoto>& photos,
    const std::function<void(const Photo&, const LabelledFace&, const WorkView&)>& use, const std::vector<float>& tilts)
{
    for (const LabelledPhoto& labelled : photos) {
        Photo photo;
        std::string error;
        bool loaded = false;
        for (const LabelledFace& face : labelled.faces) {
            if (!frontalShape(labelled, face))
                continue;
            // Loaded at the first face that qualifies, so photos without one are not read; a
            // failed load ends this photo.
            if (!loaded && !(loaded = loadPhoto(labelled.path, photo, error)))
                break;
            if (tilts.empty())
                use(photo, face, faceView(face, 100.0f));
            for (float tilt : tilts)
                use(photo, face, WorkView::aroundFace(face, {256.0f, 300.0f}, 100.0f, tilt, false));
        }
    }
}

} // namespace train
