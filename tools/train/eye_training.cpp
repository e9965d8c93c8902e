#include "tools/train/eye_training.h"

#include "engine/recognize/eye_fit.h"
#include "engine/recognize/eye_geometry.h"
#include "engine/recognize/eye_patterns.h"
#include "engine/recognize/eye_points.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage2_eyes.h"
#include "tools/mkres/perceptron_weights.h"
#include "tools/train/parallel.h"
#include "tools/train/photo.h"
#include "tools/train/recognition_record.h"
#include "tools/train/stage_faces.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace train {

namespace {

constexpr float kTargetWidth = 1.5f;      // patch pixels
constexpr float kShapeTargetWidth = 3.0f; // patch pixels, root mean square over the six points
constexpr float kNearRange = 3.0f;        // patch pixels: candidates close to the point
constexpr float kFarRange = 10.0f;        // and around it as far as the searches reach
constexpr float kEstimateNoise = 2.0f;    // patch pixels: the earlier stages' error
// The patch spans a quarter of the crop window (stage2_eyes.h).
constexpr float kPatchPerCrop = 4.0f;

// Labelled points of the 68-point scheme for the six eye points of the eye
// with the smaller x in the photo (A) and the larger (B): inner corner,
// upper lid inner and outer, outer corner, lower lid outer and inner.
constexpr int32_t kEyePointsA[6] = {39, 38, 37, 36, 41, 40};
constexpr int32_t kEyePointsB[6] = {42, 43, 44, 45, 46, 47};

// The ring patterns of each trained net: the eye point it centres on, the
// points whose line gives its axis (from - to), and its stretches.
struct RingNet {
    int32_t net;
    int32_t point;
    int32_t axisFrom; // -1: from the lid centre to the point (corners)
    int32_t axisTo;
    float along, across;
};

constexpr RingNet kRingNets[16] = {
    {2, 0, -1, -1, 3.0f, 1.5f}, {3, 0, -1, -1, 1.5f, 3.5f},                          // inner corner
    {4, 3, -1, -1, 3.0f, 3.0f}, {5, 3, -1, -1, 3.0f, 1.5f},                          // outer corner
    {7, 1, 0, 2, 2.0f, 2.0f}, {8, 1, 0, 2, 2.0f, 1.0f}, {9, 1, 0, 2, 1.0f, 2.0f},    // upper lid inner
    {10, 2, 1, 3, 2.0f, 2.0f}, {11, 2, 1, 3, 2.0f, 1.0f}, {12, 2, 1, 3, 1.0f, 2.0f}, // upper lid outer
    {13, 4, 5, 3, 2.0f, 2.0f}, {14, 4, 5, 3, 2.0f, 1.0f}, {15, 4, 5, 3, 1.0f, 2.0f}, // lower lid outer
    {16, 5, 0, 4, 2.0f, 2.0f}, {17, 5, 0, 4, 2.0f, 1.0f}, {18, 5, 0, 4, 1.0f, 2.0f}, // lower lid inner
};

// A work-image point in crop-normalised coordinates.
engine::EyeVec cropPoint(Point work)
{
    const Point c = toCrop(work);
    return {c.x, c.y};
}

// A crop-normalised point in patch units of eye `eye` (the inverse of
// eyePointToCrop, before the output frame's turn): x along the eye line
// toward the other eye, y up the face.
engine::EyeVec toPatch(int32_t eye, engine::EyeVec crop)
{
    const engine::RecognitionState& s = trainingRecord();
    const engine::EyeVec e = {coordinates(s.face.cropEyes)[2 * eye], coordinates(s.face.cropEyes)[2 * eye + 1]};
    const engine::EyeVec line = {s.eyeFit.eyeLineDir[0], s.eyeFit.eyeLineDir[1]};
    const engine::EyeVec d = kPatchPerCrop * (crop - e);
    const float along = engine::dot(d, line);
    const float across = engine::dot(d, engine::perpendicular(line));
    return {0.5f + (eye == 0 ? -along : along), 0.5f + across};
}

struct EyeSamples {
    std::map<int32_t, NetSamples> nets;
    EyeSamples()
    {
        nets.emplace(engine::kEyeShapeNet, NetSamples(engine::kEyeShapeRingInputs));
        for (const RingNet& r : kRingNets)
            nets.emplace(r.net, NetSamples(engine::kPointRingInputs));
    }
};

// Root mean square distance, in patch pixels, between two six-point shapes.
float shapeDistance(const float a[12], const float b[12])
{
    float sum = 0;
    for (int32_t k = 0; k < 12; ++k)
        sum += (a[k] - b[k]) * (a[k] - b[k]);
    return std::sqrt(sum / 6.0f) * engine::kEyePatchUnit;
}

// The eye shape the shape rings of `base` show when placed at (tx, ty)
// (patch pixels) and stretched by ga along and gc across the corner line, as
// scoreEyeShapeRings places them.
void placedShape(const float base[12], const float frame[6], float tx, float ty, float ga, float gc, float out[12])
{
    const engine::EyeVec centre = engine::lidCentre(base);
    const float c = frame[0], s = frame[1];
    for (int32_t i = 0; i < engine::kEyeShapePoints; ++i) {
        const engine::EyeVec d = engine::pointAt(base, i) - centre;
        const float u = c * d.x + s * d.y, v = -s * d.x + c * d.y;
        engine::storePoint(out, i,
            {(c * ga * u - s * gc * v) + tx / engine::kEyePatchUnit,
                (s * ga * u + c * gc * v) + ty / engine::kEyePatchUnit});
    }
}

// Samples of the eye-shape net (0) for one eye whose true points are
// `truth`: candidates as its two searches make them. The height search
// moves the template up and down and stretches it across the corner line;
// the width search moves the height search's shape sideways and stretches
// it along. The teacher falls off with the candidate's distance from the
// true shape, w = kShapeTargetWidth patch pixels.
void addShapeSamples(const uint8_t* work, const float truth[12], int32_t candidates, std::mt19937& rng,
    engine::NeuralNet& net, EyeSamples& out)
{
    static thread_local float offsets[engine::kEyeShapeRingInputs][2];
    float frame[6], candidate[12], height[12];
    const engine::EyeVec truthCentre = engine::lidCentre(truth);
    const engine::EyeVec templateCentre = engine::lidCentre(engine::kEyeShapeTemplate);
    // The height search's result: the template at the eye's height with about
    // its opening.
    const float opening = (truth[3] + truth[5] - truth[9] - truth[11]) /
        (engine::kEyeShapeTemplate[3] + engine::kEyeShapeTemplate[5] - engine::kEyeShapeTemplate[9] -
            engine::kEyeShapeTemplate[11]);
    const float rise = truthCentre.y - templateCentre.y + uniform(rng, -1.5f, 1.5f) / engine::kEyePatchUnit;
    const float factor = std::clamp(opening * uniform(rng, 0.85f, 1.15f), 0.2f, 1.3f);
    for (int32_t i = 0; i < engine::kEyeShapePoints; ++i)
        engine::storePoint(height, i, engine::pointAt(engine::kEyeShapeTemplate, i) + engine::EyeVec{0.0f, rise});
    const engine::EyeVec inner = engine::pointAt(height, 0), outer = engine::pointAt(height, 3);
    for (int32_t i = 0; i < engine::kEyeShapePoints; ++i)
        engine::storePoint(height, i, engine::scaleFromLine(engine::pointAt(height, i), outer, inner, factor));

    for (int32_t k = 0; k < candidates; ++k) {
        const bool widthSearch = k % 2 == 1;
        const float* base = widthSearch ? height : engine::kEyeShapeTemplate;
        engine::buildEyeShapeRings(base, frame, offsets);
        const float range = k % 4 < 2 ? 2.0f : 5.0f;
        const float shift = uniform(rng, -range, range);
        const float tx = frame[4] + (widthSearch ? shift : 0.0f);
        const float ty =
            frame[5] + (widthSearch ? 0.0f : shift + (truthCentre.y - templateCentre.y) * engine::kEyePatchUnit);
        const float g = widthSearch ? uniform(rng, 0.7f, 1.3f) : uniform(rng, 0.2f, 1.3f);
        const float ga = widthSearch ? g : 1.0f, gc = widthSearch ? 1.0f : g;
        const float placed[6] = {frame[0], frame[1], frame[2], frame[3], tx, ty};
        engine::scoreEyeShapeRings(&net, work, placed, offsets, ga, gc);
        placedShape(base, frame, tx, ty, ga, gc, candidate);
        const float d = shapeDistance(candidate, truth) / kShapeTargetWidth;
        out.nets.at(engine::kEyeShapeNet)
            .add(net.InputLayer.values, kTargetFloor + kTargetSpan * std::exp(-0.5f * d * d));
    }
}

// Samples of every ring net for one eye whose true points (patch units) are
// `truth`.
void addEyeSamples(const uint8_t* work, const float truth[12], int32_t candidates, std::mt19937& rng, EyeSamples& out)
{
    // The point estimates of the earlier stages: the truth with some error.
    float estimate[12];
    for (int32_t k = 0; k < 12; ++k)
        estimate[k] = truth[k] + uniform(rng, -kEstimateNoise, kEstimateNoise) / engine::kEyePatchUnit;
    std::vector<float> inputs(engine::kPointRingInputs);
    static thread_local float positions[engine::kPointRingInputs][2];
    for (const RingNet& r : kRingNets) {
        const engine::EyeVec p = engine::pointAt(estimate, r.point);
        const engine::EyeVec axis = r.axisFrom < 0
            ? engine::unitOr(p - engine::lidCentre(estimate), {1.0f, 0.0f})
            : engine::unitOr(engine::pointAt(estimate, r.axisFrom) - engine::pointAt(estimate, r.axisTo), {1.0f, 0.0f});
        const engine::EyeVec t = engine::pointAt(truth, r.point);
        for (int32_t c = 0; c < candidates; ++c) {
            const float range = c % 2 == 0 ? kNearRange : kFarRange;
            const engine::EyeVec shift = {uniform(rng, -range, range), uniform(rng, -range, range)};
            const engine::EyeVec at = t + shift / engine::kEyePatchUnit;
            const float point[2] = {at.x, at.y}, u[2] = {axis.x, axis.y};
            engine::buildPointRings(point, u, r.along, r.across, positions);
            for (int32_t i = 0; i < engine::kPointRingInputs; ++i)
                inputs[static_cast<size_t>(i)] = engine::sampleEyeWork(work, positions[i][0], positions[i][1]);
            const float d = engine::length(shift) / kTargetWidth;
            out.nets.at(r.net).add(inputs.data(), kTargetFloor + kTargetSpan * std::exp(-0.5f * d * d));
        }
    }
}

bool eyeLabels(const LabelledFace& face, bool eye0IsB, const WorkView& view, int32_t eye, float truth[12])
{
    const bool labelB = (eye == 0) == eye0IsB;
    const int32_t* index = labelB ? kEyePointsB : kEyePointsA;
    for (int32_t k = 0; k < 6; ++k) {
        const engine::EyeVec p = toPatch(eye, cropPoint(view.toWork(face.shape[static_cast<size_t>(index[k])])));
        truth[2 * k] = p.x;
        truth[2 * k + 1] = p.y;
        if (!(p.x > 0.15f && p.x < 0.85f && p.y > 0.15f && p.y < 0.85f))
            return false;
    }
    return true;
}

// The face placed as placeFace places it. The brows (which only the outline
// steps read) come from stage 1's own search when `brows` is set and the
// brow nets load, otherwise they sit on the eyes.
bool setUpFace(
    const Photo& photo, const LabelledFace& face, const WorkView& view, float eyeNoise, bool brows, std::mt19937& rng)
{
    if (!placeFace(photo, face, view, eyeNoise, rng))
        return false;
    engine::RecognitionState& r = trainingRecord();
    r.face.brows = r.face.cropEyes;
    if (brows && engine::initBowOrgNets(r.nets) == engine::kRecogOk)
        r.face.brows = engine::locateBrows(r.face.cropEyes, r.crop.gray128.get(), {r.nets, r.grids});
    for (engine::NeuralNet& n : trainingRecord().nets.bowOrg)
        engine::freeNet(&n);
    return true;
}

} // namespace

EyeNetOptions EyeNetOptions::quick()
{
    EyeNetOptions o;
    o.copiesPerGroup = 2;
    o.copiesPerFace = 1;
    o.candidates = 4;
    o.plan.epochs = 2;
    return o;
}

EyeNetOptions EyeNetOptions::full()
{
    EyeNetOptions o;
    o.plan.epochs = 40;
    o.plan.learningRate = 0.002f;
    return o;
}

EyeNets trainEyeNets(const std::vector<LabelledPhoto>& photos, const EyeNetOptions& o,
    const std::function<void(const std::string&)>& log)
{
    EyeSamples samples;
    auto scratch = std::make_unique<engine::EyeFitScratch>();
    // A net only for the engine's shape-ring sampler to write its inputs into.
    engine::NeuralNet sampler;
    engine::constructNeuronLayer(&sampler.InputLayer);
    engine::constructNeuronLayer(&sampler.HiddenLayer);
    engine::constructNeuronLayer(&sampler.OutputLayer);
    engine::initNet(&sampler, engine::kEyeShapeRingInputs, 4, 1);
    forEachPlacedFace(photos, o.copiesPerGroup, o.copiesPerFace, o.seed ^ 0xE1Eu, kEyeNoise, log,
        [&](const LabelledFace& face, const WorkView& view, std::mt19937& rng) {
            trainingRecord().face.brows = trainingRecord().face.cropEyes;
            for (int32_t eye = 0; eye < 2; ++eye) {
                float truth[12];
                if (engine::prepareEyeFitInputs(engine::eyeFitSource(trainingRecord().crop, trainingRecord().face), eye,
                        trainingRecord().eyeFit) != engine::kRecogOk ||
                    !eyeLabels(face, !view.mirrored(), view, eye, truth))
                    continue;
                engine::prepareEyeWorkImage(trainingRecord().eyeFit.eyePatch.get(), scratch->work);
                addEyeSamples(scratch->work, truth, o.candidates, rng, samples);
                addShapeSamples(scratch->work, truth, o.candidates, rng, sampler, samples);
            }
        });
    engine::freeNet(&sampler);
    engine::freeRecognitionBuffers(trainingRecord());
    log("eye point samples per net: " + std::to_string(samples.nets.at(2).size()));

    EyeNets nets;
    for (int32_t k = 0; k < engine::kEyeOrgNetCount; ++k)
        nets[static_cast<size_t>(k)] = mkres::eyeOrgNet(k);
    NetPlan plan = o.plan;
    for (const int32_t k : kTrainedEyeNets) {
        log("eye net " + std::to_string(k));
        plan.seed = o.seed + static_cast<uint32_t>(k);
        nets[static_cast<size_t>(k)] = trainNet(samples.nets.at(k), plan, log);
    }
    return nets;
}

std::vector<float> eyeShapeErrors(const std::vector<LabelledPhoto>& photos, const std::vector<float>& tilts)
{
    std::vector<float> errors;
    std::mt19937 rng(1);
    forEachUprightFace(
        photos,
        [&](const Photo& photo, const LabelledFace& face, const WorkView& view) {
            if (!setUpFace(photo, face, view, 0.0f, true, rng) ||
                engine::fitEyesStage2(trainingRecord().crop, trainingRecord().face, trainingRecord().eyeFit,
                    trainingRecord().prm) != engine::kRecogOk)
                return;
            const engine::RecognitionState& s = trainingRecord();
            const float cropSide = (s.crop.x1 - s.crop.x0) * kWorkSide;
            for (int32_t eye = 0; eye < 2; ++eye) {
                const int32_t* index = eye == 0 ? kEyePointsB : kEyePointsA;
                for (int32_t p = 0; p < 6; ++p) {
                    const engine::EyeVec fitted = {s.prm.blocks[engine::kEyePointBlocks[eye]][p][0],
                        s.prm.blocks[engine::kEyePointBlocks[eye]][p][1]};
                    const engine::EyeVec truth = cropPoint(view.toWork(face.shape[static_cast<size_t>(index[p])]));
                    errors.push_back(engine::length(fitted - truth) * cropSide / 100.0f);
                }
            }
        },
        tilts);
    engine::freeRecognitionBuffers(trainingRecord());
    return errors;
}

} // namespace train
