#include "tools/mkres/part_classifiers.h"

#include "engine/detect/machine_param.h"
#include "engine/synthesis/data_paths.h"
#include "os/data/atomic_file.h"

#include <filesystem>
#include <optional>

namespace mkres {

namespace {

// The part windows and areas are measured against a 20-pixel window (the
// eye and eyebrow size factors are given per 20 window pixels).
constexpr int32_t kWindowSide = 20;

std::string relativePath(const engine::PartClassifierFile& file)
{
    return std::string(engine::kParamBoostDirectory) + "/" + file.name + "/machineParam.data";
}

} // namespace

std::vector<uint8_t> rejectingPartClassifierFile()
{
    // One stage with one learner of weight 0: the learner adds 0 whatever
    // its feature measures, and there is no carry or parent weight, so the
    // stage total is 0 on every window and every sample vector, below the
    // stage threshold of 1. The feature compares two neighbouring points at
    // the window's centre, both inside the window.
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
    m.carryWeights = carryWeights;
    m.featureCount = 1;
    m.learnerWeights = learnerWeights;
    m.stumpThresholds = stumpThresholds;
    m.polarities = polarities;
    m.geometryStride = engine::kFeaturePointInts;
    m.geometry = geometry;
    return engine::encodeMachine(m);
}

bool addPartClassifiers(BundleTree& tree, const std::string& trainedDirectory, std::string& error)
{
    const std::vector<uint8_t> placeholder = rejectingPartClassifierFile();
    for (const engine::PartClassifierFile& file : engine::kPartClassifierFiles) {
        const std::string path = relativePath(file);
        const std::filesystem::path trained = std::filesystem::path(trainedDirectory) / path;
        std::error_code ignored;
        if (trainedDirectory.empty() || !std::filesystem::is_regular_file(trained, ignored)) {
            tree.add(path, placeholder);
            continue;
        }
        std::optional<os::Bytes> bytes = os::readFile(trained);
        if (!bytes) {
            error = "cannot read the trained classifier " + trained.string();
            return false;
        }
        tree.add(path, std::move(*bytes));
    }
    return true;
}

} // namespace mkres
