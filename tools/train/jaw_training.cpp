/*
 * Turns labelled faces into training samples for the jaw nets by running the engine's own
 * candidate and grid code, and measures how far the engine's fitted jaw lies from the labels. In
 * training, an evaluator is anchored on the crop's eyes and a disturbed mouth, the labelled jaw is
 * brought into that template frame, and candidates are stored as net inputs with a target that
 * falls with distance. Training and measuring both work on the one record from trainingRecord(),
 * so its crop has to belong to the current face before anything here reads it, and its buffers are
 * freed afterwards.
 */
#include "tools/train/jaw_training.h"

#include "engine/recognize/jaw_search.h"
#include "engine/recognize/mouth_line.h"
#include "engine/recognize/pattern_evaluator.h"
#include "engine/recognize/recognition_state.h"
#include "engine/recognize/stage1_parts.h"
#include "engine/recognize/stage2.h"
#include "engine/recognize/stage2_image.h"
#include "engine/recognize/stage2_jaw.h"
#include "tools/train/evaluation.h"
#include "tools/train/recognition_record.h"
#include "tools/train/stage_faces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace train {

namespace {

constexpr float kChinTargetWidth = 0.04f; // mouth-to-eye distances
constexpr float kSideTargetWidth = 0.05f;
constexpr float kMouthNoise = 0.03f; // eye distances: stage 1's mouth error
constexpr float kChinStep = 0.01f;   // template units per chin offset step

// 68-point jaw points behind template points 2 to 11 (index 0 and 1 unused).
constexpr int32_t kJawLabel[engine::kJawPointCount] = {-1, -1, 16, 14, 12, 10, 9, 7, 6, 4, 2, 0};
// The jaw points measured: the sides below the top pair and the chin.
constexpr int32_t kMeasuredFirst = 3;
constexpr int32_t kMeasuredLast = 10;

constexpr int32_t kChinNets[3] = {0, 1, 2};
constexpr int32_t kSideNets[2] = {4, 5};

using Jaw = float[engine::kJawPointCount][2];

// Both ends are inclusive, and lo must not exceed hi.
int32_t pickInt(std::mt19937& rng, int32_t lo, int32_t hi)
{
    return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
}

// The labelled jaw's image points (crop-normalised) in the view; a mirrored
// view shows the face's sides the other way round.
void labelledJawImage(const LabelledFace& face, const WorkView& view, Jaw out)
{
    for (int32_t k = 0; k < engine::kJawPointCount; ++k) {
        // Entries 0 and 1 have no label; index 27 merely keeps the lookup valid, and neither the
        // targets nor the errors read them. Mirroring swaps sides by 16 - label: template point 3
        // takes label 14 normally and label 2 in a mirrored view.
        const int32_t label = kJawLabel[k] < 0 ? 27 : (view.mirrored() ? 16 - kJawLabel[k] : kJawLabel[k]);
        const Point p = toCrop(view.toWork(face.shape[static_cast<size_t>(label)]));
        out[k][0] = p.x;
        out[k][1] = p.y;
    }
}

// Owns one evaluator; the destructor body releases what the engine attached to it before
// unique_ptr deletes the object itself.
struct Evaluator {
    std::unique_ptr<engine::PartPatternEvaluator> ev = std::make_unique<engine::PartPatternEvaluator>();
    ~Evaluator() { engine::releasePatternEvaluator(ev.get()); }
};

// The pattern evaluator as the jaw step sets it up, anchored on the crop's
// eye points and `mouth` (crop-normalised).
bool setUpEvaluator(engine::PartPatternEvaluator* ev, const float mouth[2])
{
    // Reads the crop and eye points of the face currently in the record, so that face's crop must
    // be made first. A false return means the evaluator is not ready and the caller has to skip
    // the face.
    const engine::RecognitionState& s = trainingRecord();
    engine::linkPatternEvaluator(ev, s.sides, s.face.frame, s.stage2.pictureBounds);
    engine::initPatternEvaluator(ev);
    engine::jawAnchor(coordinates(s.face.cropEyes).data(), mouth, ev->anchor);
    if (engine::readHeadTemplate(ev) != engine::kRecogOk)
        return false;
    // Copies as many bytes as evalImage holds, so gray128 must be at least that large. The copy
    // precedes prepareEvaluatorImage, which works on the evaluator's own picture.
    std::memcpy(ev->evalImage, s.crop.gray128.get(), sizeof ev->evalImage);
    if (engine::prepareEvaluatorImage(ev) != engine::kRecogOk)
        return false;
    // The evaluator is reused from face to face; the reset makes fittedJaw the template again,
    // which addJawSamples takes as its starting jaw.
    engine::resetJawFromTemplate(ev);
    return true;
}

// Nets used only as a way to obtain inputs: the engine fills their input layers while scoring, and
// the samples copy nothing from their outputs. Their weights therefore have no bearing on the
// training data.
struct Samplers {
    engine::NeuralNet chin[3];
    engine::NeuralNet side;
    explicit Samplers(const engine::PartPatternEvaluator* ev)
    {
        for (engine::NeuralNet* n : {&chin[0], &chin[1], &chin[2], &side}) {
            engine::constructNeuronLayer(&n->InputLayer);
            engine::constructNeuronLayer(&n->HiddenLayer);
            engine::constructNeuronLayer(&n->OutputLayer);
        }
        // The input counts come from the evaluator, so it must be set up before this object is
        // constructed.
        for (engine::NeuralNet& n : chin)
            engine::initNet(&n, ev->chinGridInputs, 4, 1);
        engine::initNet(&side, ev->stripGridInputs, 4, 1);
    }
    ~Samplers()
    {
        for (engine::NeuralNet* n : {&chin[0], &chin[1], &chin[2], &side})
            engine::freeNet(n);
    }
};

// The three chin sets grow in step: a chin candidate adds one sample to each, with the same target
// but that net's own inputs. Both jaw sides go into the single side set.
struct JawSamples {
    std::vector<NetSamples> chin;
    NetSamples side;
    JawSamples(int32_t chinInputs, int32_t sideInputs)
        : chin(3, NetSamples(chinInputs))
        , side(sideInputs)
    {
    }
};

// Peaks at distance 0 and sinks towards the floor. With floor 0.05 and span 0.9, d = 0.04 at width
// 0.04 gives x = 1 and 0.05 + 0.9 * 0.607, about 0.60; d = 0 gives 0.95.
float target(float d, float width)
{
    const float x = d / width;
    return kTargetFloor + kTargetSpan * std::exp(-0.5f * x * x);
}

// Chin and side samples of one placed face whose labelled jaw, in the
// template frame, is `truth`.
void addJawSamples(engine::PartPatternEvaluator* ev, const Jaw truth, int32_t candidates, std::mt19937& rng,
    Samplers& samplers, JawSamples& out)
{
    Jaw T, image, candidate, candidateImage;
    std::memcpy(T, ev->fittedJaw, sizeof T);
    engine::templateToImage(ev->anchor, T, image);
    // The grids are laid out from the unmoved template jaw, so one build per face serves all chin
    // candidates, and it has to come before the first is scored.
    for (int32_t g = 0; g < engine::kChinGridCount; ++g)
        engine::buildChinGrid(ev, g, engine::kChinGridSpans[g][0], engine::kChinGridSpans[g][1], image,
            engine::kEvalSide, engine::kEvalSide);
    // Points 6 and 7 are the chin pair; their midpoint stands for the chin in both the label and
    // the candidates.
    const float truthS = (truth[6][0] + truth[7][0]) / 2, truthT = (truth[6][1] + truth[7][1]) / 2;
    const float baseT = (T[6][1] + T[7][1]) / 2;
    // The labelled chin as a whole number of steps from the template's: a difference of 0.053
    // gives 5.3, rounded to 5.
    const auto chinAt = static_cast<int32_t>(std::lround((truthT - baseT) / kChinStep));
    engine::NeuralNet* chinNets[3] = {&samplers.chin[0], &samplers.chin[1], &samplers.chin[2]};
    for (int32_t c = 0; c < candidates; ++c) {
        // Half near the labelled chin, half anywhere the search looks.
        const int32_t k =
            c % 2 == 0 ? chinAt + pickInt(rng, -6, 6) : pickInt(rng, engine::kChinFirstOffset, engine::kChinLastOffset);
        const int32_t j = engine::kChinSideOffsets[pickInt(rng, 0, engine::kChinSideOffsetCount - 1)];
        engine::chinCandidate(ev, T, k, j, candidate, candidateImage);
        engine::scoreChinCandidate(ev, candidateImage, chinNets);
        // Measured on the candidate's real points rather than on k and j, so the rounding in
        // chinAt and the sideways offset both count in the target.
        const float d = std::hypot(
            (candidate[6][0] + candidate[7][0]) / 2 - truthS, (candidate[6][1] + candidate[7][1]) / 2 - truthT);
        for (int32_t g = 0; g < 3; ++g)
            out.chin[static_cast<size_t>(g)].add(chinNets[g]->InputLayer.values, target(d, kChinTargetWidth));
    }

    // The sides, searched on the jaw with the labelled chin.
    Jaw withChin;
    engine::chinCandidate(ev, T, chinAt, 0, withChin, candidateImage);
    for (int32_t side = 0; side < 2; ++side) {
        // Side 0 covers points 2 to 5 and side 1 points 8 to 11; the chin pair between them stays
        // as withChin has it.
        const int32_t first = side == 0 ? 2 : 8;
        // Every shape the coarse pass may try, by its distance from the
        // labelled side.
        struct Shape {
            float d;
            int32_t w, v;
        };
        std::vector<Shape> shapes;
        for (int32_t w = engine::kSideWidthFirst; w <= engine::kSideWidthLast; w += engine::kSideWidthStep) {
            int32_t range[2];
            // The allowed shifts depend on the width, so combinations outside this range are left
            // out of the training shapes too.
            engine::sideShiftRange(w, range);
            for (int32_t v = engine::kSideShiftFirst; v <= engine::kSideShiftLast; v += engine::kSideShiftStep) {
                if (v < range[0] || v > range[1])
                    continue;
                engine::buildSideShape(withChin, side, w, v, candidate);
                float sum = 0;
                for (int32_t p = first; p < first + 4; ++p)
                    sum += (candidate[p][0] - truth[p][0]) * (candidate[p][0] - truth[p][0]) +
                        (candidate[p][1] - truth[p][1]) * (candidate[p][1] - truth[p][1]);
                // Root mean square over the four points: if each is off by 0.05, the sum is 0.01
                // and the result sqrt(0.0025) = 0.05.
                shapes.push_back({std::sqrt(sum / 4.0f), w, v});
            }
        }
        // Without a shape the draws below would ask for a range ending at -1, which the
        // distribution does not allow.
        if (shapes.empty())
            continue;
        std::sort(shapes.begin(), shapes.end(), [](const Shape& a, const Shape& b) { return a.d < b.d; });
        // Caps the near group at 24 shapes and shrinks it when fewer exist, keeping the index in
        // range; the sort has put the closest first.
        const int32_t nearest = std::min<int32_t>(static_cast<int32_t>(shapes.size()), 24);
        for (int32_t c = 0; c < candidates; ++c) {
            // Half among the nearest shapes, half anywhere.
            const Shape& shape = shapes[static_cast<size_t>(
                c % 2 == 0 ? pickInt(rng, 0, nearest - 1) : pickInt(rng, 0, static_cast<int32_t>(shapes.size()) - 1))];
            // Built again because candidate still holds whichever shape was made last; the stored
            // w and v are enough to recreate the chosen one.
            engine::buildSideShape(withChin, side, shape.w, shape.v, candidate);
            engine::fillJawStripGrid(
                ev, side, engine::kStripInside, engine::kStripOutside, candidate, engine::kEvalSide, engine::kEvalSide);
            // Run for its side effect of loading the strip into the input layer, which the next
            // line stores; the score is ignored.
            engine::evalNetOnGrid(ev, &samplers.side, ev->stripGrid);
            out.side.add(samplers.side.InputLayer.values, target(shape.d, kSideTargetWidth));
        }
    }
}

// Crop-normalised and specific to the face now in the record, so it is taken anew for each face.
float cropEyeDistance()
{
    const std::array<float, 4> e = coordinates(trainingRecord().face.cropEyes);
    return std::hypot(e[0] - e[2], e[1] - e[3]);
}

} // namespace

// Four candidates give four samples per chin net and up to eight side samples for a placed face,
// as both sides feed one set.
JawNetOptions JawNetOptions::quick()
{
    JawNetOptions o;
    o.copiesPerGroup = 2;
    o.copiesPerFace = 1;
    o.candidates = 4;
    o.plan.epochs = 2;
    return o;
}

JawNetOptions JawNetOptions::full()
{
    JawNetOptions o;
    o.plan.epochs = 40;
    o.plan.learningRate = 0.002f;
    return o;
}

JawNets trainJawNets(const std::vector<LabelledPhoto>& photos, const JawNetOptions& o,
    const std::function<void(const std::string&)>& log)
{
    Evaluator e;
    engine::PartPatternEvaluator* ev = e.ev.get();
    JawSamples samples(engine::kChinGridRows * engine::kChinGridCols, engine::kStripGridRows * engine::kStripGridCols);
    // Created at the first face whose evaluator setup succeeds, because the grid sizes are known
    // only then, and kept for the later faces.
    std::unique_ptr<Samplers> samplers;
    forEachPlacedFace(photos, o.copiesPerGroup, o.copiesPerFace, o.seed ^ 0x1A3u, kEyeNoise, log,
        [&](const LabelledFace& face, const WorkView& view, std::mt19937& rng) {
            // Stage 1's mouth: the labelled one with its typical error.
            const Point m = toCrop(view.toWork(face.mouth));
            // The noise scales with the face: at an eye distance of 0.4 the standard deviation is
            // 0.03 * 0.4 = 0.012 in each direction.
            std::normal_distribution<float> noise(0.0f, kMouthNoise * cropEyeDistance());
            const float mouth[2] = {m.x + noise(rng), m.y + noise(rng)};
            if (!setUpEvaluator(ev, mouth))
                return;
            if (!samplers)
                samplers = std::make_unique<Samplers>(ev);
            Jaw image, truth;
            labelledJawImage(face, view, image);
            // Uses the anchor with the disturbed mouth, the same frame the candidates are built
            // in; any other anchor would make the distances meaningless.
            engine::imageToTemplate(ev->anchor, image, truth);
            addJawSamples(ev, truth, o.candidates, rng, *samplers, samples);
        });
    samplers.reset();
    engine::freeRecognitionBuffers(trainingRecord());
    log("jaw samples: chin " + std::to_string(samples.chin[0].size()) + ", side " +
        std::to_string(samples.side.size()));

    JawNets nets;
    // Fills the whole array first; nets 3 and 6 keep these weights, while 0 to 2, 4 and 5 are
    // replaced below.
    for (int32_t k = 0; k < engine::kAgoOrg2NetCount; ++k)
        nets[static_cast<size_t>(k)] = mkres::agoOrg2Net(k);
    NetPlan plan = o.plan;
    for (const int32_t k : kChinNets) {
        log("chin net " + std::to_string(k));
        // Gives each training run its own repeatable seed: with o.seed = 1 the chin nets use 1, 2
        // and 3, and the side net 5.
        plan.seed = o.seed + static_cast<uint32_t>(k);
        nets[static_cast<size_t>(k)] = trainNet(samples.chin[static_cast<size_t>(k)], plan, log);
    }
    log("side net");
    plan.seed = o.seed + static_cast<uint32_t>(kSideNets[0]);
    const mkres::NetWeights side = trainNet(samples.side, plan, log);
    for (const int32_t k : kSideNets)
        nets[static_cast<size_t>(k)] = side;
    return nets;
}

std::vector<float> jawErrors(const std::vector<LabelledPhoto>& photos)
{
    // A face that fails at any stage adds no entry, so the result can be shorter than the list of
    // faces and its positions need not match theirs.
    std::vector<float> errors;
    forEachUprightFace(photos, [&](const Photo& photo, const LabelledFace& face, const WorkView& view) {
        // Stage 1 and stage 2 up to the jaw from the reference eyes.
        std::vector<uint32_t> work;
        renderWorkImage(photo, view, work);
        engine::loadWorkImage(trainingRecord(), work.data(), kWorkSide, kWorkSide);
        const WorkFace placed = toWorkFace(face, view);
        float eyes[4] = {
            placed.eye0.x / kWorkSide, placed.eye0.y / kWorkSide, placed.eye1.x / kWorkSide, placed.eye1.y / kWorkSide};
        trainingRecord().face.eyes = engine::eyePairFrom<engine::WorkPoint>(eyes);
        engine::RecognitionState& r = trainingRecord();
        // The steps build on what earlier ones leave in the record, so their order matters, and
        // the first failure stops the chain.
        bool ok = engine::locatePartsStage1(r.work, r.face.eyes, {r.nets, r.grids}, {r.crop, r.face, r.sides}) ==
                engine::kRecogOk &&
            engine::setStage2Header(r.prm, 1.0f) == engine::kRecogOk;
        float jaw[engine::kJawPointCount][2];
        if (ok) {
            engine::computePictureBounds(r.crop, r.stage2.pictureBounds);
            ok = engine::fitMouthLine(r.crop, r.face, r.prm) == engine::kRecogOk &&
                engine::buildStage2Image(r.work, r.prm, r.stage2) == engine::kRecogOk &&
                engine::fitJawStage2({r.crop, r.face, r.sides, r.stage2, r.prm}, r.nets, jaw) == engine::kRecogOk;
        }
        if (ok) {
            Jaw truth;
            labelledJawImage(face, view, truth);
            float sum = 0;
            for (int32_t k = kMeasuredFirst; k <= kMeasuredLast; ++k)
                sum += std::hypot(jaw[k][0] - truth[k][0], jaw[k][1] - truth[k][1]);
            // Averages points 3 to 10, eight in all, then divides by the eye distance: a sum of
            // 0.4 at eye distance 0.5 gives 0.05 / 0.5 = 0.1.
            errors.push_back(sum / static_cast<float>(kMeasuredLast - kMeasuredFirst + 1) / cropEyeDistance());
        }
        // Reached after failures as well, so buffers of one face do not pile up with the next.
        engine::freeRecognitionBuffers(trainingRecord());
    });
    return errors;
}

} // namespace train
