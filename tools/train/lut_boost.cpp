/*
 * Grows a cascade of boosted look-up-table learners stage by stage and packs the finished cascade
 * into an encoded record. trainStages mines negatives, lays them out behind the positives in one
 * point-major matrix, and adds learners until the stage meets its targets or reaches its learner
 * cap. Samples with an index below the number of positives are positive and the rest negative;
 * weights, totals and bins all follow this order, and no label array exists. Totals run on across
 * stages, so a new stage takes its first weights from what the earlier stages gave.
 */
#include "tools/train/lut_boost.h"

#include "engine/detect/cascade_window.h"
#include "engine/detect/machine_param.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace train {

namespace {

// Samples of one stage laid out point-major, so that a pixel pair streams
// two contiguous rows of sums.
struct PointMajor {
    int32_t points = 0;
    // This is also the stride between rows, so points, count and both array sizes must be set
    // before appendPointMajor writes.
    size_t count = 0;
    std::vector<int32_t> sums; // [point][sample]
    std::vector<float> inverseArea;

    // With 5 samples, row 2 starts at element 10 and holds the sums of point 2 for samples 0 to 4.
    const int32_t* row(int32_t p) const { return sums.data() + static_cast<size_t>(p) * count; }
};

// Transposes b into columns offset to offset + b.size() of out. With a count of 5 and an offset of
// 3, sample 1 of b puts its point 2 at 2 * 5 + 3 + 1 = 14.
void appendPointMajor(const SampleBuffer& b, size_t offset, PointMajor& out)
{
    for (size_t i = 0; i < b.size(); ++i) {
        const int32_t* s = b.at(i);
        for (int32_t p = 0; p < out.points; ++p)
            out.sums[static_cast<size_t>(p) * out.count + offset + i] = s[p];
        out.inverseArea[offset + i] = b.inverseArea[i];
    }
}

// Bins of every sample for pair (p0, p1).
void binsOf(const PointMajor& m, int32_t p0, int32_t p1, const LutShape& shape, std::vector<uint8_t>& out)
{
    const int32_t* a = m.row(p0);
    const int32_t* b = m.row(p1);
    out.resize(m.count);
    // A bin is kept in one byte, so the shape may give at most 256 bins. Range 128 and shift 3
    // give (255 >> 3) + 1 = 32.
    for (size_t i = 0; i < m.count; ++i)
        out[i] =
            static_cast<uint8_t>(engine::lookupBin(pairValue(a[i], b[i], m.inverseArea[i]), shape.range, shape.shift));
}

// The starting loss lies far above any real one: with each class normalised to a weight of 0.5,
// the sum of sqrt(W+ W-) stays at about 0.5 or less.
struct Fit {
    double loss = 1e300;
    int32_t p0 = 0, p1 = 0;
};

// Samples that carry the weight of one boosting round: the lightest samples
// holding together at most kTrimmedMass of the weight are left out of the
// search for the next pair (they barely move its choice), never out of the
// table it gets.
constexpr double kTrimmedMass = 0.01;

// Sorts indices by weight and drops from the light end while the dropped sum stays within the
// limit. Weights 0.004, 0.004, 0.004 and 0.988 lose two samples, since a third would bring the sum
// to 0.012 of a total of 1.
std::vector<uint32_t> heavySamples(const std::vector<double>& weights)
{
    std::vector<uint32_t> order(weights.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return weights[a] < weights[b]; });
    const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
    double dropped = 0;
    size_t first = 0;
    while (first < order.size() && dropped + weights[order[first]] <= kTrimmedMass * total)
        dropped += weights[order[first++]];
    std::vector<uint32_t> kept(order.begin() + first, order.end());
    // Back to index order, so that bestPair walks its rows forwards in memory.
    std::sort(kept.begin(), kept.end());
    return kept;
}

// Best pair among candidates[first, last): the one whose bins split the
// weight into the purest table (smallest sum over bins of sqrt(W+ W-)).
Fit bestPair(const PointMajor& m, const std::vector<double>& weights, size_t positives, const LutShape& shape,
    const std::vector<uint32_t>& heavy, const std::vector<std::pair<int32_t, int32_t>>& candidates, size_t first,
    size_t last)
{
    const int32_t bins = shape.bins();
    // Two histograms end to end: with 32 bins, a positive in bin 5 counts at 5 and a negative in
    // bin 5 at 37.
    std::vector<double> hist(static_cast<size_t>(2 * bins));
    Fit best;
    for (size_t c = first; c < last; ++c) {
        const auto [p0, p1] = candidates[c];
        const int32_t* a = m.row(p0);
        const int32_t* b = m.row(p1);
        std::fill(hist.begin(), hist.end(), 0.0);
        // Positives first, then negatives: the class of a sample is its
        // index's side of `positives`.
        for (const uint32_t i : heavy) {
            const int32_t bin = engine::lookupBin(pairValue(a[i], b[i], m.inverseArea[i]), shape.range, shape.shift);
            hist[static_cast<size_t>(i < positives ? bin : bins + bin)] += weights[i];
        }
        // Bins holding (0.5, 0) and (0, 0.5) give a loss of 0, a full split; a single bin holding
        // (0.5, 0.5) gives 0.5, no split at all.
        double loss = 0;
        for (int32_t k = 0; k < bins; ++k)
            loss += std::sqrt(hist[static_cast<size_t>(k)] * hist[static_cast<size_t>(bins + k)]);
        if (loss < best.loss)
            best = {loss, p0, p1};
    }
    return best;
}

// Draws the candidate pairs, lets threads score them on the heavy samples, then builds the
// winner's table from all samples. The draws happen on the calling thread before a worker starts,
// so rng needs no lock.
Learner fitLearner(const PointMajor& m, const std::vector<double>& weights, size_t positives, const LutShape& shape,
    const StagePlan& plan, std::mt19937& rng)
{
    // Random pairs of distinct window points.
    std::uniform_int_distribution<int32_t> point(0, m.points - 1);
    std::vector<std::pair<int32_t, int32_t>> candidates(static_cast<size_t>(plan.candidates));
    for (auto& [p0, p1] : candidates) {
        // Needs at least two window points, because the loop ends only once the two draws differ.
        do {
            p0 = point(rng);
            p1 = point(rng);
        } while (p0 == p1);
    }
    const std::vector<uint32_t> heavy = heavySamples(weights);
    const int32_t threads = std::max(plan.threads, 1);
    std::vector<Fit> fits(static_cast<size_t>(threads));
    std::vector<std::thread> workers;
    // Rounded up: 3000 candidates on 7 threads give 429 each and 426 to the last. With more
    // threads than candidates some ranges are empty, and their untouched Fit cannot win.
    const size_t per = (candidates.size() + threads - 1) / threads;
    for (int32_t t = 0; t < threads; ++t) {
        const size_t first = std::min(candidates.size(), t * per);
        const size_t last = std::min(candidates.size(), first + per);
        // t, first and last are copied because they change or end while the worker runs. The
        // shared inputs are only read, and each worker writes its own element of fits.
        workers.emplace_back([&, t, first, last] {
            fits[static_cast<size_t>(t)] = bestPair(m, weights, positives, shape, heavy, candidates, first, last);
        });
    }
    for (std::thread& w : workers)
        w.join();
    Fit best;
    for (const Fit& f : fits) // the first of equal losses, so the result is the same for any thread count
        if (f.loss < best.loss)
            best = f;

    // Table: half the log ratio of the bin's positive and negative weight.
    std::vector<uint8_t> bins;
    binsOf(m, best.p0, best.p1, shape, bins);
    std::vector<double> pos(static_cast<size_t>(shape.bins())), neg(pos.size());
    for (size_t i = 0; i < m.count; ++i)
        (i < positives ? pos : neg)[bins[i]] += weights[i];
    Learner learner;
    learner.p0 = best.p0;
    learner.p1 = best.p1;
    learner.table.resize(pos.size());
    for (size_t k = 0; k < pos.size(); ++k) {
        // A bin with 0.3 positive and 0.1 negative weight gets 0.5 * ln(3), about 0.55. Smoothing
        // keeps one-sided bins finite: 0.5 against 0 with 1e-4 gives about 4.26, which a limit of
        // 2 cuts to 2. A bin without samples gets 0.
        const double h = 0.5 * std::log((pos[k] + plan.smoothing) / (neg[k] + plan.smoothing));
        learner.table[k] = static_cast<float>(std::clamp(h, -double(plan.maxOutput), double(plan.maxOutput)));
    }
    return learner;
}

// Threshold that keeps at least hitRate of the scores (ties pass).
float thresholdFor(std::vector<float> scores, float hitRate)
{
    if (scores.empty())
        return 0;
    std::sort(scores.begin(), scores.end());
    // 500 scores at a rate of 0.997 give floor(1.5) = 1, so the second lowest score becomes the
    // threshold and at least 499 pass. The min keeps the index valid when the rate is 0.
    const size_t drop = static_cast<size_t>(std::floor((1.0 - hitRate) * scores.size()));
    return scores[std::min(drop, scores.size() - 1)];
}

// Gives each class half of the total weight, so 100 positives count as much as 8000 negatives. A
// class without weight is set to 0, which avoids a division by zero.
void normalise(std::vector<double>& w, size_t positives)
{
    const double p = std::accumulate(w.begin(), w.begin() + positives, 0.0);
    const double n = std::accumulate(w.begin() + positives, w.end(), 0.0);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] *= i < positives ? (p > 0 ? 0.5 / p : 0) : (n > 0 ? 0.5 / n : 0);
}

} // namespace

int32_t LutCascade::learnerCount() const
{
    int32_t n = 0;
    for (const LutStage& s : stages)
        n += static_cast<int32_t>(s.learners.size());
    return n;
}

// Flattens the cascade in stage order: one count, threshold and carry per stage, one table and one
// group of point coordinates per learner.
std::vector<uint8_t> LutCascade::encode() const
{
    std::vector<int32_t> counts;
    std::vector<float> thresholds, carries, table;
    std::vector<int32_t> geometry;
    for (const LutStage& s : stages) {
        counts.push_back(static_cast<int32_t>(s.learners.size()));
        thresholds.push_back(s.threshold);
        carries.push_back(0.0f);
        for (const Learner& l : s.learners) {
            table.insert(table.end(), l.table.begin(), l.table.end());
            // Splits a point index back into x and y: at width 20, index 47 is x 7, y 2.
            geometry.insert(geometry.end(), {l.p0 % width, l.p0 / width, l.p1 % width, l.p1 / width});
        }
    }
    // The record only lends these arrays to the encoder.
    engine::MachineParam m;
    m.type = engine::kMachineLookup;
    m.tableBins = shape.bins();
    m.tableRange = shape.range;
    m.tableShift = shape.shift;
    m.windowWidth = width;
    m.windowHeight = height;
    m.referenceX = referenceX;
    m.referenceY = referenceY;
    m.referenceSize = width;
    m.stageCount = static_cast<int32_t>(stages.size());
    // The pointers stay valid because the vectors no longer change and outlive the encodeMachine
    // call.
    m.stageLearnerCounts = counts.data();
    m.stageThresholds = thresholds.data();
    m.carryThresholds = carries.data();
    m.parentThreshold = parentThreshold;
    m.featureCount = learnerCount();
    m.table = table.data();
    m.geometryStride = engine::kFeaturePointInts;
    m.geometry = geometry.data();
    return engine::encodeMachine(m);
}

void SampleBuffer::add(const int32_t* windowSums, float inverse, float total, float sampleTag)
{
    sums.insert(sums.end(), windowSums, windowSums + points);
    inverseArea.push_back(inverse);
    score.push_back(total);
    tag.push_back(sampleTag);
}

// The sums are joined unchecked, so both buffers must have the same number of points per sample.
void SampleBuffer::append(const SampleBuffer& other)
{
    sums.insert(sums.end(), other.sums.begin(), other.sums.end());
    inverseArea.insert(inverseArea.end(), other.inverseArea.begin(), other.inverseArea.end());
    score.insert(score.end(), other.score.begin(), other.score.end());
    tag.insert(tag.end(), other.tag.begin(), other.tag.end());
}

// Compacts in place. The write position never passes i, so keep(i) still sees sample i as it was,
// and a predicate may read this buffer's own arrays, as the one in trainStages does.
void SampleBuffer::filter(const std::function<bool(size_t)>& keep)
{
    size_t n = 0;
    for (size_t i = 0; i < size(); ++i) {
        if (!keep(i))
            continue;
        if (n != i) {
            std::copy(at(i), at(i) + points, sums.begin() + n * static_cast<size_t>(points));
            inverseArea[n] = inverseArea[i];
            score[n] = score[i];
            tag[n] = tag[i];
        }
        ++n;
    }
    sums.resize(n * static_cast<size_t>(points));
    inverseArea.resize(n);
    score.resize(n);
    tag.resize(n);
}

// Finds its bin with the same pairValue and lookupBin calls as binsOf, so a sample reads the table
// entry it would have had in training.
float learnerOutput(const Learner& learner, const LutShape& shape, const int32_t* sums, float inverseArea)
{
    const int32_t v = pairValue(sums[learner.p0], sums[learner.p1], inverseArea);
    return learner.table[static_cast<size_t>(engine::lookupBin(v, shape.range, shape.shift))];
}

// The stage threshold is not applied here: samples whose total falls below it stay in the buffer.
void addStage(const LutStage& stage, const LutShape& shape, SampleBuffer& samples)
{
    for (size_t i = 0; i < samples.size(); ++i) {
        float sum = 0;
        for (const Learner& l : stage.learners)
            sum += learnerOutput(l, shape, samples.at(i), samples.inverseArea[i]);
        samples.score[i] += sum;
    }
}

int32_t StagePlan::learnerLimit(size_t stage) const
{
    // With caps {3, 10} and maxLearners 80, stage 0 may have 3 learners, stage 1 may have 10 and
    // stage 2 may have 80.
    return stage < stageMaxLearners.size() ? std::min(maxLearners, stageMaxLearners[stage]) : maxLearners;
}

void trainStages(LutCascade& cascade, SampleBuffer& positives, const NegativeMiner& mine, const StagePlan& plan,
    std::mt19937& rng, const std::function<void(const std::string&)>& log)
{
    while (static_cast<int32_t>(cascade.stages.size()) < plan.maxStages) {
        SampleBuffer negatives(positives.points);
        mine(cascade, static_cast<size_t>(plan.negatives), rng, negatives);
        // A cascade needs one stage whatever the negatives; later stages need
        // enough of them to mean something.
        const size_t needed = cascade.stages.empty() ? 1 : plan.minNegatives;
        if (cascade.stages.empty() && (negatives.size() < needed || positives.size() == 0))
            throw std::runtime_error("no positive or no negative windows to train a first stage from");
        if (negatives.size() < needed || positives.size() == 0) {
            log("stage " + std::to_string(cascade.stages.size()) + ": " + std::to_string(negatives.size()) +
                " negatives left, training ends");
            break;
        }
        const size_t np = positives.size(), nn = negatives.size();
        PointMajor m;
        m.points = positives.points;
        m.count = np + nn;
        m.sums.resize(m.count * static_cast<size_t>(m.points));
        m.inverseArea.resize(m.count);
        appendPointMajor(positives, 0, m);
        appendPointMajor(negatives, np, m);

        // Totals carried in, and the boosting weights they give.
        std::vector<float> total(m.count);
        std::copy(positives.score.begin(), positives.score.end(), total.begin());
        std::copy(negatives.score.begin(), negatives.score.end(), total.begin() + np);
        std::vector<double> weights(m.count);
        // A sample weighs more the further its total is on the wrong side: at a total of 2, a
        // positive gets exp(-2) = 0.14 and a negative exp(2) = 7.4. The clamp keeps extreme totals
        // from overflowing or vanishing.
        for (size_t i = 0; i < m.count; ++i)
            weights[i] = std::exp(std::clamp(i < np ? -total[i] : total[i], -30.0f, 30.0f));
        normalise(weights, np);

        LutStage stage;
        std::vector<uint8_t> bins;
        float falseRate = 1;
        const int32_t limit = plan.learnerLimit(cascade.stages.size());
        while (static_cast<int32_t>(stage.learners.size()) < limit) {
            Learner learner = fitLearner(m, weights, np, cascade.shape, plan, rng);
            binsOf(m, learner.p0, learner.p1, cascade.shape, bins);
            // Totals and weights move by the same output h, so the weights keep matching the
            // totals without being rebuilt.
            for (size_t i = 0; i < m.count; ++i) {
                const float h = learner.table[bins[i]];
                total[i] += h;
                weights[i] *= std::exp(i < np ? -h : h);
            }
            normalise(weights, np);
            stage.learners.push_back(std::move(learner));
            stage.threshold = thresholdFor(std::vector<float>(total.begin(), total.begin() + np), plan.minHitRate);
            size_t passing = 0;
            for (size_t i = np; i < m.count; ++i)
                passing += total[i] >= stage.threshold ? 1 : 0;
            falseRate = static_cast<float>(passing) / static_cast<float>(nn);
            // An early stop needs both the minimum learner count and the false rate; the limit
            // above ends the stage even when neither is met.
            if (static_cast<int32_t>(stage.learners.size()) >= plan.minLearners && falseRate <= plan.maxFalseRate)
                break;
        }
        // The new totals must be stored before filter runs, since its predicate compares them with
        // the threshold and the next stage starts from them.
        for (size_t i = 0; i < np; ++i)
            positives.score[i] = total[i];
        const float threshold = stage.threshold;
        positives.filter([&](size_t i) { return positives.score[i] >= threshold; });
        char line[160];
        std::snprintf(line, sizeof line, "stage %zu: %zu learners, hit %.4f, false %.4f (%zu positives, %zu negatives)",
            cascade.stages.size(), stage.learners.size(), static_cast<double>(positives.size()) / np,
            static_cast<double>(falseRate), np, nn);
        log(line);
        // Moved only after the log line has read the learner count.
        cascade.stages.push_back(std::move(stage));
    }
}

} // namespace train
