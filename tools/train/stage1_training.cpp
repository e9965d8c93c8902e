/*
 * Turns labelled photographs into input and target pairs for three small nets and trains these one
 * after another. trainStage1Nets loads a photo and has addCopy draw random views of its faces.
 * addCopy builds the crop and the eye frame in the process-wide trainingRecord, and the mouth and
 * brow samplers read their grids from it. toCrop and toEyeFrame use the same record, so their
 * results hold only for the copy whose crop and eye frame were computed last. browLift is plain
 * geometry without shared state.
 */
#include "tools/train/stage1_training.h"

#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage1_parts.h"
#include "tools/train/parallel.h"
#include "tools/train/photo.h"
#include "tools/train/recognition_record.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace train {

namespace {

constexpr int32_t kMouthInputs = engine::kMouthGridSide * engine::kMouthGridSide;
constexpr int32_t kBrowInputs = engine::kBrowPatchSide * engine::kBrowPatchSide;
// Teacher: floor + span * exp(-(d / width)^2 / 2).
constexpr float kTargetFloor = 0.05f;
constexpr float kTargetSpan = 0.9f;
// The same miss costs A more than B: at 0.06 eye distances, A's target is 0.05 + 0.9 * 0.607 =
// 0.596, B's is 0.05 + 0.9 * 0.835 = 0.802.
constexpr float kMouthWidthA = 0.06f; // eye distances
constexpr float kMouthWidthB = 0.10f;
constexpr float kBrowWidth = 1.5f; // brow steps (1 / 256 of the crop)
// Where mouth grid positions are drawn (eye frame, eye distances): around
// the mouth, and over the whole box the stage searches.
constexpr float kNearMouth = 0.08f;
constexpr float kMouthBoxO = 0.25f;
// Negative because m grows toward the brows, which puts the mouth below the eye line.
constexpr float kMouthBoxM[2] = {-1.45f, -0.75f};

float teacher(float distance, float width)
{
    const float r = distance / width;
    return kTargetFloor + kTargetSpan * std::exp(-0.5f * r * r);
}

float uniform(std::mt19937& rng, float lo, float hi)
{
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// A point of the work image in the face-crop window's normalised frame.
Point toCrop(Point work)
{
    // Dividing by the work side gives the units of the crop window, whose corners then map to 0
    // and 1. With x0 = 0.25 and x1 = 0.75, a normalised x of 0.5 lands at 0.5. Points outside the
    // window are not clamped.
    const engine::RecognitionState& s = trainingRecord();
    return {(work.x / engine::kWorkSide - s.crop.x0) / (s.crop.x1 - s.crop.x0),
        (work.y / engine::kWorkSide - s.crop.y0) / (s.crop.y1 - s.crop.y0)};
}

// (o, m) of a crop point in the eye frame: along the eye axis toward eye 0
// and toward the brows, in eye distances.
Point toEyeFrame(Point crop)
{
    // f[4], f[5] is the origin, (f[0], f[1]) the eye axis and f[6] the scale; m uses the axis
    // turned by 90 degrees. With axis (1, 0) and scale 0.2, an offset of (0.05, -0.2) becomes
    // (0.25, -1).
    const float* f = trainingRecord().face.eyeFrame;
    const float dx = crop.x - f[4], dy = crop.y - f[5];
    return {(dx * f[0] + dy * f[1]) / f[6], (-dx * f[1] + dy * f[0]) / f[6]};
}

void gridInputs(const float* grid, int32_t count, const uint8_t* gray, int32_t side, std::vector<float>& out)
{
    out.resize(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
        out[static_cast<size_t>(k)] = engine::gridSample(grid, k, gray, side);
}

// The constructor argument is the number of inputs per sample. add receives a bare pointer, so the
// vector passed must hold exactly that many values.
struct Samples {
    NetSamples mouthA{kMouthInputs};
    NetSamples mouthB{kMouthInputs};
    NetSamples brow{kBrowInputs};
};

// Mouth grid samples of the current crop pyramid, around the mouth's eye
// frame point.
void addMouthSamples(Point mouth, int32_t positions, std::mt19937& rng, Samples& out)
{
    engine::RecognitionState& s = trainingRecord();
    std::vector<float> inputs;
    for (int32_t k = 0; k < positions; ++k) {
        float p[2];
        const float where = uniform(rng, 0, 1);
        // Of the positions, 40% fall within 0.08 of the mouth per coordinate, 30% within 0.2 and
        // the rest anywhere in the search box, so the nets see the peak and its slope as well as
        // plain background.
        if (where < 0.4f) {
            p[0] = mouth.x + uniform(rng, -kNearMouth, kNearMouth);
            p[1] = mouth.y + uniform(rng, -kNearMouth, kNearMouth);
        } else if (where < 0.7f) {
            p[0] = mouth.x + uniform(rng, -2.5f * kNearMouth, 2.5f * kNearMouth);
            p[1] = mouth.y + uniform(rng, -2.5f * kNearMouth, 2.5f * kNearMouth);
        } else {
            p[0] = uniform(rng, -kMouthBoxO, kMouthBoxO);
            p[1] = uniform(rng, kMouthBoxM[0], kMouthBoxM[1]);
        }
        // One distance labels both nets, so sample i of mouthA and sample i of mouthB belong to
        // the same position.
        const float d = std::hypot(p[0] - mouth.x, p[1] - mouth.y);
        engine::fillMouthGridA(s.face.eyeFrame, p, s.grids);
        gridInputs(&s.grids.mouthA[0][0][0], kMouthInputs, s.crop.gray256.get(), engine::kCropSide256, inputs);
        out.mouthA.add(inputs.data(), teacher(d, kMouthWidthA));
        engine::fillMouthGridB(s.face.eyeFrame, p, s.grids);
        gridInputs(&s.grids.mouthB[0][0][0], kMouthInputs, s.crop.gray256.get(), engine::kCropSide256, inputs);
        out.mouthB.add(inputs.data(), teacher(d, kMouthWidthB));
    }
}

// Brow patch samples of every candidate step of eye `side` whose brow lies
// `lift` crop units above it.
void addBrowSamples(int32_t side, float lift, Samples& out)
{
    engine::RecognitionState& s = trainingRecord();
    std::vector<float> inputs;
    // Converts the lift to candidate steps, usually a fraction. With best = 30.4, step 30 gets the
    // target 0.919 and step 31 gets 0.881. A best far outside the candidate range leaves every
    // target near the floor.
    const float best = lift / engine::kBrowStepUnit;
    for (int32_t k = engine::kBrowFirstStep; k <= engine::kBrowLastStep; ++k) {
        engine::fillBrowPatchGrid(s.face.cropEyes, k, side, s.grids);
        gridInputs(&s.grids.browPatch[0][0][0], kBrowInputs, s.crop.gray128.get(), engine::kCropSide128, inputs);
        out.brow.add(inputs.data(), teacher(std::fabs(static_cast<float>(k) - best), kBrowWidth));
    }
}

// One augmented copy of a face: work image, noisy eyes, crop pyramid by the
// stage's own code, then the samples.
void addCopy(const Photo& photo, const LabelledFace& face, const Stage1Options& o, std::mt19937& rng, Samples& out)
{
    // Drawn evenly in the logarithm, so equal ratios are equally likely: 50 to 95 pixels comes up
    // about as often as 95 to 180.
    const float distance = std::exp(uniform(rng, std::log(50.0f), std::log(180.0f)));
    const float roll = uniform(rng, -20.0f, 20.0f);
    const bool mirror = uniform(rng, 0, 1) < 0.5f;
    const Point centre{uniform(rng, 200, 312), uniform(rng, 230, 330)};
    const WorkView view = WorkView::aroundFace(face, centre, distance, roll, mirror);
    std::vector<uint32_t> work;
    renderWorkImage(photo, view, work);
    distortWorkImage(work, randomDistortion(rng));
    engine::loadWorkImage(trainingRecord(), work.data(), kWorkSide, kWorkSide);

    const WorkFace placed = toWorkFace(face, view);
    // The spread scales with the face: 0.03 at an eye distance of 100 pixels is a standard
    // deviation of 3 pixels.
    std::normal_distribution<float> noise(0.0f, o.eyeNoise * placed.eyeDistance());
    float eyes[4] = {
        placed.eye0.x + noise(rng), placed.eye0.y + noise(rng), placed.eye1.x + noise(rng), placed.eye1.y + noise(rng)};
    for (float& v : eyes)
        v /= kWorkSide;
    trainingRecord().face.eyes = engine::eyePairFrom<engine::WorkPoint>(eyes);
    // A refused copy gives no samples and is not redrawn. Returning here matters because the
    // record's crop has not yet been rebuilt for this image.
    if (engine::orderEyePoints(trainingRecord().face.eyes) != engine::kRecogOk)
        return;
    engine::RecognitionState& r = trainingRecord();
    // The order is fixed: the crop needs the loaded work image and the eye points, and the eye
    // frame is computed from the eyes in crop coordinates.
    engine::cropAroundEyes(r.work, r.face.eyes, r.crop, r.face);
    engine::computeEyeFrame(r.face.cropEyes, r.face.eyeFrame);
    // The mouth is the labelled one, without noise, while the frame comes from the noisy eyes. The
    // target thus marks the true mouth as seen from a slightly wrong frame.
    addMouthSamples(toEyeFrame(toCrop(placed.mouth)), o.mouthPositions, rng, out);

    // Brows: the 68-point shape's brows, each on the side of its eye.
    if (face.shape.size() != static_cast<size_t>(kShapePoints))
        return;
    // Points 17 to 21 form one brow and 22 to 26 the other. They pass through the same view as the
    // eyes, so a mirrored copy keeps browA with eyeA.
    std::vector<Point> browA, browB;
    for (int32_t k = 17; k <= 21; ++k)
        browA.push_back(toCrop(view.toWork(face.shape[static_cast<size_t>(k)])));
    for (int32_t k = 22; k <= 26; ++k)
        browB.push_back(toCrop(view.toWork(face.shape[static_cast<size_t>(k)])));
    const Point a = toCrop(view.toWork(face.eyeA)), b = toCrop(view.toWork(face.eyeB));
    const float* f = trainingRecord().face.eyeFrame;
    // The m axis of toEyeFrame, but the lift along it stays in crop units, as addBrowSamples
    // expects.
    const Point up{-f[1], f[0]};
    const engine::RecognitionState& s = trainingRecord();
    for (int32_t side = 0; side < 2; ++side) {
        const Point eye{coordinates(s.face.cropEyes)[2 * side], coordinates(s.face.cropEyes)[2 * side + 1]};
        // The labelled eye nearest the (noisy) eye point owns this side.
        const bool isA = std::hypot(a.x - eye.x, a.y - eye.y) < std::hypot(b.x - eye.x, b.y - eye.y);
        addBrowSamples(side, browLift(eye, up, isA ? browA : browB), out);
    }
}

} // namespace

// Cuts samples and epochs for a short run; the seed, the eye noise and the rest of the plan keep
// their defaults.
Stage1Options Stage1Options::quick()
{
    Stage1Options o;
    o.copiesPerGroup = 2;
    o.copiesPerFace = 1;
    o.mouthPositions = 4;
    o.plan.epochs = 2;
    return o;
}

Stage1Options Stage1Options::full()
{
    Stage1Options o;
    o.plan.epochs = 40;
    o.plan.learningRate = 0.001f;
    return o;
}

float browLift(Point eye, Point up, const std::vector<Point>& brow)
{
    // The line eye + t up crosses segment (p, q) where the across-coordinate
    // (along the eye axis) changes sign.
    const Point across{up.y, -up.x};
    // Coordinates of p relative to the eye, across and along the line. The second is a distance
    // only if up has unit length.
    auto side = [&](Point p) { return (p.x - eye.x) * across.x + (p.y - eye.y) * across.y; };
    auto lift = [&](Point p) { return (p.x - eye.x) * up.x + (p.y - eye.y) * up.y; };
    for (size_t i = 0; i + 1 < brow.size(); ++i) {
        const float s0 = side(brow[i]), s1 = side(brow[i + 1]);
        if ((s0 <= 0 && s1 >= 0) || (s0 >= 0 && s1 <= 0)) {
            // Linear interpolation to the zero of the across-coordinate: s0 = -1 and s1 = 3 give t
            // = 0.25. Inside this branch s0 equals s1 only when both are 0, a segment lying on the
            // line, where the midpoint avoids 0 / 0.
            const float t = s0 == s1 ? 0.5f : s0 / (s0 - s1);
            return lift(brow[i]) + t * (lift(brow[i + 1]) - lift(brow[i]));
        }
    }
    // Reached when no segment crosses, which includes a brow of one point. Among equally near
    // points the first wins, and an empty brow gives 0.
    float nearest = 1e30f, result = 0;
    for (const Point& p : brow) {
        if (std::fabs(side(p)) < nearest) {
            nearest = std::fabs(side(p));
            result = lift(p);
        }
    }
    return result;
}

Stage1Nets trainStage1Nets(const std::vector<LabelledPhoto>& photos, const Stage1Options& o,
    const std::function<void(const std::string&)>& log)
{
    // Faces are counted per group over all photographs first, because the copies per face depend
    // on the group's total.
    std::map<std::string, int32_t> groupFaces;
    for (const LabelledPhoto& p : photos)
        if (isPhotographKind(p.kind))
            groupFaces[p.group] += static_cast<int32_t>(p.faces.size());
    Samples samples;
    // The stage works on the process-wide recognition state: one copy at a time.
    for (size_t i = 0; i < photos.size(); ++i) {
        const LabelledPhoto& labelled = photos[i];
        if (!isPhotographKind(labelled.kind))
            continue;
        Photo photo;
        std::string error;
        if (!loadPhoto(labelled.path, photo, error)) {
            log("skipped: " + error);
            continue;
        }
        // Seeded by the photo's index, so a photo that fails to load does not shift the random
        // draws of the others, but reordering the list changes the samples.
        std::mt19937 rng(itemSeed(o.seed ^ 0x51u, i));
        // Rounded-up share of the group's quota: with the defaults, 10 faces give (24 + 9) / 10 =
        // 3 copies each, and 3 faces give 8, cut to 4. The lower bound of 1 means a group of 100
        // faces still gives 100 copies.
        const int32_t copies = std::clamp(
            (o.copiesPerGroup + groupFaces[labelled.group] - 1) / groupFaces[labelled.group], 1, o.copiesPerFace);
        for (const LabelledFace& face : labelled.faces)
            for (int32_t c = 0; c < copies; ++c)
                addCopy(photo, face, o, rng, samples);
    }
    // Training reads the collected samples, so the image buffers can go before the long part
    // starts.
    engine::freeStage1Buffers(trainingRecord());
    log("mouth samples: " + std::to_string(samples.mouthA.size()) +
        ", brow samples: " + std::to_string(samples.brow.size()));

    Stage1Nets nets;
    // A local copy, since the seed is raised by one between nets to give the three different
    // seeds.
    NetPlan plan = o.plan;
    log("mouth net A");
    nets.mouthA = trainNet(samples.mouthA, plan, log);
    plan.seed += 1;
    log("mouth net B");
    nets.mouthB = trainNet(samples.mouthB, plan, log);
    plan.seed += 1;
    log("brow net");
    nets.brow = trainNet(samples.brow, plan, log);
    return nets;
}

} // namespace train
