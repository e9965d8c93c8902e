#include "tools/mkres/classifier_files.h"

#include "tools/mkres/byte_writer.h"

#include <numeric>
#include <stdexcept>

namespace mkres {

namespace {

constexpr int32_t kCarryStumpType = 0;

// The recogniser derives its scan sizes from a 20-pixel face window, and
// the eye search its areas from the face window's reference point.
constexpr int32_t kWindowSide = 20;

void putAll(ByteWriter& out, const std::vector<int32_t>& values)
{
    for (int32_t v : values)
        out.leInt(v);
}

void putAll(ByteWriter& out, const std::vector<float>& values)
{
    for (float v : values)
        out.leFloat(v);
}

} // namespace

std::vector<uint8_t> encodeClassifier(const CarryStumpClassifier& c)
{
    const size_t stages = c.stageLearnerCounts.size();
    const size_t learners = c.learnerWeights.size();
    const int64_t counted = std::accumulate(c.stageLearnerCounts.begin(), c.stageLearnerCounts.end(), int64_t{0});
    if (c.stageThresholds.size() != stages || c.carryThresholds.size() != stages ||
        c.carryWeights.size() != stages || counted != static_cast<int64_t>(learners) ||
        c.stumpThresholds.size() != learners || c.polarities.size() != learners ||
        c.geometryStride < 4 || c.geometry.size() != learners * static_cast<size_t>(c.geometryStride))
        throw std::invalid_argument("inconsistent classifier fields");

    ByteWriter out;
    out.leInt(kCarryStumpType);
    out.leInt(c.windowWidth);
    out.leInt(c.windowHeight);
    out.leInt(c.referenceX);
    out.leInt(c.referenceY);
    out.leInt(c.referenceSize);
    out.leInt(static_cast<int32_t>(stages));
    putAll(out, c.stageLearnerCounts);
    putAll(out, c.stageThresholds);
    putAll(out, c.carryThresholds);
    out.leFloat(c.parentThreshold);
    putAll(out, c.carryWeights);
    out.leFloat(c.parentWeight);
    out.leInt(static_cast<int32_t>(learners));
    putAll(out, c.learnerWeights);
    putAll(out, c.stumpThresholds);
    putAll(out, c.polarities);
    out.leInt(c.geometryStride);
    putAll(out, c.geometry);
    return out.take();
}

CarryStumpClassifier rejectingClassifier()
{
    // One stage with one learner. The learner's weight is 0, so it adds 0
    // whatever its feature measures, and there is no carry or parent weight:
    // the stage total is 0 on every window, below the stage threshold of 1.
    // The feature compares two neighbouring blocks at the window's centre,
    // so every geometry point lies inside the window.
    CarryStumpClassifier c;
    c.windowWidth = kWindowSide;
    c.windowHeight = kWindowSide;
    c.referenceX = kWindowSide / 2;
    c.referenceY = kWindowSide / 2;
    c.referenceSize = kWindowSide;
    c.stageLearnerCounts = {1};
    c.stageThresholds = {1.0f};
    c.carryThresholds = {0.0f};
    c.parentThreshold = 0.0f;
    c.carryWeights = {0.0f};
    c.parentWeight = 0.0f;
    c.learnerWeights = {0.0f};
    c.stumpThresholds = {0.0f};
    c.polarities = {1};
    c.geometryStride = 4;
    c.geometry = {kWindowSide / 2 - 1, kWindowSide / 2, kWindowSide / 2, kWindowSide / 2};
    return c;
}

} // namespace mkres
