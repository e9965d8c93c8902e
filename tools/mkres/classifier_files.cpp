#include "tools/mkres/classifier_files.h"

#include "engine/detect/machine_param.h"

namespace mkres {

namespace {

// The recogniser derives its scan sizes from a 20-pixel face window, and
// the eye search its areas from the face window's reference point.
constexpr int32_t kWindowSide = 20;

} // namespace

std::vector<uint8_t> rejectingClassifierFile()
{
    // One stage with one learner. The learner's weight is 0, so it adds 0
    // whatever its feature measures, and there is no carry or parent weight:
    // the stage total is 0 on every window, below the stage threshold of 1.
    // The feature compares two neighbouring blocks at the window's centre,
    // so both its points lie inside the window.
    int32_t learnersPerStage[] = {1};
    float stageThresholds[] = {1.0f};
    float carryThresholds[] = {0.0f};
    float carryWeights[] = {0.0f};
    float learnerWeights[] = {0.0f};
    float stumpThresholds[] = {0.0f};
    int32_t polarities[] = {1};
    int32_t geometry[] = {kWindowSide / 2 - 1, kWindowSide / 2, kWindowSide / 2, kWindowSide / 2};

    // The record only lends these arrays to the encoder; it is never released.
    engine::MachineParam m;
    m.type = engine::kMachineCarry;
    m.windowWidth = kWindowSide;
    m.windowHeight = kWindowSide;
    m.referenceX = kWindowSide / 2;
    m.referenceY = kWindowSide / 2;
    m.referenceSize = kWindowSide;
    m.stageCount = 1;
    m.stageLearnerCounts = learnersPerStage;
    m.stageThresholds = stageThresholds;
    m.carryThresholds = carryThresholds;
    m.parentThreshold = 0.0f;
    m.carryWeights = carryWeights;
    m.parentWeight = 0.0f;
    m.featureCount = 1;
    m.learnerWeights = learnerWeights;
    m.stumpThresholds = stumpThresholds;
    m.polarities = polarities;
    m.geometryStride = engine::kFeaturePointInts;
    m.geometry = geometry;
    return engine::encodeMachine(m);
}

} // namespace mkres
