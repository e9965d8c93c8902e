#pragma once

// Boosted look-up-table cascades over pixel-pair features, trained with
// confidence-rated (real) AdaBoost, in the form the scanners evaluate as
// classifier type 1: each learner reads the mean difference v of two window
// points, turns it into a table bin ((H + clamp(v)) >> shift) and adds the
// table value of that bin; each stage adds its learners to the total carried
// from the stages before (carry thresholds 0, so the total is the running sum
// of every learner so far, a branch starting from its trunk's total) and
// rejects a window whose total falls below the stage threshold.

#include "tools/train/window_sampler.h"

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace train {

struct LutShape {
    int32_t range = 128; // H: values are clamped to [1 - H, H - 1]
    int32_t shift = 3;
    int32_t bins() const { return ((2 * range - 1) >> shift) + 1; }
};

struct Learner {
    int32_t p0 = 0; // window points (k = y * width + x)
    int32_t p1 = 0;
    std::vector<float> table;
};

struct LutStage {
    std::vector<Learner> learners;
    float threshold = 0;
};

struct LutCascade {
    LutShape shape;
    int32_t width = 20;
    int32_t height = 20;
    int32_t referenceX = 10;
    int32_t referenceY = 10;
    float parentThreshold = 0; // a branch starts from its trunk's total minus this
    std::vector<LutStage> stages;

    int32_t learnerCount() const;
    // The classifier file (type 1).
    std::vector<uint8_t> encode() const;
};

// Windows with the block sums of every window point (sample-major), the
// scale's 1 / block area and the cascade total reached so far.
struct SampleBuffer {
    int32_t points = 0;
    std::vector<int32_t> sums;
    std::vector<float> inverseArea;
    std::vector<float> score;
    std::vector<float> tag; // free per-sample value of the caller (a face's roll, ...)

    explicit SampleBuffer(int32_t pointCount = 0)
        : points(pointCount)
    {
    }
    size_t size() const { return inverseArea.size(); }
    const int32_t* at(size_t i) const { return sums.data() + i * static_cast<size_t>(points); }
    void add(const int32_t* windowSums, float inverse, float total, float sampleTag = 0);
    void append(const SampleBuffer& other);
    // Keeps the samples for which keep(i) is true, in order.
    void filter(const std::function<bool(size_t)>& keep);
};

// The table value a learner gives a sample.
float learnerOutput(const Learner& learner, const LutShape& shape, const int32_t* sums, float inverseArea);

// Adds the outputs of stage `stage`'s learners to every sample's score.
void addStage(const LutStage& stage, const LutShape& shape, SampleBuffer& samples);

// Source of negative windows for a stage: `count` windows that the cascade
// so far does not reject, each with its total (may return fewer when the
// cascade rejects nearly everything).
using NegativeMiner = std::function<void(const LutCascade& sofar, size_t count, std::mt19937& rng, SampleBuffer& out)>;

struct StagePlan {
    int32_t maxStages = 20;
    float minHitRate = 0.997f; // of the positives reaching a stage
    float maxFalseRate = 0.5f; // of the negatives reaching it
    int32_t minLearners = 2;
    int32_t maxLearners = 80;
    // Learner caps of the first stages (stage s has at most
    // stageMaxLearners[s] and at most maxLearners): small early stages reject
    // most windows of a scan after few learners, and the stages after them,
    // which continue from the same total, buy the accuracy back.
    std::vector<int32_t> stageMaxLearners;
    int32_t negatives = 8000;  // mined per stage
    int32_t candidates = 3000; // random point pairs tried per learner
    float smoothing = 1e-4f;   // added to both sides of every bin ratio
    float maxOutput = 2.0f;    // |table value| limit
    size_t minNegatives = 100; // fewer mined than this ends training
    int32_t threads = 3;

    // The most learners stage `stage` may have.
    int32_t learnerLimit(size_t stage) const;
};

// Appends stages to cascade until plan.maxStages stages exist or the miner
// runs dry (fewer than plan.minNegatives windows; the first stage is trained
// from any). positives hold their totals so far and are filtered by every
// new stage. Progress lines go to log.
// Throws std::runtime_error when there is nothing to train a first stage from.
void trainStages(LutCascade& cascade, SampleBuffer& positives, const NegativeMiner& mine, const StagePlan& plan,
    std::mt19937& rng, const std::function<void(const std::string&)>& log);

} // namespace train
